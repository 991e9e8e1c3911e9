#pragma once

#include <QQmlNetworkAccessManagerFactory>

// Network access for the QML engine that refuses every address but local files and resources:
// a transcript's stored rich text must not make the program fetch pictures from the network.
class LocalOnlyNetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager* create(QObject* parent) override;

    static bool isAllowed(const QUrl& url);
};
