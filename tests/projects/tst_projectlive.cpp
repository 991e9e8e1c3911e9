/*
 * Tests live transcription of what the computer plays, using a private sound server whose null
 * output is played into and whose monitor acts as the loopback source. initTestCase skips the
 * class when no server is available; otherwise it installs the test model, synthesises speech over
 * noise and starts the server. The first test starts transcription on the loopback source,
 * switches to the microphone and back, and checks which device each result and stored segment
 * carries. The second removes the server's only source and checks that a refused switch leaves the
 * controller on its current source.
 */
#include "ControllerFixture.h"
#include "PrivateSoundServer.h"

#include "projects/VoskProDb.h"

#include <QtTest>

using namespace fixture;

// Live transcription of what the computer plays: a private sound server whose null output's
// monitor is the loopback source, fed by playing speech into that output.
class TestProjectLive : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    PrivateSoundServer m_server;
    QString m_speech;

    // True when the server accepted playback of the synthesised speech file.
    bool play() { return m_server.play(m_speech); }

private slots:
    void initTestCase()
    {
        // Skips every test in the class, since none can run without a server to capture from.
        if (!PrivateSoundServer::available())
            QSKIP("no sound server to capture from");
        QVERIFY(m_dir.isValid());
        QVERIFY(installTestModel());
        m_speech = m_dir.filePath("speech.wav");
        // The speech file must exist before play() is called; it is made before the server starts.
        QVERIFY(speakOverNoise(m_speech, {"one two three", "hello world"}));
        QVERIFY(m_server.start(m_dir.path()));
    }

    void cleanupTestCase() { m_server.stop(); }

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
        // Live transcription starts on the loopback source, which devid and the segments report as
        // 2; the microphone is 1.
        QCOMPARE(cp->devid(), 2);

        QVERIFY(play());
        QTRY_VERIFY_WITH_TIMEOUT(results.count() >= 1, 15000);
        QCOMPARE(results.last().at(1).value<VoskProSeg>().device, 2);

        QVERIFY(cp->switchToMic());
        QCOMPARE(cp->devid(), 1);
        // Switching to the source already in use must also succeed.
        QVERIFY(cp->switchToMic());
        // Counting before playback ensures that only results from this playback satisfy the wait
        // and the device check below.
        const int before = results.count();
        QVERIFY(play());
        QTRY_VERIFY_WITH_TIMEOUT(results.count() > before, 15000);
        QCOMPARE(results.last().at(1).value<VoskProSeg>().device, 1);

        QVERIFY(cp->switchToLoopback());
        QCOMPARE(cp->devid(), 2);
        // segs(-1) reads the segments of every item, so both sources' results can be found.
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
        // Stopping and reloading the sink come before the checks: a failing QVERIFY returns at
        // once and would otherwise leave the server without its null sink.
        cp->stop();
        QVERIFY(run("pactl", {"load-module", "module-null-sink", "sink_name=null"}));
        QVERIFY(!switched);
        QCOMPARE(cp->lastErr(), QString("Failed to initialize capture device."));
        // The refused switch sets lastErr but does not put the controller into the error state, so
        // hasErrChanged is never emitted.
        QCOMPARE(cp->hasErr(), false);
        QCOMPARE(hasErr.count(), 0);
        QCOMPARE(cp->devid(), 2);
        // Re-announced unchanged, so views that showed the refused source show the current one again.
        QCOMPARE(devid.count(), 1);
    }
};

QTEST_MAIN(TestProjectLive)
#include "tst_projectlive.moc"
