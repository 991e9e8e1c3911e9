#include "ControllerFixture.h"

#include "projects/ConvertFilesHandlingItemModel.h"
#include "projects/VoskProDb.h"

#include <QtTest>

using namespace fixture;

class TestConvertFilesHandlingItemModel : public QObject
{
    Q_OBJECT
private:
    // Holds the generated audio for every test; QTemporaryDir removes it when the test object is
    // destroyed.
    QTemporaryDir m_media;
    QString m_a, m_b, m_c, m_long, m_broken;
    // Incremented by newRoot, so roots are batch1, batch2 and so on, and no two tests share a
    // root.
    int m_batch = 0;

    static QString url(const QString& path) { return QUrl::fromLocalFile(path).toString(); }

    // Every batch gets a root of its own, so its projects are easy to find.
    QString newRoot()
    {
        const QString root = QDir::home().absoluteFilePath(QStringLiteral("batch%1").arg(++m_batch));
        QDir().mkpath(root);
        return root;
    }

    // The language "en-s" set here is the value that the manifests of finished projects are
    // checked against.
    static void setUp(ConvertFilesHandlingItemModel& m, const QStringList& files, const QString& root)
    {
        QVariantList urls;
        for (const QString& f : files)
            urls << url(f);
        m.setFileUrls(urls);
        m.setRootUrl(url(root));
        m.setLang("en-s");
        m.setSpeechRate(0.5);
        m.setShowSpeaker(true);
    }

    static QVariantMap row(const ConvertFilesHandlingItemModel& m, int r)
    {
        // Returns the row's DataRole as a map; the tests read its name, status, progress and err
        // keys.
        return m.data(m.index(r, 0), BatchHandlingItemModel::DataRole).toMap();
    }

    static int liveControllers(const QObject& m)
    {
        // Counts only direct children of the model, which are the controllers the model holds for
        // its rows.
        return m.findChildren<ProjectMainController*>(QString(), Qt::FindDirectChildrenOnly).size();
    }

    static QVariantMap manifestOf(const QString& dir)
    {
        return ProjectsMgr::projectInfoFromManifest(QDir(dir).filePath("manifest"));
    }

    // The transcript of a finished project, read through a controller of its own.
    static QString transcript(const QString& dir)
    {
        // A separate controller opens the finished project. If init fails, the marker text makes
        // any comparison show the error.
        ProjectMainController cp;
        cp.setProjectPath(dir);
        QString err;
        if (!cp.init(err))
            return QStringLiteral("<init failed: %1>").arg(err);
        QString text;
        for (const VoskProSeg& s : cp.database()->segs(-1))
            text += s.html;
        // Closes the database before returning, so the project is not left open while the test
        // goes on.
        cp.database()->close();
        return text;
    }

private slots:
    void initTestCase();
    void properties();
    void emptyListEndsAtOnce();
    void convertsEveryFileIntoItsProject();
    void failedRowsDoNotStopTheBatch();
    void controllerFallingIdleEndsItsRow();
    void cancelMidBatch();
    void destroyedMidBatch();
};

void TestConvertFilesHandlingItemModel::initTestCase()
{
    QVERIFY(m_media.isValid());
    QVERIFY(installTestModel());
    m_a = m_media.filePath("a.wav");
    m_b = m_media.filePath("b.wav");
    m_c = m_media.filePath("c.wav");
    QVERIFY(speak(m_a, "one two three", "en", 160, 0.8));
    QVERIFY(speak(m_b, "hello world", "en", 160, 0.8));
    QVERIFY(speak(m_c, "seven eight nine", "en", 160, 0.8));
    QStringList parts;
    // The long file repeats the three clips 30 times (90 parts), so its conversion runs long
    // enough to be cancelled or destroyed partway through.
    for (int i = 0; i < 30; ++i)
        parts << m_a << m_b << m_c;
    m_long = m_media.filePath("long.wav");
    QVERIFY(concat(parts, m_long));
    m_broken = m_media.filePath("broken.mp3");
    QFile f(m_broken);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 4096 bytes of one repeated value with an mp3 name, which cannot be decoded and so makes its
    // row fail.
    f.write(QByteArray(4096, '\x5a'));
}

void TestConvertFilesHandlingItemModel::properties()
{
    ConvertFilesHandlingItemModel m;
    QSignalSpy rate(&m, &ConvertFilesHandlingItemModel::speechRateChanged);
    QSignalSpy files(&m, &ConvertFilesHandlingItemModel::fileUrlsChanged);
    QSignalSpy lang(&m, &ConvertFilesHandlingItemModel::langChanged);
    m.setSpeechRate(0.3);
    // A rate that differs by 1e-15 counts as unchanged, so the setter compares with a tolerance
    // and emits only one change.
    m.setSpeechRate(0.3 + 1e-15);
    QCOMPARE(rate.count(), 1);
    m.setFileUrls({"file:///x.wav", "file:///y.wav"});
    // An equal list emits nothing; only a list with different content emits fileUrlsChanged again.
    m.setFileUrls({"file:///x.wav", "file:///y.wav"});
    QCOMPARE(files.count(), 1);
    m.setFileUrls({"file:///x.wav", "file:///z.wav"});
    QCOMPARE(files.count(), 2);
    m.setLang("en-s");
    m.setLang("en-s");
    QCOMPARE(lang.count(), 1);
}

void TestConvertFilesHandlingItemModel::emptyListEndsAtOnce()
{
    ConvertFilesHandlingItemModel m;
    setUp(m, {}, newRoot());
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    // With no files, init ends the batch at once: zero totals, totalFinished set and no rows
    // inserted.
    m.init();
    QCOMPARE(m.total(), 0);
    QCOMPARE(m.finished(), 0);
    QVERIFY(m.totalFinished());
    QCOMPARE(inserted.count(), 0);
    m.cancel(); // after the end: nothing to stop
}

void TestConvertFilesHandlingItemModel::convertsEveryFileIntoItsProject()
{
    const QString root = newRoot();
    ConvertFilesHandlingItemModel m;
    setUp(m, {m_a, m_b, m_c}, root);
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);

    // Each time a file starts, the rows before it have let go of their controllers.
    QList<QPair<int, int>> held; // (finished, controllers alive)
    connect(&m, &BatchHandlingItemModel::finishedChanged, this,
            [&] { held << qMakePair(m.finished(), liveControllers(m)); });
    m.init();
    QCOMPARE(inserted.count(), 1);
    // All three rows arrive in one rowsInserted call, whose last-row argument is 2.
    QCOMPARE(inserted.at(0).at(2).toInt(), 2);
    QCOMPARE(m.total(), 3);
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(row(m, 0).value("name").toString(), QString("File: a.wav"));
    QCOMPARE(row(m, 2).value("status").toInt(), 0);
    // Made up front, each marked for resumption before its turn.
    const QString projC = QDir(root).filePath("Convert-c.wav");
    QCOMPARE(manifestOf(projC).value("convert").toString(), url(m_c));
    QCOMPARE(manifestOf(projC).value("convert_status").toInt(), 0);

    // A three-minute limit allows for the speech recognition of three files.
    QTRY_VERIFY_WITH_TIMEOUT(m.totalFinished(), 180000);
    QCOMPARE(m.finished(), 3);
    // At each finishedChanged the live controllers number 3 minus finished. A finished row has
    // dropped its controller by the time it is counted, and a controller still exists for each row
    // yet to finish.
    QCOMPARE(held, (QList<QPair<int, int>>{{1, 2}, {2, 1}, {3, 0}}));
    QCOMPARE(liveControllers(m), 0);

    const struct
    {
        QString file, name;
        QStringList words;
    } expected[] = {{m_a, "a.wav", {"one", "two", "three"}},
                    {m_b, "b.wav", {"hello", "world"}},
                    {m_c, "c.wav", {"seven", "eight", "nine"}}};
    for (int r = 0; r < 3; ++r) {
        const QVariantMap d = row(m, r);
        QCOMPARE(d.value("status").toInt(), 1);
        QCOMPARE(d.value("progress").toInt(), 100);
        QCOMPARE(d.value("err").toString(), QString());
        const QString dir = QDir(root).filePath("Convert-" + expected[r].name);
        const QVariantMap man = manifestOf(dir);
        QCOMPARE(man.value("name").toString(), "Convert-" + expected[r].name);
        // A finished project has its convert URL cleared and convert_status set to 1, so opening
        // it later does not convert again.
        QCOMPARE(man.value("convert").toString(), QString());
        QCOMPARE(man.value("convert_status").toInt(), 1);
        QCOMPARE(man.value("lang").toString(), QString("en-s"));
        const QString text = transcript(dir);
        for (const QString& w : expected[r].words)
            QVERIFY2(text.contains(w), qPrintable(text));
    }
    // Exactly three folders means no extra or duplicate projects were made in the root.
    QCOMPARE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);
}

void TestConvertFilesHandlingItemModel::failedRowsDoNotStopTheBatch()
{
    const QString root = newRoot();
    // "Convert-" makes this name longer than a folder name may be: the folder's name is shortened.
    const QString longName = m_media.filePath(QString(246, QLatin1Char('n')) + ".wav");
    QVERIFY(QFile::copy(m_b, longName));
    const QString missing = m_media.filePath("gone.wav");

    ConvertFilesHandlingItemModel m;
    setUp(m, {m_a, m_broken, longName, missing, m_c}, root);
    m.init();
    QTRY_VERIFY_WITH_TIMEOUT(m.totalFinished(), 180000);
    QCOMPARE(m.finished(), 5);

    QCOMPARE(row(m, 0).value("status").toInt(), 1);
    QCOMPARE(row(m, 1).value("status").toInt(), -1);
    const QString decodeErr = row(m, 1).value("err").toString();
    QVERIFY(!decodeErr.isEmpty());
    // The failure is written to the manifest too, with the same error text as the row.
    const QVariantMap broken = manifestOf(QDir(root).filePath("Convert-broken.mp3"));
    QCOMPARE(broken.value("convert_status").toInt(), -1);
    QCOMPARE(broken.value("convert_err").toString(), decodeErr);
    QCOMPARE(row(m, 2).value("status").toInt(), 1);
    const QStringList longOnes = QDir(root).entryList({"Convert-nnn*"}, QDir::Dirs);
    QCOMPARE(longOnes.size(), 1);
    QVERIFY(longOnes.first().toUtf8().size() <= 255);
    QCOMPARE(row(m, 3).value("status").toInt(), -1);
    // A missing file fails with "<path> not exists.", yet a folder is still made for it, as the
    // count of 5 shows.
    QCOMPARE(row(m, 3).value("err").toString(), QString("%1 not exists.").arg(missing));
    QCOMPARE(row(m, 4).value("status").toInt(), 1);
    QVERIFY(transcript(QDir(root).filePath("Convert-c.wav")).contains("eight"));
    QCOMPARE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 5);
}

void TestConvertFilesHandlingItemModel::controllerFallingIdleEndsItsRow()
{
    // A controller stopped while its models load reports neither start nor stop.
    ConvertFilesHandlingItemModel m;
    setUp(m, {m_a, m_c}, newRoot());
    m.init();
    ProjectMainController* first = nullptr;
    // Looks for the controller that is still starting, which the test expects to be the one for
    // the first file.
    for (ProjectMainController* c : m.findChildren<ProjectMainController*>())
        if (c->isStarting())
            first = c;
    QVERIFY(first);
    QSignalSpy started(first, &ProjectMainController::started);
    QSignalSpy stopped(first, &ProjectMainController::stopped);
    // Stopping it while it loads must still end row 0 as failed, with an error, even though
    // neither started nor stopped is emitted; the next row then converts normally.
    first->stop();
    QTRY_VERIFY_WITH_TIMEOUT(m.totalFinished(), 120000);
    QCOMPARE(started.count(), 0);
    QCOMPARE(stopped.count(), 0);
    QCOMPARE(row(m, 0).value("status").toInt(), -1);
    QVERIFY(!row(m, 0).value("err").toString().isEmpty());
    QCOMPARE(row(m, 1).value("status").toInt(), 1);
}

void TestConvertFilesHandlingItemModel::cancelMidBatch()
{
    const QString root = newRoot();
    // Allocated on the heap so that it can be deleted at a chosen point after the checks.
    auto* m = new ConvertFilesHandlingItemModel;
    setUp(*m, {m_a, m_long, m_b}, root);
    m->init();
    // Waits until the long file, row 1, is at least 10% done, while row 0 has already finished.
    QTRY_VERIFY_WITH_TIMEOUT(row(*m, 1).value("progress").toInt() >= 10, 120000);
    QCOMPARE(m->finished(), 1);
    QCOMPARE(row(*m, 0).value("status").toInt(), 1);

    QSignalSpy canceled(m, &BatchHandlingItemModel::canceled);
    QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
    m->cancel();
    // Synchronous: the conversion has ended when cancel returns, short of the file's end.
    QCOMPARE(canceled.count(), 1);
    const QString longDir = QDir(root).filePath("Convert-long.wav");
    // The audio is counted at 32000 bytes per second, and the 44-byte WAV header is removed from
    // the file size. For example, 60 s gives 1,920,000 bytes, so less than 1,728,000 must have
    // been written.
    const qint64 fullPcm = qint64(durationSecs(m_long) * 32000);
    const qint64 wav = QFileInfo(QDir(longDir).filePath("data.wav")).size() - 44;
    QVERIFY2(wav < fullPcm * 9 / 10, qPrintable(QString("%1 of %2").arg(wav).arg(fullPcm)));
    const qint64 wavAtCancel = QFileInfo(QDir(longDir).filePath("data.wav")).size();

    m->cancel(); // twice is harmless
    const int changesAtCancel = changed.count();
    QTest::qWait(1500);
    // For 1.5 s after the cancel, no row changes and data.wav does not grow, so nothing is still
    // running in the background.
    QCOMPARE(changed.count(), changesAtCancel);
    QCOMPARE(QFileInfo(QDir(longDir).filePath("data.wav")).size(), wavAtCancel);
    QCOMPARE(liveControllers(*m), 0);
    // A cancelled batch is not finished: only row 0 counts, and rows 1 and 2 stay at status 0.
    QVERIFY(!m->totalFinished());
    QCOMPARE(m->finished(), 1);
    QCOMPARE(row(*m, 1).value("status").toInt(), 0);
    QCOMPARE(row(*m, 2).value("status").toInt(), 0);

    // The half-converted file keeps nothing; the untouched one will resume when opened.
    const QVariantMap half = manifestOf(longDir);
    QCOMPARE(half.value("convert").toString(), QString());
    QCOMPARE(half.value("convert_status").toInt(), 0);
    QCOMPARE(transcript(longDir), QString());
    const QString untouched = QDir(root).filePath("Convert-b.wav");
    QCOMPARE(manifestOf(untouched).value("convert").toString(), url(m_b));
    QCOMPARE(manifestOf(untouched).value("convert_status").toInt(), 0);
    QVERIFY(!QFileInfo::exists(QDir(untouched).filePath("data")));
    delete m;
}

void TestConvertFilesHandlingItemModel::destroyedMidBatch()
{
    const QString root = newRoot();
    auto* m = new ConvertFilesHandlingItemModel;
    setUp(*m, {m_long, m_a}, root);
    m->init();
    // Deletes the model while row 0 is at least 5% through the long file.
    QTRY_VERIFY_WITH_TIMEOUT(row(*m, 0).value("progress").toInt() >= 5, 120000);
    delete m;
    // Whatever the threads had posted finds nobody to change.
    QTest::qWait(1000);
    // Deleting mid-conversion leaves the manifest as cancelling does: convert cleared and status
    // 0.
    const QVariantMap man = manifestOf(QDir(root).filePath("Convert-long.wav"));
    QCOMPARE(man.value("convert").toString(), QString());
    QCOMPARE(man.value("convert_status").toInt(), 0);
}

QTEST_MAIN(TestConvertFilesHandlingItemModel)
#include "tst_convertfileshandlingitemmodel.moc"
