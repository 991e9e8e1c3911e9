/*
 * Drives ProjectMainController through file conversion and its edge cases: stopping part-way,
 * corrupt or missing input, resuming after an interrupted run, clearing an unfinished file, a full
 * disk, unreadable results, and replacing a running conversion. It also covers language checks,
 * playback, progress, speed and name rules, and RichText::fromWords. initTestCase synthesises
 * three short phrases and joins them into longer inputs, plus a file that is not audio. Each test
 * opens its own project under the home directory's "projects" folder, runs a conversion through
 * convert() and inspects the manifest, the database segments and data.wav. The resume tests mimic
 * a killed process by editing the database, the length of data.wav and the manifest keys, then
 * reopen the project with enterProject and call convertContinue.
 */
#include "CommaNumbers.h"
#include "ControllerFixture.h"
#include "RawProjectDb.h"
#include "TmpfsMount.h"

#include "projects/RichText.h"
#include "projects/VoskProDb.h"

#include <QtTest>

using namespace fixture;

class TestProjectMainController : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_media;
    QString m_root;
    QString m_speech; // a few sentences of the vocabulary
    QString m_long;   // long enough to be stopped part-way
    QString m_digits; // long, digits only
    QString m_hello;  // "hello world" only
    QString m_corrupt;

    // Joins the html of all stored segments in the order segs(-1) returns them, so word checks see
    // the whole transcript.
    static QString allHtml(ProjectMainController* cp)
    {
        QString text;
        for (const VoskProSeg& s : cp->database()->segs(-1))
            text += s.html;
        return text;
    }

    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        // An unreadable file yields an empty array, which makes the later comparisons fail instead
        // of throwing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // data.wav in the project directory holds the converted audio behind a 44-byte header.
    static QString wavOf(ProjectMainController* cp) { return cp->projectDir().absoluteFilePath("data.wav"); }

    // Segments as one uninterrupted conversion into a new project makes them: each starts where
    // the one before ended, and its words lie within its bytes (32 per millisecond).
    static void checkTimeline(const QList<VoskProSeg>& segs, qint64 pcmBytes)
    {
        for (int i = 0; i < segs.size(); ++i) {
            const VoskProSeg& s = segs[i];
            const QString where = QStringLiteral("segment %1 [%2, %3] at bytes [%4, %5]")
                                      .arg(i)
                                      .arg(s.start)
                                      .arg(s.end)
                                      .arg(s.fstart)
                                      .arg(s.fend);
            // Each segment must begin at the byte where the previous one ended, and the first one
            // at byte 0.
            QVERIFY2(s.fstart == (i == 0 ? 0 : segs[i - 1].fend), qPrintable(where));
            QVERIFY2(s.fend > s.fstart, qPrintable(where));
            // Words may lie up to 0.3 s outside the segment's bytes. Example: fstart 64000 bytes
            // is 2.0 s at 32000 bytes per second, so start must be at least 1.7 s.
            QVERIFY2(s.start >= s.fstart / 32000.0 - 0.3, qPrintable(where));
            QVERIFY2(s.end <= s.fend / 32000.0 + 0.3, qPrintable(where));
        }
        // The last segment may not reach past the audio actually written.
        if (!segs.isEmpty())
            QVERIFY(segs.last().fend <= pcmBytes);
    }

    // Runs a conversion of `file` and waits for its end.
    static bool convert(ProjectMainController* cp, const QString& file, int timeoutMs = 120000)
    {
        QSignalSpy started(cp, &ProjectMainController::started);
        QSignalSpy stopped(cp, &ProjectMainController::stopped);
        cp->setConvertFileUrl(QUrl::fromLocalFile(file).toString());
        cp->startConvert();
        // A refused or failed start returns false at once, without waiting for a stopped signal
        // that would never come.
        if (!started.wait(30000) || !started.at(0).at(0).toBool())
            return false;
        return stopped.wait(timeoutMs);
    }

private slots:
    void initTestCase();
    void parseVoskWords_data();
    void parseVoskWords();
    void convertsFileIntoSegments();
    void stopPartWayRemovesTheFilesSegments();
    void corruptInputFails();
    void resumeContinuesAfterLastStoredSegment();
    void cutOffAfterItsItem_data();
    void cutOffAfterItsItem();
    void fullDiskFailsTheConversion();
    void unreadableResultsLeaveTheConversionResumable();
    void startDuringRunReplacesIt();
    void stopWhileModelsLoadStartsNothing();
    void convertClearDropsTheUnfinishedFile();
    void uninstalledLanguageFailsToStart_data();
    void uninstalledLanguageFailsToStart();
    void missingFileFailsToStart();
    void chineseModelStoresTraditionalWithoutSpaces_data();
    void chineseModelStoresTraditionalWithoutSpaces();
    void progressIsClampedAndStopIsIdempotent();
    void playbackSetsAndClearsPlayIdx();
    void projectNameIsOneNonBlankLine_data();
    void projectNameIsOneNonBlankLine();
};

void TestProjectMainController::initTestCase()
{
    QVERIFY(m_media.isValid());
    QVERIFY(installTestModel());
    m_root = QDir::home().absoluteFilePath(QStringLiteral("projects"));
    QVERIFY(QDir().mkpath(m_root));

    // All inputs are built from these three phrases, so the expected words of every test are
    // known.
    const QString a = m_media.filePath("a.wav"), b = m_media.filePath("b.wav"), c = m_media.filePath("c.wav");
    QVERIFY(speak(a, "one two three", "en", 160, 0.8));
    QVERIFY(speak(b, "hello world", "en", 160, 0.8));
    QVERIFY(speak(c, "seven eight nine", "en", 160, 0.8));
    m_speech = m_media.filePath("speech.wav");
    QVERIFY(concat({a, b, c}, m_speech));
    m_long = m_media.filePath("long.wav");
    // Four repetitions of the three phrases, long enough that progress can reach 40% before a
    // stop.
    QVERIFY(concat({a, b, c, a, b, c, a, b, c, a, b, c}, m_long));
    m_digits = m_media.filePath("digits.wav");
    // Holds only the digit phrases, so the transcript shows whether any of this file's text
    // survived being replaced by m_hello.
    QVERIFY(concat({a, c, a, c, a, c, a, c, a, c, a, c}, m_digits));
    m_hello = b;
    m_corrupt = m_media.filePath("broken.mp3");
    QFile f(m_corrupt);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 4096 identical bytes under an .mp3 name: not audio, so the conversion must fail.
    f.write(QByteArray(4096, '\x5a'));
}

void TestProjectMainController::parseVoskWords_data()
{
    QTest::addColumn<QList<float>>("pres");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("withSpaces");
    QTest::addColumn<double>("srate");
    QTest::addColumn<QString>("expected");
    // From these rows, a line break goes before a word whose pause exceeds the rate strictly.
    // Example: a pause of 0.7 breaks at rate 0.5 but not at 0.7. A rate of 0 acts as 0.05, so a
    // pause of 0.06 breaks. At -1.0 a pause of 0.04 does not break. Rates above 1 act as 1, so 1.5
    // breaks and 0.9 does not. With spaces, each word is preceded by one space.
    const QList<float> pauses{0.0f, 0.7f};
    const QStringList two{"one", "two"};
    QTest::newRow("pause over rate") << pauses << two << true << 0.5 << " one<br/> two";
    QTest::newRow("pause equal to rate") << pauses << two << true << 0.7 << " one two";
    QTest::newRow("rate 0 gives 0.05") << QList<float>{0.0f, 0.06f} << two << true << 0.0 << " one<br/> two";
    QTest::newRow("negative rate") << QList<float>{0.0f, 0.04f} << two << true << -1.0 << " one two";
    QTest::newRow("rate above 1 is 1") << QList<float>{0.0f, 1.5f} << two << true << 3.0 << " one<br/> two";
    QTest::newRow("rate above 1, shorter pause") << QList<float>{0.0f, 0.9f} << two << true << 3.0 << " one two";
    // Even a long pause does not break before the first word.
    QTest::newRow("first word never breaks") << QList<float>{5.0f} << QStringList{"one"} << true << 0.5 << " one";
    QTest::newRow("chinese without spaces")
        << QList<float>{0.0f, 0.1f} << QStringList{QString::fromUtf8("你好"), QString::fromUtf8("世界")} << false << 0.5
        << QString::fromUtf8("你好世界");
    QTest::newRow("markup escaped") << QList<float>{0.0f, 0.0f} << QStringList{"<unk>", "R&D"} << true << 0.5
                                    << " &lt;unk&gt; R&amp;D";
    QTest::newRow("empty") << QList<float>{} << QStringList{} << true << 0.5 << "";
}

void TestProjectMainController::parseVoskWords()
{
    QFETCH(QList<float>, pres);
    QFETCH(QStringList, texts);
    QFETCH(bool, withSpaces);
    QFETCH(double, srate);
    QFETCH(QString, expected);
    VoskWordList words;
    for (int i = 0; i < texts.size(); ++i) {
        VoskWord w;
        w.pre = pres[i];
        w.word = texts[i];
        words << w;
    }
    // fromWords is static; it needs no controller.
    QCOMPARE(RichText::fromWords(words, withSpaces, srate), expected);
}

void TestProjectMainController::convertsFileIntoSegments()
{
    ProjectMainController* cp = openProject(m_root, "convert");
    QVERIFY(cp);
    QSignalSpy results(cp, &ProjectMainController::newResult);
    QVERIFY(convert(cp, m_speech));

    // Progress ends at 100 once the whole file has been read.
    QCOMPARE(cp->convertProgress(), 100);
    const QVariantMap m = manifest(cp);
    // convert_status is 1 for a finished file, 0 for an unfinished one and -1 for a failed one, as
    // the tests below check; "convert" is cleared once the file is done.
    QCOMPARE(m.value("convert_status").toInt(), 1);
    QCOMPARE(m.value("convert").toString(), QString());
    QVERIFY(m.value("convert_secs").toLongLong() > 0);
    QVERIFY(!cp->hasErr());

    const QList<VoskProSeg> segs = cp->database()->segs(-1);
    QVERIFY(segs.size() >= 1);
    // One newResult for each stored segment, with none lost or doubled.
    QCOMPARE(results.count(), segs.size());
    float lastEnd = 0;
    for (const VoskProSeg& s : segs) {
        QVERIFY(s.start >= lastEnd - 0.001f);
        QVERIFY(s.end > s.start);
        QVERIFY(s.spk_id > 0);
        // Converted segments carry device 2, whatever device a live run would use.
        QCOMPARE(s.device, 2);
        QVERIFY(s.item_id > 0);
        QVERIFY(s.fend > s.fstart);
        lastEnd = s.end;
    }
    const QString html = allHtml(cp);
    for (const char* word : {"one", "two", "three", "hello", "world", "seven", "eight", "nine"})
        QVERIFY2(html.contains(QLatin1String(word)), qPrintable(html));

    // 32 bytes per millisecond of input behind the 44-byte header.
    const qint64 expected = qint64(durationSecs(m_speech) * 32000);
    const qint64 got = QFileInfo(cp->projectDir().filePath("data.wav")).size() - 44;
    // Allows 1% difference. Example: a 3 s input expects 96000 bytes and accepts 95040 to 96960.
    QVERIFY2(qAbs(got - expected) <= expected / 100, qPrintable(QString("%1 vs %2").arg(got).arg(expected)));
}

void TestProjectMainController::stopPartWayRemovesTheFilesSegments()
{
    ProjectMainController* cp = openProject(m_root, "stopped");
    QVERIFY(cp);
    QSignalSpy started(cp, &ProjectMainController::started);
    QSignalSpy cleared(cp, &ProjectMainController::afterClearConvertTmp);
    cp->setConvertFileUrl(QUrl::fromLocalFile(m_long).toString());
    cp->startConvert();
    QVERIFY(started.wait(30000));
    // Waiting for 40% makes the stop fall well inside the file.
    QTRY_VERIFY_WITH_TIMEOUT(cp->convertProgress() >= 40, 60000);
    cp->stop();
    QCOMPARE(cp->isRunning(), 0);
    // Stopping part-way must drop the unfinished item's temporary segments at least once.
    QVERIFY(cleared.count() >= 1);
    // Results posted before the recogniser ended arrive now and are removed again at its end notice.
    QTest::qWait(500);
    // Segments stored by late results must also be gone.
    QCOMPARE(cp->database()->segs(-1).size(), 0);
    const QVariantMap m = manifest(cp);
    // A file stopped by the user is not left resumable: status 0 with "convert" empty.
    QCOMPARE(m.value("convert_status").toInt(), 0);
    QCOMPARE(m.value("convert").toString(), QString());
}

void TestProjectMainController::corruptInputFails()
{
    ProjectMainController* cp = openProject(m_root, "corrupt");
    QVERIFY(cp);
    QVERIFY(convert(cp, m_corrupt));
    QVERIFY(cp->hasErr());
    QVERIFY(!cp->lastErr().isEmpty());
    const QVariantMap m = manifest(cp);
    QCOMPARE(m.value("convert_status").toInt(), -1);
    QCOMPARE(m.value("convert_err").toString(), cp->lastErr());
    QCOMPARE(m.value("convert").toString(), QString());
}

void TestProjectMainController::resumeContinuesAfterLastStoredSegment()
{
    ProjectMainController* ref = openProject(m_root, "resume-reference");
    QVERIFY(ref);
    QVERIFY(convert(ref, m_long));
    const QByteArray refWav = readAll(wavOf(ref));
    // The reference must hold more than a second of audio after the header.
    QVERIFY(refWav.size() > 44 + 32000);
    const int refNines = allHtml(ref).count("nine");
    // The repeated "nine" lets the resumed transcript be compared with the uninterrupted one.
    QVERIFY(refNines >= 2);

    ProjectMainController* cp = openProject(m_root, "resume");
    QVERIFY(cp);
    QVERIFY(convert(cp, m_long));
    const QList<VoskProSeg> full = cp->database()->segs(-1);
    QVERIFY2(full.size() >= 4, qPrintable(QString::number(full.size())));
    const qint64 total = manifest(cp).value("convert_total").toLongLong();

    // As a killed process leaves it: the later results never stored, the item unfinished, audio
    // written beyond the last stored segment, and "convert_cur" ahead of it.
    const int keep = full.size() / 2;
    // Deletes the second half of the segments, as if their results were never stored.
    for (int i = keep; i < full.size(); ++i)
        QVERIFY(cp->database()->deleteSeg(full[i].id));
    {
        Sqlite3DB raw;
        openRawProjectDb(raw, cp->projectDir().absoluteFilePath("data"));
        // Marks every item unfinished directly in the database, bypassing the controller.
        raw.executeThrow(Sqlite3Sql("update item set status=0"));
    }
    QFile wav(wavOf(cp));
    // Leaves 700 ms of audio (7 × 3200 bytes at 32 bytes per ms) plus one odd byte past the first
    // deleted segment. Resuming must discard this tail rather than append after it.
    QVERIFY(wav.resize(44 + full[keep].fend + 7 * 3200 + 1));
    const QString url = QUrl::fromLocalFile(m_long).toString();
    // convert_cur lies at three quarters of the total, ahead of what the stored segments cover.
    cp->setInfo2({{"convert", url}, {"convert_status", 0}, {"convert_cur", total * 3 / 4}});

    ProjectMainController* again = enterProject(cp->projectUrl());
    QVERIFY(again);
    QSignalSpy started(again, &ProjectMainController::started);
    QSignalSpy stopped(again, &ProjectMainController::stopped);
    again->convertContinue();
    // Right after convertContinue, convertSkip still reports the manifest's convert_cur.
    QCOMPARE(again->convertSkip(), total * 3 / 4);
    QVERIFY(started.wait(30000));
    QVERIFY(started.at(0).at(0).toBool());
    QVERIFY(stopped.wait(120000));
    QCOMPARE(manifest(again).value("convert_status").toInt(), 1);

    // Every second of the input once, as without the interruption.
    const QByteArray wavBytes = readAll(wavOf(again));
    QCOMPARE(wavBytes.size(), refWav.size());
    // The resumed audio must equal the uninterrupted reference byte for byte, so the extra tail
    // was cut back to the last kept segment.
    QVERIFY(wavBytes == refWav);
    const QList<VoskProSeg> after = again->database()->segs(-1);
    QVERIFY(after.size() > keep);
    for (int i = 0; i < keep; ++i)
        QCOMPARE(after[i].id, full[i].id);
    checkTimeline(after, wavBytes.size() - 44);
    // The part after the cut was transcribed again.
    QVERIFY2(allHtml(again).count("nine") >= refNines - 1, qPrintable(allHtml(again)));
}

void TestProjectMainController::cutOffAfterItsItem_data()
{
    QTest::addColumn<bool>("progressReported");
    // Killed between marking the file done and clearing "convert": done, not converted again.
    QTest::newRow("after the file was done") << true;
    // Killed before the new conversion's item was made: it starts from the beginning.
    QTest::newRow("before its item was made") << false;
}

void TestProjectMainController::cutOffAfterItsItem()
{
    QFETCH(bool, progressReported);
    ProjectMainController* cp = openProject(m_root, QStringLiteral("cutoff-%1").arg(progressReported));
    QVERIFY(cp);
    QVERIFY(convert(cp, m_speech));
    const QList<VoskProSeg> before = cp->database()->segs(-1);
    QVERIFY(!before.isEmpty());
    const qint64 wavSize = QFileInfo(wavOf(cp)).size();
    const qint64 total = manifest(cp).value("convert_total").toLongLong();
    // Leaves the manifest as a killed process would; progressReported chooses whether convert_cur
    // shows the whole file as read or nothing.
    cp->setInfo2({{"convert", QUrl::fromLocalFile(m_speech).toString()},
                  {"convert_status", 0},
                  {"convert_cur", progressReported ? total : 0}});

    ProjectMainController* again = enterProject(cp->projectUrl());
    QVERIFY(again);
    QSignalSpy started(again, &ProjectMainController::started);
    QSignalSpy stopped(again, &ProjectMainController::stopped);
    again->convertContinue();
    if (progressReported) {
        // With the whole file reported as read, no new run starts within a second and nothing
        // changes.
        QVERIFY(!started.wait(1000));
        QCOMPARE(QFileInfo(wavOf(again)).size(), wavSize);
        QCOMPARE(again->database()->segs(-1).size(), before.size());
    } else {
        QVERIFY(started.wait(30000));
        QVERIFY(started.at(0).at(0).toBool());
        QVERIFY(stopped.wait(120000));
        // The file is converted again and appended, with the header counted once. Example: a
        // wavSize of 96044 becomes 192044.
        QCOMPARE(QFileInfo(wavOf(again)).size(), 2 * wavSize - 44);
        const QList<VoskProSeg> after = again->database()->segs(-1);
        QVERIFY(after.size() > before.size());
        for (int i = 0; i < before.size(); ++i)
            QCOMPARE(after[i].id, before[i].id);
        // The new segments follow the old ones in time and belong to a new item.
        QVERIFY(after[before.size()].start >= before.last().end - 0.001f);
        QVERIFY(after[before.size()].item_id != before.last().item_id);
    }
    const QVariantMap m = manifest(again);
    QCOMPARE(m.value("convert_status").toInt(), 1);
    QCOMPARE(m.value("convert").toString(), QString());
}

void TestProjectMainController::fullDiskFailsTheConversion()
{
    QTemporaryDir tmp;
    // A 384 KiB tmpfs, on which m_long's conversion is expected to run out of space.
    TmpfsMount disk(tmp.filePath("disk"), 384 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + disk.error()));
    ProjectMainController* cp = openProject(disk.path(), "full");
    QVERIFY(cp);
    QVERIFY(convert(cp, m_long));
    QCOMPARE(cp->convertStatus(), -1);
    QVERIFY(cp->hasErr());
    QVERIFY(!cp->lastErr().isEmpty());
    QCOMPARE(cp->info("convert_err").toString(), cp->lastErr());
    QVERIFY(!cp->isConvertingFile());
    // Only whole samples were kept.
    QCOMPARE((QFileInfo(wavOf(cp)).size() - 44) % 2, 0);
    ProjectsMgr::instance()->existProject();
}

// Results the recogniser writes with a decimal comma cannot be read: the run fails with that
// error, the file is not marked converted, its conversion stays resumable, and the resumption
// converts all of it; the project's other segments stay.
void TestProjectMainController::unreadableResultsLeaveTheConversionResumable()
{
    ProjectMainController* cp = openProject(m_root, "unreadable");
    QVERIFY(cp);
    QVERIFY(convert(cp, m_hello));
    const QList<VoskProSeg> before = cp->database()->segs(-1);
    QVERIFY(!before.isEmpty());

    const QString url = QUrl::fromLocalFile(m_speech).toString();
    {
        // Only the conversion inside this block runs with decimal-comma numbers.
        CommaNumbers comma;
        // The failure message is joined with the locale directory macro at compile time.
        QVERIFY2(comma.active(), "no decimal-comma locale in " SONAVERT_LOCALE_DIR);
        QVERIFY(convert(cp, m_speech));
    }
    QVERIFY(cp->hasErr());
    QVERIFY2(cp->lastErr().startsWith("Failed to read a recognition result: "), qPrintable(cp->lastErr()));
    QVariantMap m = manifest(cp);
    QCOMPARE(m.value("convert_status").toInt(), 0);
    QCOMPARE(m.value("convert").toString(), url);
    QCOMPARE(m.value("convert_err").toString(), QString());
    qint64 item = 0;
    int status = -1;
    // The file's item still exists and is marked unfinished (status 0), so convertContinue can
    // pick it up.
    QVERIFY(cp->database()->latestItem(url, item, status));
    QVERIFY(item != 0);
    QCOMPARE(status, 0);
    QTest::qWait(300); // nothing of the file may still arrive or be cleared
    QList<VoskProSeg> segs = cp->database()->segs(-1);
    QCOMPARE(segs.size(), before.size());
    for (int i = 0; i < before.size(); ++i)
        QCOMPARE(segs[i].id, before[i].id);

    ProjectMainController* again = enterProject(cp->projectUrl());
    QVERIFY(again);
    QSignalSpy started(again, &ProjectMainController::started);
    QSignalSpy stopped(again, &ProjectMainController::stopped);
    again->convertContinue();
    QVERIFY(started.wait(30000));
    QVERIFY(started.at(0).at(0).toBool());
    QVERIFY(stopped.wait(120000));
    QVERIFY2(!again->hasErr(), qPrintable(again->lastErr()));
    m = manifest(again);
    QCOMPARE(m.value("convert_status").toInt(), 1);
    QCOMPARE(m.value("convert").toString(), QString());
    segs = again->database()->segs(-1);
    QVERIFY(segs.size() > before.size());
    for (int i = 0; i < before.size(); ++i)
        QCOMPARE(segs[i].id, before[i].id);
    QString resumed;
    for (int i = before.size(); i < segs.size(); ++i) {
        // Resumed segments reuse the unfinished item instead of making a new one.
        QCOMPARE(segs[i].item_id, item);
        resumed += segs[i].html;
    }
    for (const char* word : {"one", "two", "three", "hello", "world", "seven", "eight", "nine"})
        QVERIFY2(resumed.contains(QLatin1String(word)), qPrintable(resumed));
}

void TestProjectMainController::startDuringRunReplacesIt()
{
    ProjectMainController* cp = openProject(m_root, "replaced");
    QVERIFY(cp);
    QSignalSpy started(cp, &ProjectMainController::started);
    QSignalSpy stopped(cp, &ProjectMainController::stopped);
    QSignalSpy results(cp, &ProjectMainController::newResult);
    QSignalSpy cleared(cp, &ProjectMainController::afterClearConvertTmp);
    QSignalSpy paused(cp, &ProjectMainController::isPausedChanged);
    cp->setConvertFileUrl(QUrl::fromLocalFile(m_digits).toString());
    cp->startConvert();
    QVERIFY(started.wait(30000));
    QVERIFY(started.at(0).at(0).toBool());
    // A conversion has no capture device to pause.
    cp->togglePause();
    QCOMPARE(cp->isPaused(), 0);
    QCOMPARE(paused.count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(results.count() >= 1, 60000);
    const qint64 firstItem = results.last().at(1).value<VoskProSeg>().item_id;
    QVERIFY(firstItem > 0);

    // Starting a new file while one runs must end the old run right away: stopped is counted
    // before this function returns.
    cp->setConvertFileUrl(QUrl::fromLocalFile(m_hello).toString());
    cp->startConvert();
    QCOMPARE(stopped.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(started.count() == 2, 30000);
    QVERIFY2(started.at(1).at(0).toBool(), qPrintable(cp->lastErr()));
    QCOMPARE(cp->isRunning(), 1);
    QVERIFY(stopped.wait(60000));
    QCOMPARE(stopped.count(), 2);
    QVERIFY(!cp->hasErr());
    QCOMPARE(cp->convertProgress(), 100);
    QCOMPARE(manifest(cp).value("convert_status").toInt(), 1);

    // The first file's segments went with its item, also those that arrived after the new start.
    QVERIFY(cleared.count() >= 1);
    // The first file's item id is carried by the last clear notice.
    QCOMPARE(cleared.last().at(0).toLongLong(), firstItem);
    const QList<VoskProSeg> segs = cp->database()->segs(-1);
    QVERIFY(!segs.isEmpty());
    for (const VoskProSeg& s : segs) {
        QVERIFY(s.item_id != firstItem);
        QCOMPARE(s.item_id, segs.first().item_id);
    }
    const QString html = allHtml(cp);
    QVERIFY2(html.contains("hello") && html.contains("world"), qPrintable(html));
    for (const char* digit : {"one", "two", "three", "seven", "eight", "nine"})
        QVERIFY2(!html.contains(QLatin1String(digit)), qPrintable(html));
}

void TestProjectMainController::stopWhileModelsLoadStartsNothing()
{
    ProjectMainController* cp = openProject(m_root, "loading");
    QVERIFY(cp);
    QSignalSpy started(cp, &ProjectMainController::started);
    QSignalSpy stopped(cp, &ProjectMainController::stopped);
    cp->setConvertFileUrl(QUrl::fromLocalFile(m_speech).toString());
    cp->startConvert(); // a new controller loads its models on their thread
    // Right after startConvert the controller is still starting, so the stop below lands before
    // the models answer.
    QCOMPARE(cp->isStarting(), 1);
    cp->stop();
    QCOMPARE(cp->isStarting(), 0);
    QTest::qWait(500); // the models' late answer
    QCOMPARE(started.count(), 0);
    QCOMPARE(stopped.count(), 0);
    QCOMPARE(cp->isRunning(), 0);
    // A run that never started writes neither the manifest's "convert" key nor data.wav.
    QVERIFY(!manifest(cp).contains("convert"));
    QVERIFY(!QFileInfo::exists(cp->projectDir().filePath("data.wav")));
}

void TestProjectMainController::convertClearDropsTheUnfinishedFile()
{
    ProjectMainController* cp = openProject(m_root, "clear");
    QVERIFY(cp);
    QVERIFY(convert(cp, m_hello));
    const QList<VoskProSeg> kept = cp->database()->segs(-1);
    QVERIFY(!kept.isEmpty());

    // A conversion cut off with two segments stored.
    const QString url = QUrl::fromLocalFile(m_speech).toString();
    // Makes the item that an interrupted conversion of this URL would have left.
    const qint64 item = cp->database()->findOrNewItem(url);
    QVERIFY(item > 0);
    VoskProSeg seg;
    seg.start = 10;
    seg.end = 11;
    seg.html = " one";
    seg.device = 2;
    // Identical segments still give two rows, each with a positive id.
    QVERIFY(cp->database()->insertSeg(seg, "[]", item) > 0);
    QVERIFY(cp->database()->insertSeg(seg, "[]", item) > 0);
    // Leaves the manifest as an interrupted conversion of m_speech would.
    cp->setInfo2({{"convert", url}, {"convert_status", 0}, {"convert_cur", 4800}});

    QSignalSpy cleared(cp, &ProjectMainController::afterClearConvertTmp);
    cp->convertClear();
    QCOMPARE(cleared.count(), 1);
    // Exactly one clear notice is emitted, carrying the dropped item's id.
    QCOMPARE(cleared.at(0).at(0).toLongLong(), item);
    QVERIFY(!cp->isConvertingFile());
    // After the clear, the project counts as having no unfinished file.
    QCOMPARE(cp->convertStatus(), 1);
    const QVariantMap m = manifest(cp);
    QCOMPARE(m.value("convert").toString(), QString());
    QCOMPARE(m.value("convert_status").toInt(), 1);
    QCOMPARE(cp->database()->segs(item).size(), 0);
    // The finished file's segments stay; the next item for the file is a new one.
    QCOMPARE(cp->database()->segs(-1).size(), kept.size());
    // The cleared item is not reused for the same URL.
    QVERIFY(cp->database()->findOrNewItem(url) != item);
}

void TestProjectMainController::uninstalledLanguageFailsToStart_data()
{
    QTest::addColumn<QString>("lang");
    // Rows cover a language that is not installed, one that does not parse, an empty one and a
    // path-like one; each must fail the same way.
    QTest::newRow("not installed") << "de-s";
    QTest::newRow("does not parse") << "klingon";
    QTest::newRow("empty") << "";
    QTest::newRow("a path") << "../en-s";
}

void TestProjectMainController::uninstalledLanguageFailsToStart()
{
    QFETCH(QString, lang);
    // The project is made with an installed language and switched before starting, so the check
    // happens at start time.
    ProjectMainController* cp = openProject(m_root, "unknown", "en-s");
    QVERIFY(cp);
    cp->setProjectLang(lang);
    QSignalSpy started(cp, &ProjectMainController::started);
    // A recording start must fail on the model too, before any device is opened.
    cp->startRecord();
    QVERIFY(started.wait(30000));
    QCOMPARE(started.at(0).at(0).toBool(), false);
    QVERIFY(cp->hasErr());
    QCOMPARE(cp->lastErr(), QString("Failed to initialize vosk model."));
    QCOMPARE(cp->isStarting(), 0);
    QCOMPARE(cp->isRunning(), 0);
}

void TestProjectMainController::chineseModelStoresTraditionalWithoutSpaces_data()
{
    // Spoken from pinyin by espeak-ng's Mandarin voice; the model knows the simplified characters.
    QTest::addColumn<QString>("pinyin");
    // stored holds traditional characters, while the model outputs simplified ones.
    QTest::addColumn<QString>("stored");
    QTest::newRow("shuo hua men") << "shuo1 hua4 men2" << QString::fromUtf8("說話門");
    QTest::newRow("ma dong che shuo") << "ma3 dong1 che1 shuo1" << QString::fromUtf8("馬東車說");
}

void TestProjectMainController::chineseModelStoresTraditionalWithoutSpaces()
{
    QFETCH(QString, pinyin);
    QFETCH(QString, stored);
    // Installs the Chinese test model before each row uses it.
    QVERIFY(installTestModel("zh-s"));
    const QString speech = m_media.filePath(QString("zh-%1.wav").arg(QTest::currentDataTag()));
    QVERIFY(speak(speech, pinyin, "cmn-latn-pinyin", 160, 0.8));
    ProjectMainController* cp = openProject(m_root, "mandarin", "zh-s");
    QVERIFY(cp);
    QSignalSpy partials(cp, &ProjectMainController::partialResult);
    QVERIFY(convert(cp, speech));
    QVERIFY2(!cp->hasErr(), qPrintable(cp->lastErr()));
    // An exact match: traditional characters with no spaces between words.
    QCOMPARE(allHtml(cp), stored);
    // Partial results must not contain spaces either.
    for (const QList<QVariant>& p : qAsConst(partials))
        QVERIFY2(!p.at(1).toString().contains(' '), qPrintable(p.at(1).toString()));
}

void TestProjectMainController::missingFileFailsToStart()
{
    ProjectMainController* cp = openProject(m_root, "missing");
    QVERIFY(cp);
    QSignalSpy started(cp, &ProjectMainController::started);
    const QString path = m_media.filePath("gone.wav");
    cp->setConvertFileUrl(QUrl::fromLocalFile(path).toString());
    cp->startConvert();
    QVERIFY(started.wait(30000));
    QCOMPARE(started.at(0).at(0).toBool(), false);
    // The error names the full local path of the missing file.
    QCOMPARE(cp->lastErr(), QString("%1 not exists.").arg(path));
    QVERIFY(!manifest(cp).contains("convert"));
}

void TestProjectMainController::progressIsClampedAndStopIsIdempotent()
{
    ProjectMainController* cp = openProject(m_root, "progress");
    QVERIFY(cp);
    QSignalSpy stopped(cp, &ProjectMainController::stopped);
    QSignalSpy running(cp, &ProjectMainController::isRunningChanged);
    // Stopping an idle controller emits nothing.
    cp->stop();
    QCOMPARE(stopped.count(), 0);
    QCOMPARE(running.count(), 0);

    // Each row gives the current and total values passed in, and the progress expected from them.
    const struct
    {
        qlonglong cur, total;
        int expected;
    } rows[] = {{150, 600, 25}, {10, 0, 0}, {700, 600, 100}, {-5, 600, 0}, {5, -1, 0}};
    for (const auto& row : rows) {
        // The slot is invoked by name through the meta-object system rather than called directly.
        QMetaObject::invokeMethod(cp, "onFFMpegProgress", Q_ARG(qlonglong, row.cur), Q_ARG(qlonglong, row.total),
                                  Q_ARG(qlonglong, 1000));
        QCOMPARE(cp->convertProgress(), row.expected);
    }
    // The manifest keeps the last total reported, here the -1 of the final row.
    QCOMPARE(manifest(cp).value("convert_total").toLongLong(), -1);

    QSignalSpy speed(cp, &ProjectMainController::speedChanged);
    // Setting the speed the controller already has emits nothing; 1.5 differs and emits once.
    cp->setSpeed(1.0);
    QCOMPARE(speed.count(), 0);
    cp->setSpeed(1.5);
    QCOMPARE(speed.count(), 1);
    QSignalSpy name(cp, &ProjectMainController::projectNameChanged);
    // Renaming to the current name emits nothing.
    cp->setProjectName("progress");
    QCOMPARE(name.count(), 0);
}

void TestProjectMainController::projectNameIsOneNonBlankLine_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain") << "renamed"
                           << "renamed";
    QTest::newRow("line breaks become blanks") << "two\nlines\r\nhere"
                                               << "two lines here";
    // A Unicode line separator counts as a line break too.
    QTest::newRow("line separator") << QStringLiteral("a\u2028b") << "a b";
    // A refused name keeps the project's current name, "name".
    QTest::newRow("empty refused") << ""
                                   << "name";
    QTest::newRow("blanks refused") << " \t "
                                    << "name";
    QTest::newRow("only line breaks refused") << "\n\n"
                                              << "name";
}

void TestProjectMainController::projectNameIsOneNonBlankLine()
{
    QFETCH(QString, given);
    QFETCH(QString, stored);
    ProjectMainController* cp = openProject(m_root, "name");
    QVERIFY(cp);
    QSignalSpy changed(cp, &ProjectMainController::projectNameChanged);
    cp->setProjectName(given);
    QCOMPARE(cp->projectName(), stored);
    QCOMPARE(manifest(cp).value("name").toString(), stored);
    // A refused or mended name is announced too, so an editor showing the given text shows the stored one.
    QCOMPARE(changed.count(), 1);
}

void TestProjectMainController::playbackSetsAndClearsPlayIdx()
{
    ProjectMainController* cp = openProject(m_root, "play");
    QVERIFY(cp);
    QVERIFY(convert(cp, m_speech));
    // A fresh opening prepares playback of the audio now in "data.wav".
    cp = enterProject(cp->projectUrl());
    QVERIFY(cp);

    QSignalSpy ended(cp, &ProjectMainController::playEnded);
    // Plays request 3; playIdx shows it until its end arrives and is reset to -1 after.
    cp->play(3, 0, 16000);
    QCOMPARE(cp->playIdx(), 3);
    QVERIFY(ended.wait(5000));
    QCOMPARE(ended.at(0).at(0).toInt(), 3);
    QCOMPARE(cp->playIdx(), -1);

    // A newer request keeps its row when the older one's end arrives.
    ended.clear();
    // The end of request 4 arrives first and must not reset playIdx, which by then belongs to
    // request 5.
    cp->play(4, 0, 64000);
    cp->play(5, 0, 16000);
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= 1, 5000);
    QCOMPARE(ended.at(0).at(0).toInt(), 4);
    QCOMPARE(cp->playIdx(), 5);
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= 2, 5000);
    QCOMPARE(cp->playIdx(), -1);
}

QTEST_MAIN(TestProjectMainController)
#include "tst_projectmaincontroller.moc"
