/*
 * Unpacks any archive format libarchive reads into a folder, and packs files and folders into a
 * zip. unzipThrow checks the free space, or the caller's bound, first against the sizes the
 * headers declare and then block by block as data is written. It writes only regular files and
 * folders below the target, and reports progress to a QObject member at intervals. zipThrow
 * recurses over a tree, writing one entry per file or folder, and zipFilesThrow opens the zip and
 * feeds it each given path. Every failure is thrown as std::runtime_error with a readable message.
 */
#include "foundation/ziputil.h"

#include "foundation/DownloadFileThread.h"
#include "foundation/pathutil.h"
#include "foundation/syserror.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
// Size of every read and write buffer, and the block size handed to libarchive when opening.
constexpr int kBlockSize = 8192;
constexpr qint64 kReportIntervalMs = 1001;

// These deleters let unique_ptr free libarchive objects on every exit path, including a throw.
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
    // The message travels as UTF-8 bytes in what().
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
    // A leading "./" is dropped, so "./a/b" and "a/b" land in the same place.
    if (name.startsWith(QLatin1String("./")))
        name.remove(0, 2);
    static const QString banned = QStringLiteral("\\:*?\"<>|\n\r\t");
    QString out;
    out.reserve(name.size());
    // Characters no file name may hold are removed, not replaced: "a:b" becomes "ab".
    for (const QChar c : name)
        if (!banned.contains(c))
            out += c;
    // An empty result or an absolute path is refused outright.
    if (out.isEmpty() || QDir::isAbsolutePath(out) || out.startsWith('/'))
        return QString();
    // Any ".." component is refused even when the path would stay inside, as in "a/../b".
    for (const QString& part : out.split('/'))
        if (part == QLatin1String(".."))
            return QString();
    return out;
}

bool isBelow(const QString& path, const QString& root)
{
    // The added "/" keeps a sibling such as "/data2" from passing as below "/data"; the root
    // itself does not pass.
    return path.startsWith(root.endsWith('/') ? root : root + '/');
}

// What an entry takes on the disk: its data in whole blocks, and a block for its inode and name.
qint64 diskCost(qint64 bytes)
{
    constexpr qint64 block = 4096;
    // Rounded up to 4096 with one block added: 5000 bytes cost 8192 + 4096 = 12288, and 0 bytes,
    // as for a folder, cost 4096.
    return (qMax<qint64>(bytes, 0) + block - 1) / block * block + block;
}

// Bytes the caller may still write at `path`; -1 when the file system does not say.
qint64 freeBytes(const QString& path)
{
    struct statvfs st;
    if (::statvfs(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // f_bavail counts the blocks available to unprivileged users, in units of f_frsize.
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

// The summed disk cost of the entries unpackArchive would write, read from the headers alone;
// -1 when the archive cannot be read ahead (a pipe) or breaks off.
qint64 declaredCost(const QString& archivePath)
{
    // Only a regular file can be read twice, once here and once to unpack.
    if (!QFileInfo(archivePath).isFile())
        return -1;
    std::unique_ptr<archive, ReadFree> reader(archive_read_new());
    if (!reader)
        return -1;
    archive* a = reader.get();
    archive_read_support_format_all(a);
    archive_read_support_filter_all(a);
    if (archive_read_open_filename(a, archivePath.toUtf8().constData(), kBlockSize) != ARCHIVE_OK)
        return -1;
    qint64 sum = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(a, &entry);
        if (r == ARCHIVE_EOF)
            return sum;
        // A header error ends the count; a non-zero sum so far is still returned, otherwise the
        // archive is taken as unreadable.
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return sum > 0 ? sum : -1;
        const mode_t type = archive_entry_filetype(entry);
        // Makes the same choice as unzipThrow: only folders and regular files that are not hard
        // links are counted, and an entry without a size counts as empty.
        if (type == AE_IFREG && !archive_entry_hardlink(entry))
            sum += diskCost(archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0);
        else if (type == AE_IFDIR)
            sum += diskCost(0);
    }
}

// Owns a POSIX descriptor and closes it on scope exit, so a throw during the write never leaks it.
class Fd
{
public:
    explicit Fd(int fd)
        : m_fd(fd)
    {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // Closes now; the errno of a failed close, else 0.
    int close()
    {
        const int fd = m_fd;
        m_fd = -1;
        // The descriptor is forgotten before closing, so the destructor never closes it a second
        // time, even when close fails.
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int m_fd;
};

} // namespace

namespace ziputil {

QString unzipThrow(const QString& archivePath, const QDir& dest, QObject* notify, const char* member,
                   const std::atomic<bool>* canceled, qint64 maxBytes)
{
    // A null flag means the unpack cannot be canceled.
    auto isCanceled = [canceled] { return canceled && canceled->load(); };
    const QString root = QDir::cleanPath(dest.absolutePath());
    // What may be written: the free space at the start, within the caller's bound. Checked
    // against the headers before anything is written, and again as the data comes, since
    // headers may lie or be missing.
    qint64 allowed = freeBytes(root);
    // Captures allowed by reference, so it reports the bound in force after the line below lowers
    // it. It blames the caller's bound only when that bound itself is exceeded. With 1 GB free and
    // maxBytes 100 MB, the message says "more than 100 MB". With 50 MB free, maxBytes 100 MB and
    // 60 MB needed, it names the 50 MB free.
    const auto refuse = [&](qint64 needed) {
        if (maxBytes >= 0 && needed > maxBytes)
            fail(QStringLiteral("unpack %1 error. It unpacks to more than %2.").arg(archivePath, sizeDisplay(maxBytes)));
        fail(QStringLiteral("unpack %1 error. It needs more than the %2 free on the disk.")
                 .arg(archivePath, sizeDisplay(allowed)));
    };
    // The smaller of free space and caller bound wins. An unknown free space leaves the bound in
    // charge, and with neither known nothing is checked.
    if (maxBytes >= 0 && (allowed < 0 || maxBytes < allowed))
        allowed = maxBytes;
    if (allowed >= 0) {
        const qint64 declared = declaredCost(archivePath);
        // An unreadable archive gives -1 here and passes, to be handled by the unpack below.
        if (declared > allowed)
            refuse(declared);
    }
    qint64 used = 0;
    // Every write is charged before it happens, so the bound holds even when the headers
    // understate sizes.
    const auto charge = [&](qint64 bytes) {
        used += bytes;
        if (allowed >= 0 && used > allowed)
            refuse(used);
    };

    std::unique_ptr<archive, ReadFree> reader(archive_read_new());
    if (!reader)
        fail(QStringLiteral("read %1 error. %2").arg(archivePath, QStringLiteral("out of memory")));
    archive* a = reader.get();
    archive_read_support_format_all(a);
    archive_read_support_filter_all(a);
    // A path that cannot be opened, or holds no archive, unpacks to nothing.
    if (archive_read_open_filename(a, archivePath.toUtf8().constData(), kBlockSize) != ARCHIVE_OK)
        return QString();

    // The archive's own file size, used as the scale for progress reports.
    const qint64 total = QFileInfo(archivePath).size();
    QElapsedTimer sinceReport;
    sinceReport.start();
    QByteArray buffer(kBlockSize, Qt::Uninitialized);
    QString first;

    // firstHeader tells a file that is not an archive apart from one damaged after its start.
    for (bool firstHeader = true;; firstHeader = false) {
        // Canceling returns "" and leaves what was already written on the disk.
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

        // The UTF-8 name is preferred; the raw name is the fallback when the entry has none.
        const QString name = cleanEntryName(archive_entry_pathname_utf8(entry) ? archive_entry_pathname_utf8(entry)
                                                                               : archive_entry_pathname(entry));
        if (name.isEmpty())
            continue;
        // Checked again after cleaning the path, which resolves any remaining form that could lead
        // outside root.
        const QString target = QDir::cleanPath(QDir(root).absoluteFilePath(name));
        if (!isBelow(target, root)) // also "." and the like, which name the target folder itself
            continue;

        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFDIR) {
            // An existing folder is not charged; mkpath also makes its missing parents.
            if (!QFileInfo::exists(target)) {
                charge(diskCost(0));
                QDir().mkpath(target);
            }
            // The result is the first folder or file the archive yields, or "" when nothing was
            // written.
            if (first.isEmpty())
                first = target;
            continue;
        }
        // Links (symbolic or hard) and special files are never written.
        if (type != AE_IFREG || archive_entry_hardlink(entry))
            continue;

        const QFileInfo info(target);
        // Parents are made even when the archive lists the file before its folder; they are not
        // charged.
        QDir().mkpath(info.absolutePath());
        if (first.isEmpty())
            first = target;
        if (info.isSymLink())
            QFile::remove(target); // write a file of our own, not through a link found there
        // One block for the file's inode and name, charged before any data.
        charge(diskCost(0));
        // O_NOFOLLOW refuses to open through a link that appeared after the removal above; O_TRUNC
        // replaces an existing file.
        Fd out(::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                      0644));
        if (out.get() < 0)
            fail(QStringLiteral("create %1 error. %2").arg(target, syserror::text(errno)));
        qint64 written = 0;
        for (;;) {
            if (isCanceled())
                return QString();
            const la_ssize_t n = archive_read_data(a, buffer.data(), kBlockSize);
            // 0 marks the end of this entry's data.
            if (n == 0)
                break;
            if (n < 0)
                fail(QStringLiteral("read %1 error. %2").arg(archivePath, archiveError(a)));
            // Charged by whole blocks as the file grows past each.
            const qint64 blocks = diskCost(written + n) - diskCost(written);
            // Example: with written 0 and n 8192, the charge is diskCost(8192) - diskCost(0) =
            // 12288 - 4096 = 8192; a later read that stays within the same block charges nothing.
            if (blocks > 0)
                charge(blocks);
            if (const int err = pathutil::writeAll(out.get(), buffer.constData(), n))
                fail(QStringLiteral("write %1 error. %2").arg(target, syserror::text(err)));
            written += n;
            // Reports are throttled to one per kReportIntervalMs; AutoConnection queues the call
            // when notify lives in another thread.
            if (notify && sinceReport.elapsed() >= kReportIntervalMs) {
                // Bytes taken from the archive file itself, so compressed archives stay within total.
                const qint64 pos = qMin<qint64>(archive_filter_bytes(a, -1), total);
                QMetaObject::invokeMethod(notify, member, Qt::AutoConnection, Q_ARG(qint64, pos), Q_ARG(qint64, total),
                                          Q_ARG(QString, info.fileName()));
                sinceReport.restart();
            }
        }
        // A failed close is reported as a write failure of that file.
        if (const int err = out.close())
            fail(QStringLiteral("write %1 error. %2").arg(target, syserror::text(err)));
    }
    return first;
}

// Entry names are paths relative to base, and folders get a trailing "/".
void zipThrow(archive* writer, const QString& path, const QDir& base)
{
    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    const bool isDir = info.isDir();
    // Anything that is neither file nor folder, after links are followed, is skipped.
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
    // All three times are set to the modification time, and owner, device and inode are zeroed, so
    // the archive does not record the packer's user.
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
        // Files come first, then subfolders, each sorted by name with hidden ones included, so
        // packing the same tree again gives the same entry order.
        for (const QFileInfo& child : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
            zipThrow(writer, child.absoluteFilePath(), base);
        for (const QFileInfo& child : dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
            zipThrow(writer, child.absoluteFilePath(), base);
        return;
    }

    QFile in(absolute);
    // The file is opened before its header is written, so an unreadable file fails without leaving
    // a header behind.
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
        // A short write counts as a failure.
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
    // Each path is named relative to its own parent, so entry names start with the file's or
    // folder's own name.
    for (const QString& file : files) {
        const QFileInfo info(file);
        zipThrow(writer.get(), info.absoluteFilePath(), QDir(info.absolutePath()));
    }
    // Closing writes the zip's central directory, which zip readers need, so a failure here is
    // reported.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        fail(QStringLiteral("write %1 error. %2").arg(zipPath, archiveError(writer.get())));
}

} // namespace ziputil
