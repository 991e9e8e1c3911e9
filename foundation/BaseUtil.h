#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QtGlobal>

class QImage;
class QImageReader;
class QQmlApplicationEngine;
class QQuickTextDocument;
class QTextCursor;
class QTextDocument;

// The application's QML engine, set by start-up right after the engine is created.
extern QQmlApplicationEngine* gQmlEngine;

// Stateless helpers offered to QML as "baseutil"; the rest of the program calls them directly.
// formatMSecs, html2text and htmlBody are reentrant; the others belong to the GUI thread.
class BaseUtil : public QObject
{
    Q_OBJECT
public:
    // Pictures above this many pixels are never decoded whole.
    static constexpr qint64 kMaxDecodePixels = 36LL * 1000 * 1000;
    // The longer side of a stored picture: a few times the 200 pixels a bubble draws, for print.
    static constexpr int kStoredPictureSide = 800;

    explicit BaseUtil(QObject* parent = nullptr);

    // "hh:mm:ss"; hours are not wrapped at 24 and may take more digits.
    Q_INVOKABLE static QString formatSecs(int secs);
    // "hh:mm:ss,zzz".
    Q_INVOKABLE static QString formatMSecs(qint64 msecs);
    // Lower-case hex of the UTF-8 bytes.
    Q_INVOKABLE static QString toHex(const QString& str);

    Q_INVOKABLE static void copyText(const QString& text);
    Q_INVOKABLE static bool clipboardHasImage();
    // Saves the clipboard image to the file URL (format from the suffix), reduced to
    // kStoredPictureSide; its stored size, or 0 by 0.
    Q_INVOKABLE static QSize saveClipboardImage(const QString& saveUrl);

    // Replaces [selStart, selEnd) of the editor's document by an HTML fragment (an insertion when
    // selStart >= selEnd). A null document or a position outside the document is refused.
    Q_INVOKABLE static void textEditReplaceSel(QQuickTextDocument* doc0, int selStart, int selEnd, const QString& html);
    // A cursor over [selStart, selEnd) of `doc` (a position when selStart >= selEnd); a null one
    // when the document is missing or a position the operation uses lies outside it.
    static QTextCursor rangeCursor(QTextDocument* doc, int selStart, int selEnd);
    Q_INVOKABLE static void textEditAppendBoldFormat(QQuickTextDocument* doc0, int selStart, int selEnd);

    // 32 lower-case hex digits of a random UUID.
    Q_INVOKABLE static QString genUUID();
    // Everything after the last "." of the last path component; "" without one.
    Q_INVOKABLE static QString fileExt(const QString& fileUrl);
    // The text after the last "/".
    Q_INVOKABLE static QString fileName(const QString& url);
    // Loads a picture file, reduced to kStoredPictureSide while it is decoded, and re-encodes it
    // to the target URL; its stored size, or 0 by 0.
    Q_INVOKABLE static QSize saveImg(const QString& imgUrl, const QString& saveUrl);
    // As saveClipboardImage, for a picture at hand.
    static QSize storeImage(QImage img, const QString& saveUrl);
    // Why the last saveImg, saveClipboardImage or storeImage gave 0 by 0; "" after one that saved.
    Q_INVOKABLE static QString saveImageErr();
    // Whether the reader's picture can be decoded reduced at little cost although it is above
    // kMaxDecodePixels (JPEG decodes at down to an eighth of each side).
    static bool decodesScaled(QImageReader& reader);
    // `size` shrunk, keeping its aspect, so that neither side exceeds `side`.
    static QSize fitInto(const QSize& size, int side);

    Q_INVOKABLE static QString html2text(const QString& html);
    // The body of rich text as stored for a segment: no html/head/body/style wrappers, escaped
    // texts and attributes, "<br/>" and start/end tags for every other element. Idempotent.
    // Input that is no XML even inside an html wrapper comes back unchanged.
    Q_INVOKABLE static QString htmlBody(const QString& raw);

    // Loads a further root object into the application's engine; whether one was made. A window
    // made this way is deleted once it closes.
    Q_INVOKABLE static bool qmlLoad(const QString& url);
    Q_INVOKABLE static void qmlSetRootProperty(const QString& name, QObject* obj);
    Q_INVOKABLE static QString urlFromLocal(const QString& path);
    // The canonical path of a regular file that `relPath` (relative to the project folder) names
    // inside the project's "images" folder, links resolved; "" for anything else.
    static QString fileInImages(const QString& projectDir, const QString& relPath);
    // What a link in a segment's text may open: an http(s) address as given, or the file URL of a
    // regular file inside the project's "images" folder (canonical path) whose content and name
    // are of a picture format Qt reads; "" for anything else.
    Q_INVOKABLE static QString linkTarget(const QString& projectUrl, const QString& link);
    // The primary screen's area left free by panels and docks, with its origin; empty without a screen.
    Q_INVOKABLE static QRect availableGeometry();
    // Physical memory in bytes; 0 when it cannot be read.
    Q_INVOKABLE static quint64 totalMemory();
};
