/*
 * Builds the texts that every export writer shares, reads a project database so that a failed read
 * stays an error, and copies a project's pictures folder. loadProject opens the database, reads
 * the segments and, when asked, the highlights with their replies, then passes every text through
 * cleanText. copyPictures walks the images folder recursively and copies only regular files that
 * resolve inside it. It records each path it creates in `written`, so removeWritten can undo them
 * in reverse order.
 */
#include "export/exportutil.h"

#include "export/ExportFile.h"
#include "foundation/BaseUtil.h"
#include "foundation/syserror.h"
#include "projects/ProjectManifest.h"
#include "projects/RichText.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTextDocument>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exportutil {

QString segTimeText(const VoskProSeg& seg)
{
    // The start is scaled in single precision and then truncated. A start of 1.5 gives 1500 ms,
    // shown as "00:00:01,500". A product that falls just below a whole number is cut down to the
    // millisecond before it.
    const float ms = seg.start * 1000.0f;
    return BaseUtil::formatMSecs(qint64(ms));
}

QString segPlainText(const QString& html)
{
    QString text = BaseUtil::html2text(html);
    text.remove(QChar(QChar::ObjectReplacementCharacter));
    return text;
}

QString plainText(const QString& text)
{
    QTextDocument doc;
    doc.setPlainText(text);
    return doc.toPlainText();
}

QString dtText(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

QStringList segmentLines(const VoskProSeg& seg, bool withTime, bool withSpeaker)
{
    QStringList lines;
    if (withTime)
        lines << segTimeText(seg);
    if (withSpeaker)
        lines << seg.spk_name + QLatin1Char(':');
    lines << segPlainText(seg.html);
    return lines;
}

QStringList itemLines(const CItemMap& item, int number)
{
    // A type of 1 picks the highlight label. Any other value, including a missing one (which reads
    // as 0), picks the comment label.
    const bool highlight = item.value(QStringLiteral("type")).toInt() == 1;
    QStringList lines{QStringLiteral("[%1]").arg(number),
                      QStringLiteral("[%1] ").arg(highlight ? QStringLiteral("Highligth") : QStringLiteral("Comment")) +
                          item.value(QStringLiteral("text")).toString()};
    const QVariantList replies = item.value(QStringLiteral("replies")).toList();
    if (!replies.isEmpty()) {
        lines << QStringLiteral("[Replies]");
        for (const QVariant& r : replies) {
            const QVariantMap reply = r.toMap();
            // Each reply adds two lines: its date as dtText gives it, then its text.
            lines << dtText(reply.value(QStringLiteral("dt")).toLongLong())
                  << reply.value(QStringLiteral("text")).toString();
        }
    }
    // The trailing empty line separates one item from the next when the lines of several items are
    // joined.
    lines << QString();
    return lines;
}

QString htmlEscape(const QString& text)
{
    return RichText::escape(text);
}

QString sanitizeRichText(const QString& html, const QString& projectDir)
{
    return RichText::sanitize(html, projectDir);
}

bool openProjectDb(VoskProDb& db, const QString& projectDir, QString* err)
{
    const QString path = QDir(projectDir).absoluteFilePath(ProjectFiles::kDatabase);
    if (!QFileInfo(path).isFile()) {
        if (err)
            *err = QStringLiteral("Read project data failed.");
        return false;
    }
    if (!db.init(path)) {
        if (err)
            *err = db.lastErr;
        return false;
    }
    return true;
}

bool readProject(VoskProDb& db, bool withItems, QList<VoskProSeg>* segs, QList<CItemMap>* items, QString* err)
{
    // The database keeps its last message on success: clear it to tell an empty list from a failure.
    db.lastErr.clear();
    *segs = db.segs(-1);
    // Items are read only when the segments were read without a message. The loop stops at the
    // first replies query that leaves a message, so a later query cannot overwrite it.
    if (withItems && db.lastErr.isEmpty()) {
        *items = db.citems();
        for (CItemMap& item : *items) {
            if (!db.lastErr.isEmpty())
                break;
            item.insert(QStringLiteral("replies"), db.replies(item.value(QStringLiteral("id")).toLongLong()));
        }
    }
    // Every text is cleaned only after all the reads succeeded.
    if (!db.lastErr.isEmpty()) {
        if (err)
            *err = db.lastErr;
        return false;
    }
    for (VoskProSeg& seg : *segs) {
        seg.html = cleanText(seg.html);
        seg.spk_name = cleanText(seg.spk_name);
    }
    if (withItems) {
        const QString text = QStringLiteral("text");
        for (CItemMap& item : *items) {
            item.insert(text, cleanText(item.value(text).toString()));
            // QVariant values hold copies. Each reply is therefore cleaned in a copy and written
            // back, and the whole list is put back under "replies".
            QVariantList replies = item.value(QStringLiteral("replies")).toList();
            for (QVariant& r : replies) {
                QVariantMap reply = r.toMap();
                reply.insert(text, cleanText(reply.value(text).toString()));
                r = reply;
            }
            item.insert(QStringLiteral("replies"), replies);
        }
    }
    return true;
}

bool loadProject(const QString& projectDir, bool withItems, QList<VoskProSeg>* segs, QList<CItemMap>* items,
                 QString* err)
{
    VoskProDb db;
    // The && makes readProject run only when the database opened. close() is called in both cases.
    const bool ok = openProjectDb(db, projectDir, err) && readProject(db, withItems, segs, items, err);
    db.close();
    return ok;
}

namespace {

bool isInsideFolder(const QString& path, const QString& folder)
{
    // The appended '/' keeps a sibling such as "images2" from matching "images", and the folder
    // itself does not count as inside.
    return path.startsWith(folder + QLatin1Char('/'));
}

// Opens a regular file for reading without following a link or blocking on a pipe; -1 otherwise.
int openRegular(const QString& path)
{
    // O_NOFOLLOW makes the open fail when the last path component is a link, and O_NONBLOCK keeps
    // a pipe from holding the open. The fstat on the opened descriptor checks the very file that
    // will be read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One picture: false only when its copy cannot be written.
bool copyPicture(const QString& src, const QString& dst, QStringList* written, QString* err)
{
    // A file already at the target, or a link there, even a dangling one, is left as it is and
    // counts as success.
    if (QFileInfo::exists(dst) || QFileInfo(dst).isSymLink())
        return true;
    const int fd = openRegular(src);
    if (fd < 0)
        return true; // not a picture we may read: left out
    QFile in;
    // When QFile cannot take the descriptor, it is closed here, since AutoCloseHandle never took
    // effect.
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return true;
    }
    ExportFile out(dst);
    if (!out.open()) {
        *err = QStringLiteral("Create file failed. ") + out.errorText();
        return false;
    }
    for (;;) {
        // The source is read in 1 MiB chunks. An empty chunk means either the end of the file or a
        // read error, which the check after the loop tells apart.
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty())
            break;
        if (!out.write(chunk)) {
            *err = writeFailed(out);
            return false;
        }
    }
    if (in.error() != QFileDevice::NoError)
        return true; // unreadable after all: the part file goes with `out`
    if (!out.commit()) {
        *err = writeFailed(out);
        return false;
    }
    // Only committed copies are recorded, so removeWritten deletes only files this walk created.
    written->append(dst);
    return true;
}

bool copyPictureFolder(const QString& src, const QString& dst, const QString& root, QStringList* written, QString* err)
{
    // A folder that already exists is reused and not recorded, so removeWritten leaves it in
    // place.
    if (!QFileInfo(dst).isDir()) {
        if (!QDir().mkdir(dst)) {
            *err = QStringLiteral("Create folder %1 failed. %2")
                       .arg(QFileInfo(dst).fileName(), syserror::text(errno));
            return false;
        }
        written->append(dst);
    }
    // Hidden entries stay behind, as in every other copy of a project folder.
    const QFileInfoList entries = QDir(src).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        struct stat st;
        // lstat rather than the QFileInfo type, so a link is judged as a link and not as its
        // target.
        if (::lstat(QFile::encodeName(e.filePath()).constData(), &st) != 0)
            continue;
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
            continue; // links, devices, pipes and sockets
        // canonicalFilePath resolves links in the parent components too. An entry whose real path
        // lies outside `root`, or cannot be resolved (an empty path), is skipped.
        if (!isInsideFolder(e.canonicalFilePath(), root))
            continue;
        const QString target = QDir(dst).filePath(e.fileName());
        const bool ok = S_ISDIR(st.st_mode) ? copyPictureFolder(e.filePath(), target, root, written, err)
                                            : copyPicture(e.filePath(), target, written, err);
        // The first write failure ends the whole walk, with `err` already set by the call that
        // failed.
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

QString cleanText(const QString& text)
{
    // Rejects C0 control characters other than tab, line feed and carriage return, and rejects
    // U+FFFE and U+FFFF. Surrogates are judged separately, as pairs.
    auto allowed = [](char16_t c) {
        return !(c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') && c != 0xfffe && c != 0xffff;
    };
    // A first pass finds the first character that needs attention. When there is none, the
    // original string is returned unchanged.
    int i = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!allowed(c.unicode()) || c.isSurrogate())
            break;
    }
    if (i == text.size())
        return text;
    QString out = text.left(i);
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A high surrogate followed by a low one is copied as a pair, and any lone surrogate is
        // dropped. For example, "a", U+0001, "b" becomes "ab".
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(c).append(text.at(++i));
            continue;
        }
        if (!c.isSurrogate() && allowed(c.unicode()))
            out.append(c);
    }
    return out;
}

bool copyPictures(const QString& projectDir, const QDir& outDir, QStringList* written, QString* err)
{
    const QString images = QDir(projectDir).absoluteFilePath(ProjectFiles::kImages);
    struct stat st;
    // A project without pictures, or whose images folder is a link, has nothing to copy.
    if (::lstat(QFile::encodeName(images).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return true;
    // `root` is canonical, to match the canonical entry paths that copyPictureFolder compares
    // against it.
    const QString root = QFileInfo(images).canonicalFilePath();
    if (root.isEmpty())
        return true;
    return copyPictureFolder(images, outDir.absoluteFilePath(ProjectFiles::kImages), root, written, err);
}

QString highlightsName(const QString& transcriptPath, const QString& ext)
{
    const QString name = QStringLiteral("Highlights_and_Comments");
    // Case-insensitive file systems see one file where the names differ only in case.
    if (QFileInfo(transcriptPath).fileName().compare(name + ext, Qt::CaseInsensitive) == 0)
        return name + QStringLiteral("(1)") + ext;
    return name + ext;
}

QString writeFailed(const ExportFile& file)
{
    return QStringLiteral("Write %1 failed. %2").arg(file.fileName(), file.errorText());
}

void removeWritten(const QStringList& written)
{
    // Reverse order removes a folder's files before the folder. rmdir fails on a folder that still
    // holds entries, so anything that was already there stays.
    for (int i = written.size() - 1; i >= 0; --i) {
        const QFileInfo fi(written.at(i));
        // A link is removed as a file, never followed into a folder.
        if (fi.isDir() && !fi.isSymLink())
            QDir().rmdir(fi.filePath());
        else
            QFile::remove(fi.filePath());
    }
}

} // namespace exportutil
