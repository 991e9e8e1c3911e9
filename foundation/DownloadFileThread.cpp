/*
 * Runs one download on the worker thread. run calls transfer, which asks the beginDownload hook
 * first and treats an existing target as already done. Otherwise it writes the body through FdSink
 * into savePath + ".downloading", which it locks with flock. libcurl's progress calls pass through
 * xferinfoTrampoline to downgradeThread_xferinfo, which reads stopRequested and emits
 * progressUpdate. Each failure goes through fail, which sets hasErr and then lastErr, and the
 * temporary file is unlinked before it is closed. On success the file is renamed without replacing
 * anything and afterDownload runs; the four properties are guarded by mutex so other threads can
 * read them.
 */
#include "foundation/DownloadFileThread.h"

#include "foundation/CURLHelper.h"
#include "foundation/cryptothread.h"
#include "foundation/pathutil.h"
#include "foundation/syserror.h"

#include <QFile>
#include <QMutexLocker>

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <exception>
#include <stdexcept>

// Shifting truncates, and each test is a strict greater-than: 1024 gives "1024 B", 1536 gives "1
// kB" (1536 >> 10 = 1), and 3.5 GiB gives "3 G".
QString sizeDisplay(qint64 bytes)
{
    if (bytes > (Q_INT64_C(1) << 30))
        return QStringLiteral("%1 %2").arg(bytes >> 30).arg(QStringLiteral("G"));
    if (bytes > (Q_INT64_C(1) << 20))
        return QStringLiteral("%1 %2").arg(bytes >> 20).arg(QStringLiteral("M"));
    if (bytes > (Q_INT64_C(1) << 10))
        return QStringLiteral("%1 %2").arg(bytes >> 10).arg(QStringLiteral("kB"));
    return QStringLiteral("%1 %2").arg(bytes).arg(QStringLiteral("B"));
}

namespace {
// Never over a file that appeared meanwhile.
bool renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    // With RENAME_NOREPLACE the call fails with EEXIST when `to` already exists, and nothing is
    // overwritten.
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only EINVAL or ENOSYS mean the flag is not supported here; any other errno, EEXIST included,
    // is a real refusal and is returned as such.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag.
    return !QFile::exists(to) && ::rename(f.constData(), t.constData()) == 0;
}

// The body goes straight to the file's descriptor, so a failed write keeps the system's reason,
// which a buffered QFile loses by the time the transfer reports it.
class FdSink : public QIODevice
{
public:
    explicit FdSink(int fd)
        : m_fd(fd)
    {
        // Unbuffered, so every write reaches writeData at once and a failing write is seen while
        // its errno is still current.
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    int writeErrno() const { return m_errno; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        // writeAll's result is kept as the errno of the last write, 0 when all bytes went out; -1
        // tells QIODevice, and so the transfer, that the write failed.
        m_errno = pathutil::writeAll(m_fd, data, size);
        return m_errno ? -1 : size;
    }

private:
    int m_fd;
    int m_errno = 0;
};

// Adapts libcurl's curl_off_t callback signature to the qint64 one declared in the header; it is
// the function given as CURLOPT_XFERINFOFUNCTION.
int xferinfoTrampoline(void* data, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    return downgradeThread_xferinfo(data, dltotal, dlnow, ultotal, ulnow);
}
} // namespace

// A nonzero return makes libcurl abort the transfer, so stop() ends up as an exception in transfer
// and is reported through fail.
int downgradeThread_xferinfo(void* data, qint64 dltotal, qint64 dlnow, qint64, qint64)
{
    const auto* xfer = static_cast<DownloadXferData*>(data);
    DownloadFileThread* self = xfer->thread;
    // Progress calls come at least once a second, also while no data flows.
    if (self->stopRequested.load())
        return 1;
    // Stays 0 if getinfo cannot give the speed, which then shows as "0 B/s".
    curl_off_t speed = 0; // average bytes per second so far
    curl_easy_getinfo(xfer->curl, CURLINFO_SPEED_DOWNLOAD_T, &speed);
    const QString status = QStringLiteral("%1/s - %2 of %3")
                               .arg(sizeDisplay(static_cast<qint64>(speed)), sizeDisplay(dlnow), sizeDisplay(dltotal));
    // Example: 512 of 2048 bytes gives 512 * 100 / 2048 = 25; dltotal is 0 while the size is
    // unknown, which gives 0 and avoids dividing by zero.
    const int progress = dltotal != 0 ? static_cast<int>(dlnow * 100 / dltotal) : 0;
    emit self->progressUpdate(progress, status);
    return 0;
}

DownloadFileThread::DownloadFileThread(QObject* parent)
    : QThread(parent)
{}

DownloadFileThread::~DownloadFileThread()
{
    // Stops and waits so that the thread never runs on after this object is gone.
    stop();
    wait();
}

QString DownloadFileThread::downloadUrl() const
{
    QMutexLocker lock(&mutex);
    return m_downloadUrl;
}

// The four setters compare and store under the lock but emit after releasing it, so a slot that
// reads the property back does not block on the mutex. An equal value emits nothing.
void DownloadFileThread::setDownloadUrl(const QString& url)
{
    {
        QMutexLocker lock(&mutex);
        if (m_downloadUrl == url)
            return;
        m_downloadUrl = url;
    }
    emit downloadUrlChanged();
}

QString DownloadFileThread::savePath() const
{
    QMutexLocker lock(&mutex);
    return m_savePath;
}

void DownloadFileThread::setSavePath(const QString& path)
{
    {
        QMutexLocker lock(&mutex);
        if (m_savePath == path)
            return;
        m_savePath = path;
    }
    emit savePathChanged();
}

bool DownloadFileThread::getHasErr() const
{
    QMutexLocker lock(&mutex);
    return m_hasErr;
}

void DownloadFileThread::setHasErr(bool hasErr)
{
    {
        QMutexLocker lock(&mutex);
        if (m_hasErr == hasErr)
            return;
        m_hasErr = hasErr;
    }
    emit hasErrChanged();
}

QString DownloadFileThread::getLastErr() const
{
    QMutexLocker lock(&mutex);
    return m_lastErr;
}

void DownloadFileThread::setLastErr(const QString& err)
{
    {
        QMutexLocker lock(&mutex);
        if (m_lastErr == err)
            return;
        m_lastErr = err;
    }
    emit lastErrChanged();
}

void DownloadFileThread::stop()
{
    // Only read by the progress callback; it is never cleared, so a later run of this object fails
    // as soon as progress is reported.
    stopRequested.store(true);
}

bool DownloadFileThread::beginDownload()
{
    // The hook that derived classes override; returning false ends run with no error set and no
    // file touched.
    return true;
}

void DownloadFileThread::afterDownload()
{}

void DownloadFileThread::fail(const QString& err)
{
    // hasErr changes first, so a hasErrChanged listener may still read the previous lastErr.
    setHasErr(true);
    setLastErr(err);
}

void DownloadFileThread::run()
{
    transfer();
    // Called after transfer returns, on every path, on this same thread.
    cryptothread::release();
}

void DownloadFileThread::transfer()
{
    if (!beginDownload())
        return;
    const QString target = savePath();
    if (QFile::exists(target)) {
        // An existing target counts as a finished download: afterDownload runs and no error is
        // set.
        afterDownload();
        return;
    }
    // The temporary name sits next to the target, so the final rename stays within one directory.
    QFile tmp(target + QStringLiteral(".downloading"));
    // Not truncated before the lock is ours: another download of the same file may be writing it.
    if (!tmp.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        fail(QStringLiteral("create file failed. %1").arg(tmp.errorString()));
        return;
    }
    // EWOULDBLOCK means another descriptor, in this or another process, holds the lock on the same
    // temporary file.
    if (::flock(tmp.handle(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        fail(QStringLiteral("error: %1 is being downloaded already.").arg(tmp.fileName()));
        return;
    }
    // A failed download leaves nothing behind; removed while the lock is still held.
    const auto discard = [&tmp] {
        ::unlink(QFile::encodeName(tmp.fileName()).constData());
        // The unlink comes before close because close releases the flock, and a second download
        // could otherwise take over the name in between.
        tmp.close();
    };
    // Truncated only now that the lock is held, which drops whatever an earlier interrupted
    // download left behind.
    if (!tmp.resize(0)) {
        fail(QStringLiteral("create file failed. %1").arg(tmp.errorString()));
        discard();
        return;
    }
    try {
        CURLHelper http;
        http.hashRecv = true;
        http.refuseOverAnnounced = true;
        http.request(downloadUrl().toUtf8(), QByteArray(), {});
        CURL* h = http.curl.get();
        // Lives on this stack frame for the whole transfer, because libcurl keeps its address as
        // CURLOPT_XFERINFODATA.
        DownloadXferData xfer{this, h};
        // NOPROGRESS 0 turns the progress callback on; FAILONERROR makes an HTTP status of 400 or
        // above fail the transfer.
        if (h) {
            curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
            curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &xferinfoTrampoline);
            curl_easy_setopt(h, CURLOPT_XFERINFODATA, &xfer);
        }
        FdSink sink(tmp.handle());
        const auto writeFailed = [&sink] {
            return std::runtime_error(QStringLiteral("write file failed. %1")
                                          .arg(syserror::text(sink.writeErrno()))
                                          .toUtf8()
                                          .toStdString());
        };
        try {
            // writeErrno is checked in the catch and again after a normal return, so a refused
            // write is reported with the system's reason either way.
            http.responseThrow(sink);
        } catch (const std::exception&) {
            // The transfer's own text for a full disk says only that the sink refused.
            if (sink.writeErrno() != 0)
                throw writeFailed();
            // Errors unrelated to writing are passed on unchanged, with their own text.
            throw;
        }
        if (sink.writeErrno() != 0)
            throw writeFailed();
        // Redirections and other non-2xx answers below 400 are not the file either.
        if (http.statusCode < 200 || http.statusCode > 299)
            throw std::runtime_error(QStringLiteral("invalid status %1.").arg(http.statusCode).toStdString());

        // Stays empty when the header is missing, and then no checksum check is made; if the
        // header appears more than once, the last match in iteration order wins.
        QString expected;
        for (auto it = http.responseHeaders.constBegin(); it != http.responseHeaders.constEnd(); ++it) {
            if (it.key().compare("X-MD5SUM", Qt::CaseInsensitive) == 0)
                expected = QString::fromLatin1(it.value());
        }
        if (!expected.isEmpty()) {
            const QString actual = QString::fromLatin1(http.md5.result().toHex());
            // The comparison ignores case because toHex gives lowercase digits and the header may
            // carry uppercase ones.
            if (expected.compare(actual, Qt::CaseInsensitive) != 0)
                throw std::runtime_error("invalid md5sum.");
        }
    } catch (const std::exception& e) {
        // Every exception from the block, the stop and the checksum included, ends up here with
        // "error: " in front of its text, and the partial file is removed.
        fail(QStringLiteral("error: %1").arg(QString::fromUtf8(e.what())));
        discard();
        return;
    }
    // Renamed with the lock held, so no other download truncates it in between.
    if (!renameNoReplace(tmp.fileName(), target)) {
        fail(QStringLiteral("rename file failed. %1").arg(tmp.fileName()));
        discard();
        return;
    }
    // Closing releases the lock only after the file already has its final name.
    tmp.close();
    afterDownload();
}
