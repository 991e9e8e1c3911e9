#pragma once

#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

// "%1 %2": a byte count with the largest unit it exceeds ("B", "kB", "M", "G").
QString sizeDisplay(qint64 bytes);

class DownloadFileThread;

// What the transfer-information callback is given: the thread and the transfer's easy handle.
struct DownloadXferData
{
    DownloadFileThread* thread;
    void* curl;
};

// libcurl's transfer-information callback of a download; `data` is a DownloadXferData*.
int downgradeThread_xferinfo(void* data, qint64 dltotal, qint64 dlnow, qint64 ultotal, qint64 ulnow);

// Downloads downloadUrl over HTTPS into savePath on its own thread, through a temporary file
// savePath + ".downloading", checking the body against an "X-MD5SUM" response header when the
// server sends one. Only a 2xx response counts as a download, and a body longer than its
// "Content-Length" is refused. The temporary file is locked while it is written (a second
// download of it, in any process, fails) and removed when the download fails. hasErr and
// lastErr may be read from any thread while it runs; stop() may be called from any thread.
class DownloadFileThread : public QThread
{
    Q_OBJECT
    Q_PROPERTY(QString downloadUrl READ downloadUrl WRITE setDownloadUrl NOTIFY downloadUrlChanged)
    Q_PROPERTY(QString savePath READ savePath WRITE setSavePath NOTIFY savePathChanged)
    Q_PROPERTY(bool hasErr READ getHasErr WRITE setHasErr NOTIFY hasErrChanged)
    Q_PROPERTY(QString lastErr READ getLastErr WRITE setLastErr NOTIFY lastErrChanged)

public:
    explicit DownloadFileThread(QObject* parent = nullptr);
    ~DownloadFileThread() override;

    QString downloadUrl() const;
    void setDownloadUrl(const QString& url);
    QString savePath() const;
    void setSavePath(const QString& path);
    bool getHasErr() const;
    void setHasErr(bool hasErr);
    QString getLastErr() const;
    void setLastErr(const QString& err);

    // Ends a running transfer promptly as a failure. It stays in force for this object.
    void stop();

signals:
    void progressUpdate(int progress, QString status);
    void downloadUrlChanged();
    void savePathChanged();
    void hasErrChanged();
    void lastErrChanged();

protected:
    void run() override;
    virtual bool beginDownload();
    virtual void afterDownload();

private:
    friend int downgradeThread_xferinfo(void*, qint64, qint64, qint64, qint64);
    void fail(const QString& err);
    // The body of run(): the hooks, the transfer and the rename.
    void transfer();

    mutable QMutex mutex; // guards the four properties
    QString m_downloadUrl;
    QString m_savePath;
    bool m_hasErr = false;
    QString m_lastErr;
    std::atomic<bool> stopRequested{false};
};
