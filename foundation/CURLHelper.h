#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QSharedPointer>
#include <QString>

#include <memory>

typedef void CURL; // the libcurl easy handle, as curl.h declares it
struct curl_slist;
class QIODevice;

// One HTTPS request over one libcurl easy handle, performed synchronously on the calling thread.
// Only https addresses are accepted, certificates and host names are always verified and
// redirections are not followed. When the environment variable SONAVERT_CA_FILE names a file,
// it replaces the system's CA bundle (tests use it for a private CA).
// Thread safety: one thread performs; stop(), isStopped(), totalSent() and totalRecv() may be
// called from any thread.
class CURLHelper
{
public:
    struct EasyCleanup
    {
        void operator()(CURL* handle) const;
    };
    struct ListFree
    {
        void operator()(curl_slist* list) const;
    };

    CURLHelper();
    ~CURLHelper();
    CURLHelper(const CURLHelper&) = delete;
    CURLHelper& operator=(const CURLHelper&) = delete;

    // Prepare a request; false only when no easy handle could be made.
    // A non-empty body makes a POST with a "Content-Length" line, an empty one a GET.
    bool request(const QByteArray& url, const QByteArray& body, const QList<QByteArray>& headers);
    bool request(const QByteArray& url, const QHash<QByteArray, QByteArray>& form, const QList<QByteArray>& headers);
    // An upload of `length` bytes read from `source` (borrowed, open for reading).
    bool request(const QByteArray& url, QIODevice& source, qint64 length, const QList<QByteArray>& headers);

    // Act on the handle made by request(): call them after it, before the response call.
    void setConnectTimeout(int seconds);
    void setConnectTimeoutMs(int milliseconds);
    // Limits the whole transfer, connection included; 0 means no limit (the default).
    void setTimeoutMs(int milliseconds);
    // A transfer slower than bytesPerSecond for `seconds` in a row fails (default: 1 B/s for 60 s).
    void setLowSpeedLimit(long bytesPerSecond, long seconds);

    // Perform the prepared request into `sink` (open for writing); throws std::runtime_error
    // "CURL: %1" on a transfer failure. Any HTTP status is a success here.
    void responseThrow(QIODevice& sink);
    QByteArray responseBytesThrow();

    void stop();
    bool isStopped();
    qint64 totalSent();
    qint64 totalRecv();

    static QByteArray encodeUrlData(const QHash<QByteArray, QByteArray>& form);
    static void initLibCurl();

private:
    QMutex mutex; // guards stopped, sent and recv only

public:
    std::unique_ptr<CURL, EasyCleanup> curl; // null until the first request
private:
    QByteArray url;
    QByteArray body;

public:
    QHash<QByteArray, QByteArray> responseHeaders;
    int statusCode = 0;
    QString statusText;
    QByteArray cookieFile;

private:
    std::unique_ptr<curl_slist, ListFree> headerList;
    bool stopped = false;
    QIODevice* sink = nullptr;
    QIODevice* source = nullptr;
    qint64 sent = 0;
    qint64 recv = 0;

public:
    bool hashRecv = false;
    QCryptographicHash md5{QCryptographicHash::Md5};
    // A body longer than this many bytes ends the transfer with "body longer than %1 bytes."
    // (-1: no cap); nothing past the cap reaches the sink.
    qint64 maxRecv = -1;
    // A body longer than its "Content-Length" ends the transfer with "body longer than announced."
    // libcurl ignores the length beside a chunked coding, so the line is read here.
    bool refuseOverAnnounced = false;

private:
    QByteArray rawHeaders;
    qint64 announced = -1;
    QByteArray refusal;

private:
    bool reset();
    bool prepare(const QByteArray& url, QList<QByteArray> headers);
    void parseHeaders(const QByteArray& raw);

    static size_t writeDataIO(char* ptr, size_t size, size_t count, void* self);
    static size_t readDataIO(char* ptr, size_t size, size_t count, void* self);
    static size_t header_callback(char* ptr, size_t size, size_t count, void* buffer);
};

// A bounded pool of helpers: at most n are handed out at once.
class CURLHelperPool
{
public:
    explicit CURLHelperPool(int n);
    QSharedPointer<CURLHelper> acquire();
    void release(QSharedPointer<CURLHelper> helper);

private:
    QSemaphore permits;
    QMutex mutex;
    QList<QSharedPointer<CURLHelper>> idle;
};
