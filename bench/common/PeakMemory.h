#pragma once
// The process's resident memory as the kernel counts it, for benchmarks that print peak memory.
// Phases of one run are told apart by resetting the peak between them.

#include <QByteArray>
#include <QFile>

namespace peakmem {

namespace detail {

// A "Name:   1234 kB" field of /proc/self/status, in kB; -1 when it cannot be read.
inline long statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace detail

// The highest resident size since the start or the last resetPeak(), in kB.
inline long peakKb()
{
    return detail::statusKb("VmHWM");
}

// The resident size now, in kB.
inline long currentKb()
{
    return detail::statusKb("VmRSS");
}

// Sets the peak back to the current resident size, so the next peakKb() covers only what follows.
// False where the kernel does not offer it; the peak then still counts from the start.
inline bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5", 1) == 1 && refs.flush();
}

inline double mb(long kb)
{
    return kb / 1024.0;
}

} // namespace peakmem
