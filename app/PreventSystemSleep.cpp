/*
 * Asks the session bus screen saver service to inhibit itself when the holder is built, and gives
 * the returned cookie back with UnInhibit when the holder is destroyed. PreventSystemSleep keeps
 * one holder as a function-local static, so the request lasts for the rest of the run.
 */
#include "app/PreventSystemSleep.h"

#include <ProductIdentity.h>

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
} // namespace

MacPreventSystemSleep::MacPreventSystemSleep()
{
    // Best effort: without a session bus or screen saver service nothing is held.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusInterface saver(kService, kPath, kService, bus);
    if (!saver.isValid())
        return;
    const QDBusReply<quint32> reply = saver.call(QStringLiteral("Inhibit"), QLatin1String(ProductIdentity::kId),
                                                 QStringLiteral("Describe Activity Type"));
    if (reply.isValid())
        m_id = reply.value();
}

MacPreventSystemSleep::~MacPreventSystemSleep()
{
    // A zero cookie means Inhibit failed or was never reached, so there is nothing to release.
    if (m_id == 0)
        return;
    QDBusInterface saver(kService, kPath, kService, QDBusConnection::sessionBus());
    if (saver.isValid())
        saver.call(QStringLiteral("UnInhibit"), m_id);
}

void PreventSystemSleep()
{
    // A function-local static is built on the first call only; later calls find it already made.
    static MacPreventSystemSleep holder;
    Q_UNUSED(holder);
}
