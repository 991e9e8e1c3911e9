/*
 * Drives one libcurl easy handle per helper through a fixed order of calls. request() creates or
 * resets the handle and sets the URL, the headers, and either a GET, POST fields or a streamed
 * upload; the optional timeout setters then adjust that handle. responseThrow() performs the
 * transfer, passing body bytes to a sink through writeDataIO and gathering header lines through
 * header_callback. It then parses the status and headers and throws on a size refusal or a libcurl
 * error. The mutex guards only the stop flag and the byte counters, so another thread can stop or
 * poll a running transfer; CURLHelperPool limits how many helpers are out at once and reuses
 * returned ones.
 */
#include "foundation/CURLHelper.h"

#include <QBuffer>
#include <QIODevice>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

#include <mutex>
#include <stdexcept>

namespace {
// Low-speed defaults set on each new handle: fewer than 1 byte per second for 60 seconds in a row
// ends the transfer; setLowSpeedLimit overrides them on the current handle.
constexpr long kDefaultLowSpeedBytes = 1;
constexpr long kDefaultLowSpeedSeconds = 60;
// When this environment variable is non-empty, its value becomes the CA bundle path of every newly
// made handle.
const char* const kCaFileVar = "SONAVERT_CA_FILE";

// Turns a libcurl code into the "CURL: <message>" exception that responseThrow promises.
[[noreturn]] void throwCurl(CURLcode code)
{
    throw std::runtime_error(
        QStringLiteral("CURL: %1").arg(QString::fromUtf8(curl_easy_strerror(code))).toUtf8().toStdString());
}
} // namespace

void CURLHelper::EasyCleanup::operator()(CURL* handle) const
{
    curl_easy_cleanup(handle);
}
void CURLHelper::ListFree::operator()(curl_slist* list) const
{
    curl_slist_free_all(list);
}

// call_once runs global initialisation exactly once, even when helpers are constructed on several
// threads at the same moment.
void CURLHelper::initLibCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

CURLHelper::CURLHelper()
{
    initLibCurl();
}

CURLHelper::~CURLHelper() = default;

// The easy handle is made once and then reused, so options set at creation carry over to later
// requests. Per-request state (parsed response, counters, stop flag, hash, header list, sink and
// source) is cleared each time. Returns false only when curl_easy_init fails, leaving curl null.
bool CURLHelper::reset()
{
    if (!curl) {
        curl.reset(curl_easy_init());
        if (!curl)
            return false;
        CURL* h = curl.get();
        // Only https, also for any redirection a caller might switch on; verification stays on.
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        // Signals must not be used for time-outs: requests run on worker threads.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, kDefaultLowSpeedBytes);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kDefaultLowSpeedSeconds);
        const QByteArray caFile = qgetenv(kCaFileVar);
        if (!caFile.isEmpty())
            curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData()); // libcurl copies the string
    }
    responseHeaders.clear();
    statusCode = 0;
    statusText.clear();
    {
        // The flag and counters are cleared under the mutex because other threads read them; a
        // stop() that arrives before this point is therefore forgotten.
        QMutexLocker lock(&mutex);
        stopped = false;
        sent = 0;
        recv = 0;
    }
    // A fresh digest, so with hashRecv on, md5 covers only this response's body.
    md5.reset();
    // Frees the previous header list; prepare then points CURLOPT_HTTPHEADER at the new list
    // before any perform.
    headerList.reset();
    sink = nullptr;
    source = nullptr;
    return true;
}

// Keeps the URL in a member so its buffer outlives this call. If appending any header line fails,
// the whole list is dropped and the request goes out with no custom headers rather than a partial
// set. A null list also clears headers left over from an earlier request.
bool CURLHelper::prepare(const QByteArray& aUrl, QList<QByteArray> headers)
{
    if (!reset())
        return false;
    url = aUrl;
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_slist* list = nullptr;
    for (const QByteArray& line : headers) {
        curl_slist* grown = curl_slist_append(list, line.constData());
        if (!grown) {
            curl_slist_free_all(list);
            list = nullptr;
            break;
        }
        list = grown;
    }
    headerList.reset(list);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
    return true;
}

bool CURLHelper::request(const QByteArray& aUrl, const QByteArray& aBody, const QList<QByteArray>& headers)
{
    // For a non-empty body, Content-Length is added after the caller's headers; a 5-byte body adds
    // "Content-Length: 5".
    QList<QByteArray> lines = headers;
    if (!aBody.isEmpty())
        lines.append(QByteArray("Content-Length: ") + QByteArray::number(aBody.size()));
    if (!prepare(aUrl, lines))
        return false;
    // body is a member because CURLOPT_POSTFIELDS does not copy the data, which must stay alive
    // until the perform ends.
    body = aBody;
    CURL* h = curl.get();
    if (body.isEmpty()) {
        // A reused handle may still carry an earlier POST or upload.
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        // UPLOAD is switched off in case the handle last made a streamed upload. Giving the size
        // explicitly stops libcurl from measuring with strlen, so a body with zero bytes inside is
        // sent whole.
        curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.constData());
    }
    return true;
}

bool CURLHelper::request(const QByteArray& aUrl, const QHash<QByteArray, QByteArray>& form,
                         const QList<QByteArray>& headers)
{
    // An empty form encodes to an empty body, which makes the request a GET.
    return request(aUrl, encodeUrlData(form), headers);
}

// The source must stay alive and readable until responseThrow returns, since readDataIO pulls from
// it. body is cleared so no stale POST data stays referenced, and UPLOAD sends INFILESIZE bytes as
// an HTTP PUT.
bool CURLHelper::request(const QByteArray& aUrl, QIODevice& aSource, qint64 length, const QList<QByteArray>& headers)
{
    QList<QByteArray> lines = headers;
    lines.append(QByteArray("Content-Length: ") + QByteArray::number(length));
    if (!prepare(aUrl, lines))
        return false;
    body.clear();
    source = &aSource;
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &CURLHelper::readDataIO);
    curl_easy_setopt(h, CURLOPT_READDATA, this);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(length));
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    return true;
}

// Each setter acts only on an existing handle, so it does nothing before the first request().
// Because reset keeps the handle, a value stays in force for later requests until it is set again.
void CURLHelper::setConnectTimeout(int seconds)
{
    if (curl)
        curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, static_cast<long>(seconds));
}

void CURLHelper::setTimeoutMs(int milliseconds)
{
    if (curl)
        curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(milliseconds));
}

void CURLHelper::setConnectTimeoutMs(int milliseconds)
{
    if (curl)
        curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(milliseconds));
}

void CURLHelper::setLowSpeedLimit(long bytesPerSecond, long seconds)
{
    if (!curl)
        return;
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, bytesPerSecond);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, seconds);
}

// Callbacks and per-response state are installed just before performing; announced starts at -1,
// meaning no length seen yet. When a cookie file is set, it is both read and written back.
void CURLHelper::responseThrow(QIODevice& aSink)
{
    sink = &aSink;
    rawHeaders.clear();
    announced = -1;
    refusal.clear();
    CURL* h = curl.get();
    if (h) {
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CURLHelper::writeDataIO);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CURLHelper::header_callback);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
        if (!cookieFile.isEmpty()) {
            curl_easy_setopt(h, CURLOPT_COOKIEFILE, cookieFile.constData());
            curl_easy_setopt(h, CURLOPT_COOKIEJAR, cookieFile.constData());
        }
    }
    const CURLcode res = curl_easy_perform(h);
    if (h)
        curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);
    // Headers are parsed even after a failed or refused transfer, so status and headers are filled
    // in before any exception. A refusal from writeDataIO takes precedence over libcurl's generic
    // write error and gives the caller the specific reason.
    parseHeaders(rawHeaders);
    rawHeaders.clear();
    if (!refusal.isEmpty())
        throw std::runtime_error(refusal.toStdString());
    if (res != CURLE_OK)
        throwCurl(res);
}

QByteArray CURLHelper::responseBytesThrow()
{
    // Holds the whole body in memory; maxRecv is the way to bound it.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    responseThrow(buffer);
    return buffer.data();
}

// Every line of every response, interim ones included, is scanned, so the last status line wins
// and later headers replace earlier ones of the same name. For example, "HTTP/1.1 100 Continue"
// followed by "HTTP/1.1 200 OK" leaves code 200 and text "OK". The trailing "\r" is removed by
// trimmed(). Header names keep their received case.
void CURLHelper::parseHeaders(const QByteArray& raw)
{
    static const QRegularExpression statusLine(QStringLiteral("^HTTP[^ ]+ (\\d+) ?(.*)$"),
                                               QRegularExpression::CaseInsensitiveOption);
    responseHeaders.clear();
    statusCode = 0;
    statusText.clear();
    for (const QByteArray& line : raw.split('\n')) {
        const QRegularExpressionMatch m = statusLine.match(QString::fromUtf8(line));
        if (m.hasMatch()) {
            statusCode = m.captured(1).toInt();
            statusText = m.captured(2).trimmed();
        }
        const int colon = line.indexOf(':');
        if (colon > 0)
            responseHeaders.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
}

// Returning anything but the given byte count makes libcurl abort with a write error. 0 is
// returned on a stop request, a missing sink, either size cap or a failed sink write. Both caps
// are checked before writing; with maxRecv 100, 90 bytes received and a 20-byte piece, 110 > 100
// is refused and the sink gets none of it.
size_t CURLHelper::writeDataIO(char* ptr, size_t size, size_t count, void* data)
{
    auto* self = static_cast<CURLHelper*>(data);
    {
        QMutexLocker lock(&self->mutex);
        if (self->stopped)
            return 0;
    }
    if (!self->sink)
        return 0;
    const qint64 piece = static_cast<qint64>(size * count);
    const qint64 before = self->totalRecv();
    if (self->maxRecv >= 0 && before + piece > self->maxRecv) {
        self->refusal = QStringLiteral("body longer than %1 bytes.").arg(self->maxRecv).toUtf8();
        return 0;
    }
    if (self->refuseOverAnnounced && self->announced >= 0 && before + piece > self->announced) {
        self->refusal = "body longer than announced.";
        return 0;
    }
    const qint64 written = self->sink->write(ptr, piece);
    if (written < 0)
        return 0;
    // Only the bytes actually written are hashed and counted, so md5 and recv match what the sink
    // holds.
    if (self->hashRecv)
        self->md5.addData(ptr, static_cast<int>(written));
    QMutexLocker lock(&self->mutex);
    self->recv += written;
    return static_cast<size_t>(written);
}

// Returning 0 would mean end of input, so a stop request or a read failure returns
// CURL_READFUNC_ABORT, which ends the transfer with an error.
size_t CURLHelper::readDataIO(char* ptr, size_t size, size_t count, void* data)
{
    auto* self = static_cast<CURLHelper*>(data);
    {
        QMutexLocker lock(&self->mutex);
        if (self->stopped)
            return CURL_READFUNC_ABORT;
    }
    if (!self->source)
        return CURL_READFUNC_ABORT;
    const qint64 n = self->source->read(ptr, static_cast<qint64>(size * count));
    if (n < 0)
        return CURL_READFUNC_ABORT;
    QMutexLocker lock(&self->mutex);
    self->sent += n;
    return static_cast<size_t>(n);
}

// Keeps every raw line for parseHeaders and tracks the latest Content-Length for the
// over-announced check in writeDataIO. A value that fails to parse or is negative is ignored.
// Returning the full size lets the transfer go on.
size_t CURLHelper::header_callback(char* ptr, size_t size, size_t count, void* data)
{
    auto* self = static_cast<CURLHelper*>(data);
    const QByteArray line(ptr, static_cast<int>(size * count));
    self->rawHeaders.append(line);
    // Each response (an interim one too) announces its own length.
    if (line.startsWith("HTTP"))
        self->announced = -1;
    const int colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0) {
        bool ok = false;
        const qint64 n = line.mid(colon + 1).trimmed().toLongLong(&ok);
        if (ok && n >= 0)
            self->announced = n;
    }
    return size * count;
}

// Only raises the flag; the transfer ends at the next read or write callback, not at once.
void CURLHelper::stop()
{
    QMutexLocker lock(&mutex);
    stopped = true;
}

bool CURLHelper::isStopped()
{
    QMutexLocker lock(&mutex);
    return stopped;
}

qint64 CURLHelper::totalSent()
{
    QMutexLocker lock(&mutex);
    return sent;
}

qint64 CURLHelper::totalRecv()
{
    QMutexLocker lock(&mutex);
    return recv;
}

QByteArray CURLHelper::encodeUrlData(const QHash<QByteArray, QByteArray>& form)
{
    // Percent-encode each key and value whole, so that "&", "=" or "+" inside them stay data.
    QByteArray out;
    // Pairs come out in QHash iteration order, which is unspecified.
    for (auto it = form.constBegin(); it != form.constEnd(); ++it) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(QString::fromUtf8(it.key()));
        out += '=';
        out += QUrl::toPercentEncoding(QString::fromUtf8(it.value()));
    }
    return out;
}

CURLHelperPool::CURLHelperPool(int n)
    : permits(n)
{}

// Blocks until a permit is free, then reuses an idle helper or makes a new one, so at most n are
// handed out at once.
QSharedPointer<CURLHelper> CURLHelperPool::acquire()
{
    permits.acquire();
    QMutexLocker lock(&mutex);
    if (idle.isEmpty())
        return QSharedPointer<CURLHelper>::create();
    return idle.takeFirst();
}

// The helper is back in the idle list before the permit is returned, so a waiting acquire can take
// it. A returned helper keeps its handle and its options.
void CURLHelperPool::release(QSharedPointer<CURLHelper> helper)
{
    {
        QMutexLocker lock(&mutex);
        idle.append(std::move(helper));
    }
    permits.release();
}
