#include "foundation/ziputil.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

namespace {
constexpr int kBlockSize = 8192;
constexpr qint64 kReportIntervalMs = 1001;

struct ReadFree
{
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree
{
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree
{
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toUtf8().toStdString());
}

QString archiveError(archive* a)
{
    const char* s = archive_error_string(a);
    return s ? QString::fromUtf8(s) : QStringLiteral("unknown error");
}

// The entry name as it may be written below the target folder, or "" when it must be skipped.
QString cleanEntryName(const char* raw)
{
    QString name = QString::fromUtf8(raw ? raw : "");
    if (name.startsWith(QLatin1String("./")))
        name.remove(0, 2);
    static const QString banned = QStringLiteral("\\:*?\"<>|\n\r\t");
    QString out;
    out.reserve(name.size());
    for (const QChar c : name)
        if (!banned.contains(c))
            out += c;
    if (out.isEmpty() || QDir::isAbsolutePath(out) || out.startsWith('/'))
        return QString();
    for (const QString& part : out.split('/'))
        if (part == QLatin1String(".."))
            return QString();
    return out;
}

bool isBelow(const QString& path, const QString& root)
{
    return path.startsWith(root.endsWith('/') ? root : root + '/');
}
} // namespace

namespace ziputil {

QString unzipThrow(const QString& archivePath, const QDir& dest, QObject* notify, const char* member,
                   const std::atomic<bool>* canceled)
{
    auto isCanceled = [canceled] { return canceled && canceled->load(); };
    std::unique_ptr<archive, ReadFree> reader(archive_read_new());
    if (!reader)
        fail(QStringLiteral("read %1 error. %2").arg(archivePath, QStringLiteral("out of memory")));
    archive* a = reader.get();
    archive_read_support_format_all(a);
    archive_read_support_filter_all(a);
    // A path that cannot be opened, or holds no archive, unpacks to nothing.
    if (archive_read_open_filename(a, archivePath.toUtf8().constData(), kBlockSize) != ARCHIVE_OK)
        return QString();

    const qint64 total = QFileInfo(archivePath).size();
    const QString root = QDir::cleanPath(dest.absolutePath());
    QElapsedTimer sinceReport;
    sinceReport.start();
    QByteArray buffer(kBlockSize, Qt::Uninitialized);
    QString first;

    for (bool firstHeader = true;; firstHeader = false) {
        if (isCanceled())
            return QString();
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(a, &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            // No format recognised: a file that is no archive. A recognised one that breaks off
            // at once is a damaged archive.
            if (firstHeader && archive_format(a) == 0)
                return QString();
            fail(QStringLiteral("read %1 error. %2").arg(archivePath, archiveError(a)));
        }

        const QString name = cleanEntryName(archive_entry_pathname_utf8(entry) ? archive_entry_pathname_utf8(entry)
                                                                               : archive_entry_pathname(entry));
        if (name.isEmpty())
            continue;
        const QString target = QDir::cleanPath(QDir(root).absoluteFilePath(name));
        if (!isBelow(target, root)) // also "." and the like, which name the target folder itself
            continue;

        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFDIR) {
            if (!QFileInfo::exists(target))
                QDir().mkpath(target);
            if (first.isEmpty())
                first = target;
            continue;
        }
        // Links (symbolic or hard) and special files are never written.
        if (type != AE_IFREG || archive_entry_hardlink(entry))
            continue;

        const QFileInfo info(target);
        QDir().mkpath(info.absolutePath());
        if (first.isEmpty())
            first = target;
        if (info.isSymLink())
            QFile::remove(target); // write a file of our own, not through a link found there
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(QStringLiteral("create %1 error. %2").arg(target, out.errorString()));
        for (;;) {
            if (isCanceled())
                return QString();
            const la_ssize_t n = archive_read_data(a, buffer.data(), kBlockSize);
            if (n == 0)
                break;
            if (n < 0)
                fail(QStringLiteral("read %1 error. %2").arg(archivePath, archiveError(a)));
            if (out.write(buffer.constData(), n) != n)
                fail(QStringLiteral("write %1 error. %2").arg(target, out.errorString()));
            if (notify && sinceReport.elapsed() >= kReportIntervalMs) {
                // Bytes taken from the archive file itself, so compressed archives stay within total.
                const qint64 pos = qMin<qint64>(archive_filter_bytes(a, -1), total);
                QMetaObject::invokeMethod(notify, member, Qt::AutoConnection, Q_ARG(qint64, pos), Q_ARG(qint64, total),
                                          Q_ARG(QString, info.fileName()));
                sinceReport.restart();
            }
        }
        out.close();
        if (out.error() != QFileDevice::NoError)
            fail(QStringLiteral("write %1 error. %2").arg(target, out.errorString()));
    }
    return first;
}

void zipThrow(archive* writer, const QString& path, const QDir& base)
{
    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    const bool isDir = info.isDir();
    if (!isDir && !info.isFile())
        return;
    QString name = base.relativeFilePath(absolute);
    if (isDir)
        name += '/';

    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry* e = entry.get();
    archive_entry_set_pathname_utf8(e, name.toUtf8().constData());
    archive_entry_set_filetype(e, isDir ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(e, isDir ? 0755 : 0644);
    archive_entry_set_size(e, isDir ? 0 : info.size());
    const time_t mtime = static_cast<time_t>(info.lastModified().toSecsSinceEpoch());
    archive_entry_set_atime(e, mtime, 0);
    archive_entry_set_ctime(e, mtime, 0);
    archive_entry_set_mtime(e, mtime, 0);
    archive_entry_set_dev(e, 0);
    archive_entry_set_uid(e, 0);
    archive_entry_set_gid(e, 0);
    archive_entry_set_ino(e, 0);

    if (isDir) {
        if (archive_write_header(writer, e) != ARCHIVE_OK)
            fail(QStringLiteral("write %1 error. %2").arg(absolute, archiveError(writer)));
        const QDir dir(absolute);
        for (const QFileInfo& child : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
            zipThrow(writer, child.absoluteFilePath(), base);
        for (const QFileInfo& child : dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
            zipThrow(writer, child.absoluteFilePath(), base);
        return;
    }

    QFile in(absolute);
    if (!in.open(QIODevice::ReadOnly))
        fail(QStringLiteral("open %1 error. %2").arg(absolute, in.errorString()));
    if (archive_write_header(writer, e) != ARCHIVE_OK)
        fail(QStringLiteral("write %1 error. %2").arg(absolute, archiveError(writer)));
    QByteArray buffer(kBlockSize, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), kBlockSize);
        if (n < 0)
            fail(QStringLiteral("read %1 error. %2").arg(absolute, in.errorString()));
        if (n == 0)
            break;
        if (archive_write_data(writer, buffer.constData(), static_cast<size_t>(n)) != n)
            fail(QStringLiteral("write %1 error. %2").arg(absolute, archiveError(writer)));
    }
}

void zipFilesThrow(const QStringList& files, const QString& zipPath)
{
    std::unique_ptr<archive, WriteFree> writer(archive_write_new());
    if (!writer || archive_write_set_format_zip(writer.get()) != ARCHIVE_OK ||
        archive_write_open_filename(writer.get(), zipPath.toUtf8().constData()) != ARCHIVE_OK)
        fail(QStringLiteral("create zip file %1 error.").arg(zipPath));
    for (const QString& file : files) {
        const QFileInfo info(file);
        zipThrow(writer.get(), info.absoluteFilePath(), QDir(info.absolutePath()));
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        fail(QStringLiteral("write %1 error. %2").arg(zipPath, archiveError(writer.get())));
}

} // namespace ziputil
