/*
 * Drives ProjectMainController through recording runs, each in its own project opened by
 * openProject under the home folder's "projects" folder. The runs cover pause and resume, restart
 * after a language change, highlighting the next segment, a refused switch of source, and a stop
 * that drops a pending highlight. Tests wait on the started signal, whose first argument tells
 * whether the start succeeded. They measure progress by the size of the project's data.wav file
 * and by the segments stored in its database.
 */
#include "ControllerFixture.h"

#include "projects/VoskProDb.h"

#include <QtTest>

using namespace fixture;

// Recording from the capture device, fed by a file through the audio library's disk driver.
class TestProjectRecording : public QObject
{
    Q_OBJECT
private:
    // This folder holds the speech prepared in initTestCase and gives the path of a file that does
    // not exist for the refused switch.
    QTemporaryDir m_media;

    // The size of data.wav shows whether captured audio is still being written. A missing file
    // counts as 0 bytes.
    static qint64 wavBytes(ProjectMainController* cp)
    {
        return QFileInfo(cp->projectDir().filePath("data.wav")).size();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_media.isValid());
        QVERIFY(installTestModel());
        // Three times, long enough that the capture still has sound after the pause below.
        QVERIFY(captureSpeechFromDisk(
            m_media.path(), {"one two three", "four five six", "seven eight nine", "hello world", "zero one"}, 3));
    }

    void recordsSegmentsWithDeviceTwoAndPauses()
    {
        ProjectMainController* cp = openProject(QDir::home().absoluteFilePath("projects"), "record");
        QVERIFY(cp);
        QSignalSpy started(cp, &ProjectMainController::started);
        QSignalSpy results(cp, &ProjectMainController::newResult);
        cp->startRecord();
        QVERIFY(started.wait(30000));
        // If the start failed, lastErr is shown as the failure message.
        QVERIFY2(started.at(0).at(0).toBool(), qPrintable(cp->lastErr()));
        QCOMPARE(cp->isRunning(), 1);
        // A record started without choosing a device is expected to use device 2. Every stored
        // segment is checked for the same value below.
        QCOMPARE(cp->devid(), 2);
        QVERIFY(cp->startSecs() > 0);

        // Waiting for a first result means speech has been recognised before the pause begins.
        QTRY_VERIFY_WITH_TIMEOUT(results.count() >= 1, 20000);

        // Paused: the audio file stops growing; resumed: it grows again.
        cp->togglePause();
        QCOMPARE(cp->isPaused(), 1);
        QTest::qWait(1500); // let the blocks that were already in the ring reach the file
        const qint64 held = wavBytes(cp);
        QTest::qWait(1500);
        QCOMPARE(wavBytes(cp), held);
        cp->togglePause();
        QCOMPARE(cp->isPaused(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(wavBytes(cp) > held, 5000);

        QSignalSpy stopped(cp, &ProjectMainController::stopped);
        cp->stop();
        // stop emits stopped before it returns, so the count is checked without waiting.
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(cp->isRunning(), 0);
        QTest::qWait(300); // results posted before the recogniser ended
        const QList<VoskProSeg> segs = cp->database()->segs(-1);
        QVERIFY(!segs.isEmpty());
        for (const VoskProSeg& s : segs) {
            QCOMPARE(s.device, 2);
            QCOMPARE(s.item_id, qint64(0));
        }
        cp->togglePause(); // idle: nothing to pause
        QCOMPARE(cp->isPaused(), 0);
    }

    void restartTakesTheChangedLanguage()
    {
        ProjectMainController* cp = openProject(QDir::home().absoluteFilePath("projects"), "restart");
        QVERIFY(cp);
        QSignalSpy started(cp, &ProjectMainController::started);
        QSignalSpy stopped(cp, &ProjectMainController::stopped);
        cp->startRecord();
        QVERIFY(started.wait(30000));
        QVERIFY2(started.at(0).at(0).toBool(), qPrintable(cp->lastErr()));

        // The new start comes from the event loop, after restart returned.
        cp->setProjectLang("de-s");
        cp->restart();
        // restart stops the run at once, but the second started signal has not arrived yet,
        // because the new start comes later from the event loop.
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(cp->isRunning(), 0);
        QCOMPARE(started.count(), 1);
        QVERIFY(started.wait(30000));
        // With "de-s" the new start fails with the model error, and the controller still stays in
        // Record mode.
        QCOMPARE(started.at(1).at(0).toBool(), false);
        QCOMPARE(cp->lastErr(), QString("Failed to initialize vosk model."));
        QCOMPARE(cp->mode(), ProjectMainController::Record);

        // From idle nothing is stopped; the run comes back in the same mode.
        cp->setProjectLang("en-s");
        cp->restart();
        QVERIFY(started.wait(30000));
        QVERIFY2(started.at(2).at(0).toBool(), qPrintable(cp->lastErr()));
        // The count of stopped signals is still 1, because nothing was running when this restart
        // was called.
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(cp->mode(), ProjectMainController::Record);
        QCOMPARE(cp->isRunning(), 1);
        QVERIFY(!cp->hasErr());
        cp->stop();
        QCOMPARE(stopped.count(), 2);
    }

    void highlightLastMarksTheNextSegment()
    {
        ProjectMainController* cp = openProject(QDir::home().absoluteFilePath("projects"), "highlight");
        QVERIFY(cp);
        QSignalSpy started(cp, &ProjectMainController::started);
        QSignalSpy highlights(cp, &ProjectMainController::newHighlight);
        QSignalSpy results(cp, &ProjectMainController::newResult);
        // The highlight is requested before the start, so it applies to the first segment stored.
        cp->setHighlightLast(true);
        cp->startRecord();
        QVERIFY(started.wait(30000));
        QVERIFY(started.at(0).at(0).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(results.count() >= 1, 20000);
        cp->stop();
        // The first stored segment takes the highlight, whole; later ones stay plain.
        QCOMPARE(highlights.count(), 1);
        const QVariantMap hl = highlights.first().first().toMap();
        QCOMPARE(hl.value("type").toInt(), 1);
        // The segment is the second argument of newResult. Its html must be one whole anchor that
        // links to "#hl" followed by the id of the highlight.
        const VoskProSeg seg = results.first().at(1).value<VoskProSeg>();
        QVERIFY2(seg.html.startsWith(QStringLiteral("<a ")) && seg.html.endsWith(QStringLiteral("</a>")) &&
                     seg.html.contains(QStringLiteral("href=\"#hl%1\"").arg(hl.value("id").toLongLong())),
                 qPrintable(seg.html));
        QCOMPARE(cp->database()->segs(-1).first().html, seg.html);
        // The flag is cleared once a segment has taken the highlight.
        QCOMPARE(cp->highlightLast(), false);
    }

    void refusedSourceSwitchKeepsTheSource()
    {
        ProjectMainController* cp = openProject(QDir::home().absoluteFilePath("projects"), "refused");
        QVERIFY(cp);
        cp->setDevid(2);
        const QByteArray input = qgetenv("SDL_DISKAUDIOFILEIN");
        // Pointing the disk driver at a file that does not exist makes the capture device fail to
        // open. The old value is restored before any check, so a failed check cannot leave it
        // changed.
        qputenv("SDL_DISKAUDIOFILEIN", m_media.filePath("missing.raw").toUtf8());
        QSignalSpy devid(cp, &ProjectMainController::devidChanged);
        const bool switched = cp->switchToMic();
        qputenv("SDL_DISKAUDIOFILEIN", input);
        QVERIFY(!switched);
        QCOMPARE(cp->devid(), 2);
        QCOMPARE(devid.count(), 1); // bound views drop the refused choice
        QCOMPARE(cp->lastErr(), QStringLiteral("Failed to initialize capture device."));
        // The refused switch sets lastErr but leaves hasErr false.
        QCOMPARE(cp->hasErr(), false);
    }

    void stopDropsAnUnusedHighlightRequest()
    {
        ProjectMainController* cp = openProject(QDir::home().absoluteFilePath("projects"), "unused");
        QVERIFY(cp);
        QSignalSpy started(cp, &ProjectMainController::started);
        QSignalSpy highlights(cp, &ProjectMainController::newHighlight);
        cp->startRecord();
        QVERIFY(started.wait(30000));
        QVERIFY(started.at(0).at(0).toBool());
        // The request is made after the start and before any utterance has ended, so no segment
        // has taken it yet.
        cp->setHighlightLast(true);
        cp->stop(); // before the first utterance ends
        QCOMPARE(cp->highlightLast(), false);
        // The wait lets late results arrive. None of them may carry a highlight.
        QTest::qWait(300);
        QCOMPARE(highlights.count(), 0);
    }
};

QTEST_MAIN(TestProjectRecording)
#include "tst_projectrecording.moc"
