#pragma once

#include "app/CheckUpdateThread.h"
#include "app/QmlSetup.h"

// The update check with the network reply replaced by a set answer (set before the window loads),
// and an exit that only counts, so the test process goes on.
class FakeUpdateCheck : public CheckUpdateThread
{
    Q_OBJECT
public:
    using CheckUpdateThread::CheckUpdateThread;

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

    Q_INVOKABLE static void exitApp() { ++exitCalls(); }

protected:
    void run() override
    {
        const QString url = downloadUrlOf(200, answer().toLatin1());
        if (!url.isEmpty()) {
            setDownloadUrl(url);
            setRequireUpdate(true);
        }
    }
};

// The program's QML set-up with this stand-in as its update check.
inline void registerTypesWithFakeUpdateCheck()
{
    QmlSetup::registerTypes([] { QmlSetup::registerType<FakeUpdateCheck>("CheckUpdateThread"); });
}
