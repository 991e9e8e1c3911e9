#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Lists the capture devices once and finds the loopback source among them.
class DevsLooper
{
public:
    // Takes the capture list now; listed() is false when it cannot be had.
    DevsLooper();
    // Searches a given list (no audio system involved).
    explicit DevsLooper(const QStringList& devices);

    bool listed() const { return m_listed; }
    const QStringList& devices() const { return m_devices; }

    // Name of the loopback capture device, or nothing.
    std::optional<QString> virtualLoopBackDev() const;

    // Index of the loopback device in `names`, or -1: the first name that
    // begins with "blackhole" in any letter case, else the first monitor
    // source of the sound server ("Monitor of ...").
    static int pickLoopback(const QStringList& names);

private:
    QStringList m_devices;
    bool m_listed = false;
};
