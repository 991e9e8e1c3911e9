/*
 * Tests the plain-text export, running some checks against the HTML writer too. Whole batches are
 * compared byte for byte with golden files, and single writers started through runWriter are
 * checked for progress steps, empty input, a truly full disk and cancellation. initTestCase builds
 * three shared projects, and golden() replaces the @REPLYn@ markers in golden files with the known
 * project's reply times. Each writer run gets a fresh folder from outDir.
 */
#include "TmpfsMount.h"
#include "WriterFixture.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace fixture;

class TestExportTxt : public QObject
{
    Q_OBJECT
private:
    KnownProject m_known;
    QString m_steps; // three segments and one highlight
    QString m_empty;
    int m_run = 0;

    // Creates home/outN/name with a new N on each call.
    QString outDir(const QString& name)
    {
        const QString dir = QDir::home().absoluteFilePath(QStringLiteral("out%1/%2").arg(++m_run).arg(name));
        QDir().mkpath(dir);
        return dir;
    }

    QByteArray golden(const QString& name) const
    {
        // @REPLY1@ takes replyTimes[0], @REPLY2@ takes replyTimes[1], and so on.
        QByteArray g = readFile(QStringLiteral(SONAVERT_SOURCE_DIR "/tests/export/data/") + name);
        for (int i = 0; i < m_known.replyTimes.size(); ++i)
            g.replace(QStringLiteral("@REPLY%1@").arg(i + 1).toUtf8(), m_known.replyTimes[i].toUtf8());
        return g;
    }

private slots:
    void initTestCase();
    void goldenFiles_data();
    void goldenFiles();
    void progressSteps_data();
    void progressSteps();
    void emptyProject();
    void writeFailureFailsTheRow();
    void cancelledWriterEndsWithoutError();
};

void TestExportTxt::initTestCase()
{
    m_known = makeKnownProject(QStringLiteral("known"));
    QVERIFY(!m_known.url.isEmpty());
    // golden() fills markers from these times, and the test fixes their count at two.
    QCOMPARE(m_known.replyTimes.size(), 2);

    ProjectMainController* cp = newProject(QStringLiteral("steps"));
    QVERIFY(cp);
    // Segments at 1, 2 and 3 s for speaker 1, with the single highlight on the first one.
    const qint64 s = addSeg(cp->database().data(), " one", 1, 1);
    addSeg(cp->database().data(), " two", 2, 1);
    addSeg(cp->database().data(), " three", 3, 1);
    cp->database()->addCItem(s, "one", 1);
    // Unlike m_known.url, m_steps and m_empty hold plain directory paths, which runWriter takes.
    m_steps = cp->projectDir().absolutePath();
    ProjectsMgr::instance()->existProject();

    cp = newProject(QStringLiteral("empty"));
    QVERIFY(cp);
    m_empty = cp->projectDir().absolutePath();
    ProjectsMgr::instance()->existProject();
}

void TestExportTxt::goldenFiles_data()
{
    QTest::addColumn<bool>("time");
    QTest::addColumn<bool>("speaker");
    QTest::addColumn<bool>("hlcmmt");
    QTest::addColumn<QString>("transcript");
    QTest::newRow("text only") << false << false << false << "known-plain.txt";
    QTest::newRow("time") << true << false << false << "known-time.txt";
    QTest::newRow("speaker") << false << true << false << "known-speaker.txt";
    QTest::newRow("time, speaker, highlights") << true << true << true << "known-time-speaker.txt";
}

void TestExportTxt::goldenFiles()
{
    QFETCH(bool, time);
    QFETCH(bool, speaker);
    QFETCH(bool, hlcmmt);
    QFETCH(QString, transcript);
    ExportOptions o;
    o.time = time;
    o.speaker = speaker;
    o.hlcmmt = hlcmmt;
    auto m = startExport({m_known.url}, QDir::home().absoluteFilePath(QStringLiteral("golden%1").arg(++m_run)), o);
    QVERIFY(waitDone(m.get()));
    QCOMPARE(row(m.get(), 0).value("status").toInt(), 1);
    const QDir out(QUrl(m->exportDirUrl()).toLocalFile() + "/known");
    QCOMPARE(readFile(out.filePath("known.txt")), golden(transcript));
    QCOMPARE(QFileInfo(out.filePath("Highlights_and_Comments.txt")).exists(), hlcmmt);
    if (hlcmmt)
        QCOMPARE(readFile(out.filePath("Highlights_and_Comments.txt")), golden("known-highlights.txt"));
    // Text exports carry no pictures.
    QVERIFY(!out.exists("images"));
}

void TestExportTxt::progressSteps_data()
{
    QTest::addColumn<bool>("hlcmmt");
    QTest::addColumn<QList<int>>("steps");
    // Four items, three segments plus one highlight, give quarters of 25, 50, 75 and 100; three
    // segments alone give 33, 66, 100, with percentages rounded down (200 / 3 = 66).
    QTest::newRow("segments and the highlight") << true << QList<int>{25, 50, 75, 100};
    QTest::newRow("segments only") << false << QList<int>{33, 66, 100};
}

void TestExportTxt::progressSteps()
{
    QFETCH(bool, hlcmmt);
    QFETCH(QList<int>, steps);
    // The text and HTML writers must report identical steps.
    for (const QString type : {"Text Files(*.txt)", "HTML Files(*.html)"}) {
        ExportHandlingItemModel m;
        m.setExportType(type);
        m.setWithHLCMMT(hlcmmt);
        QList<int> got;
        int finished = 0;
        IExportHandling* w = runWriter(&m, outDir("steps"), m_steps, &got, &finished);
        QVERIFY(w);
        QVERIFY2(!w->hasErr, qPrintable(w->err));
        QCOMPARE(got, steps);
        QCOMPARE(finished, 1);
    }
}

void TestExportTxt::emptyProject()
{
    ExportHandlingItemModel m;
    m.setExportType("Text Files(*.txt)");
    m.setWithHLCMMT(true);
    QList<int> steps;
    const QString out = outDir("empty");
    IExportHandling* w = runWriter(&m, out, m_empty, &steps);
    QVERIFY(w && !w->hasErr);
    // No segments means no progress reports at all, yet both files must exist and be empty.
    QVERIFY(steps.isEmpty());
    QCOMPARE(QFileInfo(out + "/empty.txt").size(), 0);
    QVERIFY(QFileInfo(out + "/Highlights_and_Comments.txt").isFile());
    QCOMPARE(QFileInfo(out + "/Highlights_and_Comments.txt").size(), 0);
}

void TestExportTxt::writeFailureFailsTheRow()
{
    // A full disk for real: the row says why and keeps nothing, not even a temporary file.
    for (const QString type : {"Text Files(*.txt)", "HTML Files(*.html)"}) {
        // A 64 KiB tmpfs, filled by fill(), makes writes fail for lack of space; the test is
        // skipped where mounting is not allowed.
        TmpfsMount disk(outDir("disk"), 64 * 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable("cannot mount a tmpfs: " + disk.error()));
        const QString out = disk.path() + "/full";
        QVERIFY(QDir().mkpath(out));
        QVERIFY(disk.fill("filler") > 0);
        ExportHandlingItemModel m;
        m.setExportType(type);
        m.setWithHLCMMT(true);
        int finished = 0;
        IExportHandling* w = runWriter(&m, out, m_known.dir, nullptr, &finished);
        QVERIFY(w);
        QVERIFY(w->hasErr);
        // The error names the file between "Write " and " failed." and ends with the system's
        // message.
        QVERIFY2(w->err.startsWith("Write ") && w->err.endsWith(" failed. No space left on device"),
                 qPrintable(w->err));
        QCOMPARE(finished, 1);
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
}

void TestExportTxt::cancelledWriterEndsWithoutError()
{
    ExportHandlingItemModel m;
    m.setExportType("Text Files(*.txt)");
    m.setWithHLCMMT(true);
    // The model is cancelled before the writer starts; the writer must still finish once, without
    // error or progress.
    m.cancel();
    QList<int> steps;
    int finished = 0;
    const QString out = outDir("steps");
    IExportHandling* w = runWriter(&m, out, m_steps, &steps, &finished);
    QVERIFY(w && !w->hasErr);
    QCOMPARE(finished, 1);
    QVERIFY(steps.isEmpty());
    // A cut-short export keeps nothing: its folder goes with the cancelled batch.
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

QTEST_MAIN(TestExportTxt)
#include "tst_exporttxt.moc"
