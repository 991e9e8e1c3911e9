/*
 * A worker thread that asks the update service once and, only when the reply names an https
 * download page, publishes that page through the downloadUrl and requireUpdate properties. run()
 * builds the request address from serviceBase(), which tests may replace through setServiceBase,
 * caps the answer at kMaxAnswerBytes, and hands the status and body to downloadUrlOf, which
 * rejects anything but one plain address. Any exception ends the check silently.
 * cryptothread::release() runs on every way out of run().
 */
#include "app/CheckUpdateThread.h"

#include "foundation/CURLHelper.h"
#include "foundation/cryptothread.h"

#include <ProductIdentity.h>

#include <QUrl>
#include <QtGlobal>

#include <cstdio>
#include <exception>
#include <unistd.h>

CheckUpdateThread::CheckUpdateThread(QObject* parent)
    : QThread(parent)
{}

CheckUpdateThread::~CheckUpdateThread()
{
    // Only reached when the check found nothing; the request ends within its time-outs.
    wait();
}

void CheckUpdateThread::setDownloadUrl(const QString& v)
{
    // Equal values emit nothing, so a repeated result never fires the change signal twice.
    if (m_downloadUrl == v)
        return;
    m_downloadUrl = v;
    emit downloadUrlChanged();
}

void CheckUpdateThread::setRequireUpdate(bool v)
{
    if (m_requireUpdate == v)
        return;
    m_requireUpdate = v;
    emit requireUpdateChanged();
}

QByteArray CheckUpdateThread::checkUrl(const QString& base)
{
    // The base is inserted as given, so a base that ends in a slash yields a double slash before
    // check_update.php; the product id and the numeric version id fill pid and ver.
    return QStringLiteral("%1/check_update.php?pid=%2&ver=%3&q=1")
        .arg(base, QLatin1String(ProductIdentity::kId))
        .arg(ProductIdentity::kVersionId)
        .toUtf8();
}

QString CheckUpdateThread::downloadUrlOf(int status, const QByteArray& body)
{
    if (status != 200)
        return QString();
    const QString text = QString::fromLatin1(body).trimmed();
    if (!text.contains(QStringLiteral("/download/")))
        return QString();
    // Every character must be printable ASCII other than <, > and a double quote, so an HTML page
    // or a sentence fails here even when it mentions /download/.
    for (const QChar c : text) {
        if (c.isSpace() || c.unicode() < 0x21 || c.unicode() > 0x7e || c == '<' || c == '>' || c == '"')
            return QString();
    }
    // StrictMode makes QUrl refuse malformed input, and the scheme and host tests drop relative
    // paths and plain http addresses.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
        return QString();
    return text;
}

namespace {
// A function-local static shared by every caller; empty means the build's base address is used.
QString& baseOverride()
{
    static QString base;
    return base;
}
} // namespace

QString CheckUpdateThread::serviceBase()
{
    return baseOverride().isEmpty() ? QStringLiteral(SONAVERT_WEBSITE) : baseOverride();
}

void CheckUpdateThread::setServiceBase(const QString& base)
{
    baseOverride() = base;
}

void CheckUpdateThread::exitApp(int code)
{
    // _exit skips atexit handlers and static destructors, so the C stdio buffers are flushed by
    // hand first.
    std::fflush(nullptr);
    ::_exit(code);
}

void CheckUpdateThread::run()
{
    try {
        CURLHelper client;
        // A false return from request() ends the check quietly, just as a thrown failure does.
        if (!client.request(checkUrl(serviceBase()), QByteArray(), {})) {
            cryptothread::release();
            return;
        }
        client.setConnectTimeout(5);
        client.setTimeoutMs(m_timeoutMs);
        // The answer is one address: a longer one is no answer and must not fill the memory.
        client.maxRecv = kMaxAnswerBytes;
        const QByteArray body = client.responseBytesThrow();
        const QString url = downloadUrlOf(client.statusCode, body);
        // An empty result leaves requireUpdate false, so the program runs on.
        if (!url.isEmpty()) {
            setDownloadUrl(url);
            setRequireUpdate(true);
        }
    } catch (const std::exception&) {
        // A failed check is ignored: the program runs on.
    }
    cryptothread::release();
}
