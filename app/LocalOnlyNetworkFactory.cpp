/*
 * Gives the QML engine access managers that pass only file and qrc addresses to Qt's normal
 * request handling, and turn every other request into one without an address.
 */
#include "app/LocalOnlyNetworkFactory.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {

class LocalOnlyAccessManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
    {
        if (LocalOnlyNetworkFactory::isAllowed(request.url()))
            return QNetworkAccessManager::createRequest(op, request, data);
        // A request without an address fails at once with an error reply, and nothing is sent.
        QNetworkRequest refused(request);
        refused.setUrl(QUrl());
        return QNetworkAccessManager::createRequest(op, refused, nullptr);
    }
};

} // namespace

QNetworkAccessManager* LocalOnlyNetworkFactory::create(QObject* parent)
{
    return new LocalOnlyAccessManager(parent);
}

bool LocalOnlyNetworkFactory::isAllowed(const QUrl& url)
{
    // The scheme is lower-cased, so "FILE" or "Qrc" pass too; a relative URL has an empty scheme
    // and is refused.
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("file") || scheme == QLatin1String("qrc");
}
