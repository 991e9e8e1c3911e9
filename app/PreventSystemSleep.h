#pragma once

#include <QtGlobal>

// Holder of the one request that keeps the display awake for the whole run.
// On this platform it is an inhibit cookie of the session's screen saver service (0: none held).
class MacPreventSystemSleep
{
public:
    MacPreventSystemSleep();
    ~MacPreventSystemSleep();
    MacPreventSystemSleep(const MacPreventSystemSleep&) = delete;
    MacPreventSystemSleep& operator=(const MacPreventSystemSleep&) = delete;

    quint32 id() const { return m_id; }

private:
    quint32 m_id = 0;
};

// Keeps the display awake until the process ends; only the first call acts.
void PreventSystemSleep();
