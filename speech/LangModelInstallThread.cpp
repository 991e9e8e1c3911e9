#include "speech/LangModelInstallThread.h"

#include "foundation/ziputil.h"
#include "speech/LangDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

#include <exception>
#include <stdexcept>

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

} // namespace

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
    // failed, cancelled or killed install never leaves a folder that counts as a model.
    const QDir folder = QFileInfo(archive).absoluteDir();
    QTemporaryDir staging(
        folder.filePath(QStringLiteral(".unpacking-") + QFileInfo(archive).fileName() + QStringLiteral("-XXXXXX")));
    if (!staging.isValid()) {
        failAndDiscard(QStringLiteral("create %1 error. %2").arg(folder.absolutePath(), staging.errorString()));
        return;
    }
    QString first;
    try {
        // Progress goes queued to this object on its own thread; a cancel is seen between blocks.
        first = ziputil::unzipThrow(archive, QDir(staging.path()), this, "unzipProgressUpdate", &m_canceled);
    } catch (const std::exception& e) {
        // Disk failures keep their own text; an archive that cannot be read, or breaks off,
        // is no usable model.
        const QString msg = QString::fromUtf8(e.what());
        const bool diskError = msg.startsWith(QLatin1String("create ")) || msg.startsWith(QLatin1String("write "));
        failAndDiscard(diskError ? msg : invalidModelText());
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

    const QString target = folder.filePath(QFileInfo(first).fileName());
    // An earlier model of that name is replaced: moved into the staging folder, which goes
    // with everything in it.
    if (existsAt(target) && !QDir().rename(target, QDir(staging.path()).filePath(QStringLiteral(".replaced")))) {
        failAndDiscard(QStringLiteral("rename %1 failed.").arg(target));
        return;
    }
    if (!QDir().rename(first, target)) {
        failAndDiscard(QStringLiteral("rename %1 failed.").arg(target));
        return;
    }
    LangDb::instance()->savePath(m_lang, target);
    if (m_removeArchive)
        QFile::remove(archive);
}
