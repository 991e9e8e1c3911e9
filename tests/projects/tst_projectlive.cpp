#include "ControllerFixture.h"

#include "projects/VoskProDb.h"

#include <QStandardPaths>
#include <QtTest>

using namespace fixture;

// Live transcription of what the computer plays: a private sound server whose null output's
// monitor is the loopback source, fed by playing speech into that output.
class TestProjectLive : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_speech;

    bool play()
    {
        return run(QStringLiteral("paplay"), {"--device=null", m_speech});
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("pulseaudio").isEmpty() || QStandardPaths::findExecutable("paplay").isEmpty())
            QSKIP("no sound server to capture from");
        QVERIFY(m_dir.isValid());
        QVERIFY(installTestModel());
        m_speech = m_dir.filePath("speech.wav");
        QVERIFY(speakOverNoise(m_speech, {"one two three", "hello world"}));

        const QString socket = m_dir.filePath("pa.sock");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", m_dir.path());
        env.insert("HOME", m_dir.path());
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                                      "--use-pid-file=no", "-L", "module-null-sink sink_name=null",
                                      "-L", QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket)});
        QVERIFY(m_server.waitForStarted());
        qputenv("PULSE_SERVER", QStringLiteral("unix:%1").arg(socket).toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(run("pactl", {"info"}), 10000);
        qputenv("SDL_AUDIODRIVER", "pulseaudio");
    }

    void cleanupTestCase()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished(5000);
        }
    }

    void transcribesAndSwitchesSource()
    {
        ProjectsMgr* mgr = ProjectsMgr::instance();
        QVERIFY(mgr->hasLoopBackDevices());
        ProjectMainController* cp = openProject(QDir::home().absoluteFilePath("projects"), "live");
        QVERIFY(cp);
        QSignalSpy started(cp, &ProjectMainController::started);
        QSignalSpy results(cp, &ProjectMainController::newResult);
        cp->startTranscribe();
        QVERIFY(started.wait(30000));
        QVERIFY2(started.at(0).at(0).toBool(), qPrintable(cp->lastErr()));
        QCOMPARE(cp->devid(), 2);

        QVERIFY(play());
        QTRY_VERIFY_WITH_TIMEOUT(results.count() >= 1, 15000);
        QCOMPARE(results.last().at(1).value<VoskProSeg>().device, 2);

        QVERIFY(cp->switchToMic());
        QCOMPARE(cp->devid(), 1);
        QVERIFY(cp->switchToMic());
        const int before = results.count();
        QVERIFY(play());
        QTRY_VERIFY_WITH_TIMEOUT(results.count() > before, 15000);
        QCOMPARE(results.last().at(1).value<VoskProSeg>().device, 1);

        QVERIFY(cp->switchToLoopback());
        QCOMPARE(cp->devid(), 2);
        cp->stop();
        bool sawMic = false, sawLoopback = false;
        for (const VoskProSeg& s : cp->database()->segs(-1)) {
            sawMic |= s.device == 1;
            sawLoopback |= s.device == 2;
        }
        QVERIFY(sawMic && sawLoopback);
    }

    void failingMicKeepsTheSource()
    {
        ProjectMainController* cp = openProject(QDir::home().absoluteFilePath("projects"), "nomic");
        QVERIFY(cp);
        QSignalSpy started(cp, &ProjectMainController::started);
        cp->startTranscribe();
        QVERIFY(started.wait(30000));
        QVERIFY2(started.at(0).at(0).toBool(), qPrintable(cp->lastErr()));

        // With no source left on the server there is no microphone to open.
        QVERIFY(run("pactl", {"unload-module", "module-null-sink"}));
        QSignalSpy devid(cp, &ProjectMainController::devidChanged);
        QSignalSpy hasErr(cp, &ProjectMainController::hasErrChanged);
        const bool switched = cp->switchToMic();
        cp->stop();
        QVERIFY(run("pactl", {"load-module", "module-null-sink", "sink_name=null"}));
        QVERIFY(!switched);
        QCOMPARE(cp->lastErr(), QString("Failed to initialize capture device."));
        QCOMPARE(cp->hasErr(), false);
        QCOMPARE(hasErr.count(), 0);
        QCOMPARE(cp->devid(), 2);
        // Re-announced unchanged, so views that showed the refused source show the current one again.
        QCOMPARE(devid.count(), 1);
    }
};

QTEST_MAIN(TestProjectLive)
#include "tst_projectlive.moc"
