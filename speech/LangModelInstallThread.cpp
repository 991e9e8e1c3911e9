#include "speech/LangModelInstallThread.h"

#include "foundation/syserror.h"
#include "foundation/ziputil.h"
#include "speech/LangDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QUrl>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString invalidModelText()
{
    return LangModelInstallThread::tr("IDS_INVALID_LANG_MODEL_FILE");
}

bool existsAt(const QString& path)
{
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}

// The local path of a folder or file URL; a plain path is taken as it is. "" for other schemes.
QString localPathOf(const QString& url)
{
    if (url.isEmpty())
        return QString();
    const QUrl u(url);
    QString path;
    if (u.isLocalFile())
        path = u.toLocalFile();
    else if (u.scheme().isEmpty() || QDir::isAbsolutePath(url))
        path = url;
    if (path.isEmpty())
        return QString();
    return QFileInfo(path).absoluteFilePath();
}

const QString kStagingPrefix = QStringLiteral(".unpacking-");
// Where a replaced model waits inside the staging folder, followed by its own name.
const QString kReplacedPrefix = QStringLiteral(".replaced-");
// Far above any real model; an archive unpacking to more is refused before it fills a disk.
constexpr qint64 kMaxModelBytes = Q_INT64_C(64) << 30;

// Opens a folder for its lock; -1 when it cannot be opened as a folder of its own.
int openFolder(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool samePlace(int fd, const QString& path)
{
    struct stat byFd, byPath;
    return ::fstat(fd, &byFd) == 0 && ::lstat(QFile::encodeName(path).constData(), &byPath) == 0 &&
           byFd.st_dev == byPath.st_dev && byFd.st_ino == byPath.st_ino;
}

// The hidden folder an install unpacks into. It is locked for as long as the install runs, so
// a later sweep (in this or another process) removes it only when its install has ended without
// removing it, killed say. Removed with everything in it when this ends.
class StagingFolder
{
public:
    explicit StagingFolder(const QString& pattern)
    {
        // A sweep may take a folder between its creation and its lock: then another is made.
        for (int attempt = 0; attempt < 5 && m_path.isEmpty(); ++attempt) {
            QByteArray name = QFile::encodeName(pattern);
            if (!::mkdtemp(name.data())) {
                m_errno = errno;
                return;
            }
            const QString path = QFile::decodeName(name);
            const int fd = openFolder(path);
            if (fd < 0) {
                m_errno = errno;
                ::rmdir(name.constData());
                return;
            }
            // A file system without locks is unpacked into unlocked; sweeps leave such folders.
            const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            if ((locked || errno != EWOULDBLOCK) && samePlace(fd, path)) {
                m_path = path;
                m_fd = fd;
            } else {
                ::close(fd);
            }
        }
        if (m_path.isEmpty() && m_errno == 0)
            m_errno = EEXIST;
    }
    ~StagingFolder()
    {
        if (m_path.isEmpty())
            return;
        QDir(m_path).removeRecursively();
        ::close(m_fd);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    int error() const { return m_errno; }

private:
    QString m_path;
    int m_fd = -1;
    int m_errno = 0;
};

// The folder name of the model of `lang` ("language-model-en-s"), lower-case as LangDb looks.
QString modelFolderName(const QString& lang)
{
    QString code;
    bool higher = false;
    LangDb::parseLang(lang, &code, &higher);
    return QStringLiteral("language-model-") + code + (higher ? QStringLiteral("-h") : QStringLiteral("-s"));
}

// Whether an archive's top folder names the model of a language other than `lang`, bare ("zh-s")
// or as the model service names it ("language-model-zh-s"), in any letter case. Any other name
// says nothing of the language: the service is free to name its folders.
bool namesOtherModel(const QString& folderName, const QString& lang)
{
    static const QLatin1String prefix("language-model-");
    const QString id = folderName.startsWith(prefix, Qt::CaseInsensitive) ? folderName.mid(prefix.size()) : folderName;
    return LangDb::parseLang(id) && id.compare(lang, Qt::CaseInsensitive) != 0;
}

} // namespace

void LangModelInstallThread::removeLeftovers(const QString& folder)
{
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({kStagingPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        const int fd = openFolder(path);
        if (fd < 0)
            continue;
        // A lock that cannot be taken is a running install's, here or in another process.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !samePlace(fd, path)) {
            ::close(fd);
            continue;
        }
        // Killed between moving a model aside and putting the new one in its place: the old one
        // goes back.
        const QDir staging(path);
        for (const QString& aside :
             staging.entryList({kReplacedPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks)) {
            const QString original = dir.filePath(aside.mid(kReplacedPrefix.size()));
            if (!existsAt(original))
                QDir().rename(staging.filePath(aside), original);
        }
        QDir(path).removeRecursively();
        ::close(fd);
    }
}

bool LangModelInstallThread::renamePath(const QString& from, const QString& to)
{
    return QDir().rename(from, to);
}

LangModelInstallThread::LangModelInstallThread(const QString& lang, const QString& targetUrl, QObject* parent)
    : DownloadFileThread(parent)
    , m_lang(lang)
    , m_targetUrl(targetUrl)
{}

LangModelInstallThread::~LangModelInstallThread()
{
    // Before the base's destructor: the run may still be in this class's afterDownload.
    cancel();
    wait();
}

void LangModelInstallThread::cancel()
{
    m_canceled.store(true);
    stop();
}

void LangModelInstallThread::failWith(const QString& err)
{
    setHasErr(true);
    setLastErr(err);
}

void LangModelInstallThread::unzipProgressUpdate(qlonglong cur, qlonglong total, QString curfile)
{
    Q_UNUSED(curfile);
    const qlonglong percent = total > 0 ? cur * 100 / total : 0;
    emit progressUpdate(int(qBound<qlonglong>(0, percent, 100)), tr("UNCOMPRESSING..."));
}

bool LangModelInstallThread::beginDownload()
{
    QString code;
    bool higher = false;
    const QString url = LangDb::instance()->downloadUrl(m_lang);
    const QString local = localPathOf(m_targetUrl);
    if (url.isEmpty() || !LangDb::parseLang(m_lang, &code, &higher) || local.isEmpty()) {
        failWith(QStringLiteral("invalid url."));
        return false;
    }
    if (isCanceled())
        return false;
    setDownloadUrl(url);

    if (QFileInfo(local).isFile()) {
        setSavePath(local);
        m_removeArchive = false;
        return true;
    }
    QDir().mkpath(local);
    // Lower-case, as LangDb looks for model folders.
    QString candidate = QDir(local).filePath(code + (higher ? QStringLiteral("-h") : QStringLiteral("-s")));
    m_removeArchive = true;
    if (!existsAt(candidate) && QFileInfo(candidate + QStringLiteral(".zip")).isFile()) {
        candidate += QStringLiteral(".zip");
        m_removeArchive = false;
    }
    setSavePath(candidate);
    return true;
}

void LangModelInstallThread::afterDownload()
{
    const QString archive = savePath();
    if (getHasErr() || !existsAt(archive))
        return;
    // A downloaded archive of a failed install goes too: the next attempt fetches it afresh.
    const auto failAndDiscard = [this, &archive](const QString& err) {
        failWith(err);
        if (m_removeArchive && QFileInfo(archive).isFile())
            QFile::remove(archive);
    };
    if (isCanceled()) {
        failAndDiscard(QStringLiteral("canceled."));
        return;
    }
    // A folder named like the archive (say, a model unpacked there before) is nothing to unpack.
    if (QFileInfo(archive).isDir()) {
        failWith(invalidModelText());
        return;
    }

    // Unpacked out of sight beside the target and moved into place only when complete, so a
    // failed, cancelled or killed install never leaves a folder that counts as a model; what a
    // killed one left is removed here.
    const QDir folder = QFileInfo(archive).absoluteDir();
    removeLeftovers(folder.absolutePath());
    StagingFolder staging(
        folder.filePath(kStagingPrefix + QFileInfo(archive).fileName() + QStringLiteral("-XXXXXX")));
    if (!staging.isValid()) {
        failAndDiscard(QStringLiteral("create %1 error. %2").arg(folder.absolutePath(), syserror::text(staging.error())));
        return;
    }
    QString first;
    try {
        // Progress goes queued to this object on its own thread; a cancel is seen between blocks.
        first = ziputil::unzipThrow(archive, QDir(staging.path()), this, "unzipProgressUpdate", &m_canceled,
                                    kMaxModelBytes);
    } catch (const std::exception& e) {
        // Disk failures and refused sizes keep their own text; an archive that cannot be read,
        // or breaks off, is no usable model.
        const QString msg = QString::fromUtf8(e.what());
        const bool ownText = msg.startsWith(QLatin1String("create ")) || msg.startsWith(QLatin1String("write ")) ||
                             msg.startsWith(QLatin1String("unpack "));
        failAndDiscard(ownText ? msg : invalidModelText());
        return;
    }
    if (isCanceled()) {
        failAndDiscard(QStringLiteral("canceled."));
        return;
    }
    if (first.isEmpty() || !QFileInfo(first).isDir()) {
        failAndDiscard(invalidModelText());
        return;
    }
    // The archive's names never choose where a model goes: another language's model is refused,
    // and the model's folder is named after the language being installed.
    if (namesOtherModel(QFileInfo(first).fileName(), m_lang)) {
        failAndDiscard(QStringLiteral("the archive holds no model of %1.").arg(m_lang));
        return;
    }

    const QString name = modelFolderName(m_lang);
    const QString target = folder.filePath(name);
    // An earlier model of that name is replaced: moved into the staging folder, which goes
    // with everything in it, and put back when the new one cannot take its place.
    const QString aside = QDir(staging.path()).filePath(kReplacedPrefix + name);
    const bool replacing = existsAt(target);
    if (replacing && !renamePath(target, aside)) {
        failAndDiscard(QStringLiteral("rename %1 failed.").arg(target));
        return;
    }
    if (!renamePath(first, target)) {
        if (replacing)
            renamePath(aside, target);
        failAndDiscard(QStringLiteral("rename %1 failed.").arg(target));
        return;
    }
    LangDb::instance()->savePath(m_lang, target);
    if (m_removeArchive)
        QFile::remove(archive);
}
