#pragma once

#include "app/QmlSetup.h"

#include <QThread>

// Stands in for the update check: no network in tests. The answer is set before the window loads.
class FakeUpdateCheck : public QThread
{
    Q_OBJECT
    Q_PROPERTY(QString downloadUrl READ downloadUrl WRITE setDownloadUrl NOTIFY downloadUrlChanged)
    Q_PROPERTY(bool requireUpdate READ requireUpdate WRITE setRequireUpdate NOTIFY requireUpdateChanged)
public:
    using QThread::QThread;
    ~FakeUpdateCheck() override { wait(); }

    static QString& answer()
    {
        static QString body;
        return body;
    }
    static int& exitCalls()
    {
        static int n = 0;
        return n;
    }

    QString downloadUrl() const { return m_downloadUrl; }
    void setDownloadUrl(const QString& v)
    {
        if (m_downloadUrl == v)
            return;
        m_downloadUrl = v;
        emit downloadUrlChanged();
    }
    bool requireUpdate() const { return m_requireUpdate; }
    void setRequireUpdate(bool v)
    {
        if (m_requireUpdate == v)
            return;
        m_requireUpdate = v;
        emit requireUpdateChanged();
    }

    Q_INVOKABLE static void exitApp() { ++exitCalls(); }

signals:
    void downloadUrlChanged();
    void requireUpdateChanged();

protected:
    void run() override
    {
        const QString body = answer();
        if (body.contains(QLatin1String("/download/"))) {
            setDownloadUrl(body);
            setRequireUpdate(true);
        }
    }

private:
    QString m_downloadUrl;
    bool m_requireUpdate = false;
};

// The program's QML set-up with this stand-in as its update check.
inline void registerTypesWithFakeUpdateCheck()
{
    QmlSetup::registerTypes([] { QmlSetup::registerType<FakeUpdateCheck>("CheckUpdateThread"); });
}
