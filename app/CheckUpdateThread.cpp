#include "app/CheckUpdateThread.h"

#include "foundation/CURLHelper.h"

#include <ProductIdentity.h>

#include <QtGlobal>

#include <cstdio>
#include <exception>
#include <unistd.h>

CheckUpdateThread::CheckUpdateThread(QObject* parent)
    : QThread(parent)
{
}

CheckUpdateThread::~CheckUpdateThread()
{
    // Only reached when the check found nothing; the request ends within its time-outs.
    wait();
}

void CheckUpdateThread::setDownloadUrl(const QString& v)
{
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
    return QStringLiteral("%1/check_update.php?pid=%2&ver=%3&q=1")
        .arg(base, QLatin1String(ProductIdentity::kId))
        .arg(ProductIdentity::kVersionId)
        .toUtf8();
}

bool CheckUpdateThread::isObsoleteReply(const QByteArray& body)
{
    return QString::fromLatin1(body).contains(QStringLiteral("/download/"));
}

void CheckUpdateThread::exitApp(int code)
{
    std::fflush(nullptr);
    ::_exit(code);
}

void CheckUpdateThread::run()
{
    try {
        CURLHelper client;
        client.setConnectTimeout(5);
        client.request(checkUrl(QStringLiteral(SONAVERT_WEBSITE)), QByteArray(), {});
        const QByteArray body = client.responseBytesThrow();
        if (isObsoleteReply(body)) {
            setDownloadUrl(QString::fromLatin1(body));
            setRequireUpdate(true);
        }
    } catch (const std::exception&) {
        // A failed check is ignored: the program runs on.
    }
}
