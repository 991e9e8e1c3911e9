#pragma once
// A sound server of the test's own: one null output, "null", whose monitor is the loopback source
// the program captures what the computer plays from. Speech played into "null" is heard there.

#include "SpeechSynth.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

class PrivateSoundServer
{
public:
    PrivateSoundServer() = default;
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;
    ~PrivateSoundServer() { stop(); }

    static bool available()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("paplay")).isEmpty();
    }

    // Starts the server with its runtime files in `dir` and points SDL and the PulseAudio tools
    // of this process at it; true once it answers.
    bool start(const QString& dir)
    {
        const QString socket = dir + QStringLiteral("/pa.sock");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
        env.insert(QStringLiteral("HOME"), dir);
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // No shared memory: a test that unloads the sink under an open capture would otherwise
        // leave the client library copying out of blocks the server has already dropped.
        m_server.start(QStringLiteral("pulseaudio"),
                       {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
                        "--disable-shm=yes", "-L", "module-null-sink sink_name=null", "-L",
                        QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket)});
        if (!m_server.waitForStarted())
            return false;
        qputenv("PULSE_SERVER", QStringLiteral("unix:%1").arg(socket).toUtf8());
        if (!QTest::qWaitFor([] { return synth::run(QStringLiteral("pactl"), {"info"}); }, 10000))
            return false;
        qputenv("SDL_AUDIODRIVER", "pulseaudio");
        return true;
    }

    // Plays a sound file into the null output, to its end.
    static bool play(const QString& path) { return synth::run(QStringLiteral("paplay"), {"--device=null", path}); }

    void stop()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished(5000);
        }
    }

private:
    QProcess m_server;
};
