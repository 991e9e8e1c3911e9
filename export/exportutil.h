#pragma once

// Helpers shared by the export writers: the texts every format writes the same way, and the
// reads of a project database that must not be mistaken for an empty project.

#include "projects/VoskProDb.h"
#include "projects/VoskProSeg.h"

#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

class ExportFile;

namespace exportutil {

// A segment's shown time: formatMSecs of its start, the single-precision start × 1000 truncated.
QString segTimeText(const VoskProSeg& seg);
// The plain text of a segment's rich text, without the object-replacement characters pictures leave.
QString segPlainText(const QString& html);
// Text put into a text document as plain text and read back: no-break spaces become blanks,
// line and paragraph separators line feeds.
QString plainText(const QString& text);
// A stored time (seconds since the epoch) as "yyyy/MM/dd hh:mm:ss" in local time.
QString dtText(qint64 secs);
// The lines of a segment in the line-by-line exports (text, DOCX): its time and its speaker
// followed by ":" when asked, then its plain text.
QStringList segmentLines(const VoskProSeg& seg, bool withTime, bool withSpeaker);
// The lines of the highlight or comment numbered `number`: "[n]", the label with its text, the
// replies under "[Replies]" when there are any, and an empty line.
QStringList itemLines(const CItemMap& item, int number);
// &, <, > and " written as character references.
QString htmlEscape(const QString& text);

// Stored rich text as the exports write it: the rich-text filter, with pictures from the
// project's "images" folder only when `projectDir` is given.
QString sanitizeRichText(const QString& html, const QString& projectDir = QString());

// The text without the characters no export format can hold: control characters other than tab,
// line feed and carriage return, U+FFFE, U+FFFF and unpaired surrogates. Every writer sees
// the project through this, so all four formats show the same text.
QString cleanText(const QString& text);

// Opens the project's existing "data"; a missing one is an error, never created.
bool openProjectDb(VoskProDb& db, const QString& projectDir, QString* err);
// All segments, and with `withItems` the highlights and comments (newest first), each with its
// replies (oldest first) under "replies", their texts through cleanText. A failed read is an
// error, not an empty project.
bool readProject(VoskProDb& db, bool withItems, QList<VoskProSeg>* segs, QList<CItemMap>* items, QString* err);
// openProjectDb, then readProject, then the database is closed again.
bool loadProject(const QString& projectDir, bool withItems, QList<VoskProSeg>* segs, QList<CItemMap>* items,
                 QString* err);

// Copies the project's "images" folder into `outDir` as "images", keeping files already there.
// Only regular files whose real path lies inside the project's images folder are copied: links,
// devices and pipes are left out, as is a picture that cannot be read. The paths created land
// in `written`, folders before their files. False, with the system's text in `err`, when a
// copy cannot be written.
bool copyPictures(const QString& projectDir, const QDir& outDir, QStringList* written, QString* err);

// The highlights file's name with the extension `ext`: "Highlights_and_Comments" and `ext`, or,
// when the transcript `transcriptPath` has that name in any letter case (a project named so),
// the same with "(1)" before the extension, so that the two never share a file.
QString highlightsName(const QString& transcriptPath, const QString& ext);

// "Write <file name> failed. <the system's text>".
QString writeFailed(const ExportFile& file);

// Removes the files and then the folders of `written`, in reverse order.
void removeWritten(const QStringList& written);

} // namespace exportutil
