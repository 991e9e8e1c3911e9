#pragma once

#include "speech/VoskResult.h"

#include <QObject>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QImage;
class QTextDocument;
class QQuickTextDocument;

// A segment's rich text: the one place that writes, reads and filters it. The stored forms
// (recognised words, the highlight anchor, the picture link) are fixed byte for byte, since
// stored projects and exports rely on them. Everything is static and reentrant except the
// members that touch the clipboard or an editor, which run on the GUI thread.
class RichText : public QObject
{
    Q_OBJECT
public:
    // Nesting kept by the filter; deeper elements lose their tags, not their text.
    static constexpr int kMaxDepth = 64;
    // Bubbles draw at most 200 pixels: above this they show a reduced copy.
    static constexpr qint64 kMaxShownPixels = 4LL * 1000 * 1000;
    static constexpr int kShownSide = 200;

    explicit RichText(QObject* parent = nullptr);

    // &, <, > and " as character references.
    Q_INVOKABLE static QString escape(const QString& text);

    // Recognised words as rich text: a "<br/>" where a pause exceeds the speech rate threshold.
    static QString fromWords(const VoskWordList& words, bool withSpaces, double srate);

    // The highlight anchor around rich text taken as it is.
    static QString wrapHighlight(qint64 hlId, const QString& innerHtml);
    // The anchor around a selection's plain text: escaped, line separators as "<br/>".
    Q_INVOKABLE static QString highlightHtml(qint64 hlId, const QString& plain);
    // A selection's plain text as the highlight stores it: line separators as line feeds.
    Q_INVOKABLE static QString highlightText(const QString& plain);
    Q_INVOKABLE static bool containsHighlight(const QString& html);
    // The highlight id of a link "#hl<digits>", else 0.
    Q_INVOKABLE static qint64 highlightIdOfLink(const QString& link);
    // Every anchor of `hlId` gives way to its plain text, escaped; line breaks become "<br/>".
    static QString unwrapHighlight(const QString& html, qint64 hlId);

    // The shown size of a picture: at most 200 on its longer side.
    static QSizeF shownSize(const QSize& size);
    Q_INVOKABLE static QString pictureHtml(const QString& relPath, int width, int height);

    // Whether `relPath` (a picture link's address) names a regular file inside the project's
    // "images" folder, symbolic links resolved.
    static bool isProjectPicture(const QString& projectDir, const QString& relPath);

    // The filter for rich text from outside (exports, display, paste): structure and formatting
    // stay; active content, remote fetches and covering styles go; nesting is bounded and every
    // element closed. With `projectDir`, pictures must lie in its "images" folder; a refused
    // picture goes whole. The program's own markup passes unchanged.
    static QString sanitize(const QString& html, const QString& projectDir = QString());

    // What the editor and the compact windows show: the filter, and large pictures pointed at a
    // reduced copy under "images/.thumbs/". `fromDisplay` undoes that before storing.
    static QString forDisplay(const QString& html, const QString& projectDir);
    static QString fromDisplay(const QString& html);

    // Pasted HTML for a bubble: filtered; a local picture (file address or path) is copied into
    // the project's "images" folder and linked there; a remote one is dropped, never fetched.
    static QString pasteHtml(const QString& html, const QString& projectDir);

    // Paste from the clipboard (or the X11 selection) into an editor's range: HTML filtered as
    // `pasteHtml` does, a bare picture stored as Photo does, plain text as text. True when
    // something was inserted.
    Q_INVOKABLE static bool paste(QQuickTextDocument* doc, int selStart, int selEnd, const QString& projectUrl,
                                  bool selection = false);

    // Copies an editor's range to the clipboard as text and as markup whose pictures from the
    // project's "images" folder have their full file addresses, so that a paste elsewhere finds
    // them. False for an empty range.
    Q_INVOKABLE static bool copy(QQuickTextDocument* doc, int selStart, int selEnd, const QString& projectUrl);

    // Dropped markup or files, filtered as a paste is.
    Q_INVOKABLE static bool insertDropped(QQuickTextDocument* doc, int pos, const QString& html,
                                          const QStringList& urls, const QString& text, const QString& projectUrl);

private:
    static bool insertFiltered(QTextDocument* text, int selStart, int selEnd, const QString& html);
};
