/*
 * Keeps the capture device names and picks the one that carries system output. A name starting
 * with "blackhole" wins over any PulseAudio or PipeWire monitor source, and within each kind the
 * first match in list order wins. Both patterns ignore case.
 */
#include "speech/DevsLooper.h"

#include "speech/SdlAudio.h"

#include <QRegularExpression>

DevsLooper::DevsLooper()
{
    // When the names cannot be listed, the list stays empty and m_listed is not set, so
    // virtualLoopBackDev gives nullopt.
    if (auto names = SdlAudio::captureDeviceNames()) {
        m_devices = *names;
        m_listed = true;
    }
}

DevsLooper::DevsLooper(const QStringList& devices)
    : m_devices(devices)
    , m_listed(true)
{}

std::optional<QString> DevsLooper::virtualLoopBackDev() const
{
    // pickLoopback returns -1 when no name matches.
    const int i = pickLoopback(m_devices);
    if (i < 0)
        return std::nullopt;
    return m_devices.at(i);
}

int DevsLooper::pickLoopback(const QStringList& names)
{
    static const QRegularExpression virtualDev(QStringLiteral("^blackhole"), QRegularExpression::CaseInsensitiveOption);
    // How PulseAudio and PipeWire name the source that echoes an output.
    static const QRegularExpression monitor(QStringLiteral("^Monitor of "), QRegularExpression::CaseInsensitiveOption);
    for (int i = 0; i < names.size(); ++i) {
        if (virtualDev.match(names.at(i)).hasMatch())
            return i;
    }
    for (int i = 0; i < names.size(); ++i) {
        if (monitor.match(names.at(i)).hasMatch())
            return i;
    }
    return -1;
}
