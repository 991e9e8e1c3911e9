// Model loading on the real library: reuse while the folders stay, reload what changed,
// the failure texts, and the Chinese flag from README.

#include "speech/VoskApi.h"
#include "speech/VoskModelContext.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Test models built by the generator: a language model and a speaker model.
const QString kAsr = QStringLiteral(SONAVERT_TESTMODEL_DIR "/en-s");
const QString kSpk = QStringLiteral(SONAVERT_TESTMODEL_DIR "/spkm");

// Copies each regular file under from to the same relative path under to, creating folders on the
// way. It stops with false at the first failure, and QFile::copy does not overwrite, so the
// destination must not already hold these files.
bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + src.mid(from.size());
        if (!QDir().mkpath(QFileInfo(dst).path()) || !QFile::copy(src, dst))
            return false;
    }
    return true;
}

// True only when the whole content was written. A failed mkpath shows up as a failed open.
bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}
} // namespace

class TestVoskModelContext : public QObject
{
    Q_OBJECT
    QTemporaryDir tmp;

    // beginInit and wait for its answer; returns the (ok, text) pair.
    static QPair<bool, QString> load(VoskModelContext& ctx, const QString& mp, const QString& spkmp)
    {
        // The spy exists before beginInit because the answer may come inside the call; the isEmpty
        // check covers that case before waiting up to 60 s.
        QSignalSpy done(&ctx, &VoskModelContext::initEnd);
        ctx.beginInit(mp, spkmp);
        if (done.isEmpty() && !done.wait(60000))
            return {false, QStringLiteral("timeout")};
        // Waits for the loading thread to finish, so the next beginInit does not start while the
        // thread is still running.
        ctx.wait();
        // initEnd carries (ok, text); the first emission is the answer.
        return {done.first().at(0).toBool(), done.first().at(1).toString()};
    }

private slots:
    void initTestCase()
    {
        // A negative level turns off the library's logging.
        vosk_set_log_level(-1);
        QVERIFY(tmp.isValid());
    }

    void sameFoldersAnswerAtOnce()
    {
        VoskModelContext ctx;
        // Success comes with an empty text.
        QCOMPARE(load(ctx, kAsr, kSpk), qMakePair(true, QString()));
        QVERIFY(ctx.model());
        QVERIFY(ctx.spkModel());
        VoskModel* model = ctx.model();
        VoskSpkModel* spk = ctx.spkModel();

        // Counting QThread::started shows whether a loading thread ran.
        QSignalSpy started(&ctx, &QThread::started);
        QSignalSpy done(&ctx, &VoskModelContext::initEnd);
        ctx.beginInit(kAsr, kSpk);
        // Answered inside the call, on this thread, with no thread started.
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.first().at(0).toBool(), true);
        QCOMPARE(done.first().at(1).toString(), QString());
        QVERIFY(!ctx.isRunning());
        QCOMPARE(started.count(), 0);
        QCOMPARE(ctx.model(), model);
        QCOMPARE(ctx.spkModel(), spk);
    }

    // A queued connection, as the controller makes, gets the immediate answer too.
    void immediateAnswerArrivesQueued()
    {
        VoskModelContext ctx;
        QCOMPARE(load(ctx, kAsr, kSpk).first, true);
        int answers = 0;
        QObject receiver;
        // A failed answer adds 100, so anything other than one successful answer shows up in the
        // count.
        connect(
            &ctx, &VoskModelContext::initEnd, &receiver, [&](bool ok) { answers += ok ? 1 : 100; },
            Qt::QueuedConnection);
        ctx.beginInit(kAsr, kSpk);
        // The answer was emitted during beginInit, but the queued delivery has not run yet;
        // QTRY_COMPARE spins the event loop until it does.
        QCOMPARE(answers, 0);
        QTRY_COMPARE(answers, 1);
    }

    void changedLanguageFolderReloadsOnlyIt()
    {
        const QString copy = tmp.filePath("en-s-copy");
        // The copy has the same contents under another path, so only the path decides the reload.
        QVERIFY(copyTree(kAsr, copy));
        VoskModelContext ctx;
        QCOMPARE(load(ctx, kAsr, kSpk).first, true);
        VoskSpkModel* spk = ctx.spkModel();

        QSignalSpy started(&ctx, &QThread::started);
        QCOMPARE(load(ctx, copy, kSpk), qMakePair(true, QString()));
        // One thread start: the language model was loaded again from the new folder.
        QCOMPARE(started.count(), 1);
        QVERIFY(ctx.model());
        QCOMPARE(ctx.spkModel(), spk); // not freed and loaded again
        QCOMPARE(ctx.modelPath(), copy);
    }

    // Folder names differ in letter case only: another folder on this file system.
    void letterCaseNamesAnotherFolder()
    {
        const QString lower = tmp.filePath("case/model");
        QVERIFY(copyTree(kAsr, lower));
        VoskModelContext ctx;
        QCOMPARE(load(ctx, lower, kSpk).first, true);
        const QString upper = tmp.filePath("case/MODEL");
        // On a case-sensitive file system the upper-case folder does not exist, so loading fails.
        // The old language model is dropped and the speaker model stays.
        QCOMPARE(load(ctx, upper, kSpk), qMakePair(false, QString("Failed to initialize vosk model.")));
        QVERIFY(!ctx.model());
        QVERIFY(ctx.spkModel());
    }

    // modelLoaded says whether the language model loads in that row, which happens when only the
    // speaker folder is bad. Each damaged model is a small file written over a copy or in an empty
    // folder.
    void failures_data()
    {
        QTest::addColumn<QString>("mp");
        QTest::addColumn<QString>("spkmp");
        QTest::addColumn<QString>("err");
        QTest::addColumn<bool>("modelLoaded");
        const QString empty = tmp.filePath("empty");
        QDir().mkpath(empty);
        const QString badSpk = tmp.filePath("badspk");
        writeFile(badSpk + "/final.ext.raw", "<Nnet3> \nnot a network\n");
        writeFile(badSpk + "/mfcc.conf", "--num-ceps=20\n");
        const QString badAsr = tmp.filePath("badasr");
        QVERIFY(copyTree(kAsr, badAsr));
        writeFile(badAsr + "/am/final.mdl", "<TransitionModel> <Topology> broken");
        QTest::newRow("empty language folder") << empty << kSpk << "Failed to initialize vosk model." << false;
        QTest::newRow("missing language folder")
            << tmp.filePath("nowhere") << kSpk << "Failed to initialize vosk model." << false;
        QTest::newRow("damaged acoustic model") << badAsr << kSpk << "Failed to initialize vosk model." << false;
        QTest::newRow("empty speaker folder") << kAsr << empty << "Failed to initialize vosk spk-model." << true;
        QTest::newRow("damaged speaker model") << kAsr << badSpk << "Failed to initialize vosk spk-model." << true;
    }
    void failures()
    {
        QFETCH(QString, mp);
        QFETCH(QString, spkmp);
        QFETCH(QString, err);
        QFETCH(bool, modelLoaded);
        VoskModelContext ctx;
        QCOMPARE(load(ctx, mp, spkmp), qMakePair(false, err));
        QCOMPARE(ctx.model() != nullptr, modelLoaded);
        // Every row ends with no speaker model, including rows where only the language folder is
        // bad.
        QVERIFY(!ctx.spkModel());

        // The next attempt loads only what is missing.
        VoskModel* kept = ctx.model();
        QCOMPARE(load(ctx, kAsr, kSpk), qMakePair(true, QString()));
        // Where the language model had loaded, the retry keeps the same object and loads only the
        // speaker model.
        if (modelLoaded)
            QCOMPARE(ctx.model(), kept);
        QVERIFY(ctx.spkModel());
    }

    // An empty path fails, keeps the previous model and path, and leaves the Chinese flag false
    // even though the working folder's README says Chinese, so nothing is read from it.
    void noFolderTouchesNothing()
    {
        // What "" would read: the working directory's README.
        const QString cwd = tmp.filePath("cwd");
        QVERIFY(writeFile(cwd + "/README", "Chinese model\n"));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(cwd));
        VoskModelContext ctx;
        QCOMPARE(load(ctx, kAsr, kSpk), qMakePair(true, QString()));
        VoskModel* kept = ctx.model();
        QCOMPARE(load(ctx, QString(), kSpk), qMakePair(false, QString("Failed to initialize vosk model.")));
        // The working folder is restored before the checks, because a failing QCOMPARE returns at
        // once and would leave the process in the temporary folder.
        QDir::setCurrent(before);
        QCOMPARE(ctx.model(), kept);
        QCOMPARE(ctx.modelPath(), kAsr);
        QVERIFY(!ctx.isChinese());
    }

    void chineseFromReadme_data()
    {
        // QByteArray("") is empty but not null, so the "empty README" row writes an empty file,
        // while the "no README" row writes none.
        QTest::addColumn<QByteArray>("readme"); // null: no README
        QTest::addColumn<bool>("chinese");
        // Only the README's first line counts; the match ignores letter case and may sit anywhere
        // in that line.
        QTest::newRow("lower case") << QByteArray("chinese model\n") << true;
        QTest::newRow("capitals mid line") << QByteArray("Small CHINESE (Mandarin) model") << true;
        QTest::newRow("mixed, utf-8") << QByteArray("Modèle ChInEsE – petit\nmore\n") << true;
        QTest::newRow("english") << QByteArray("English model\n") << false;
        QTest::newRow("only a later line") << QByteArray("small model\nchinese\n") << false;
        QTest::newRow("empty README") << QByteArray("") << false;
        QTest::newRow("no README") << QByteArray() << false;
    }
    void chineseFromReadme()
    {
        QFETCH(QByteArray, readme);
        QFETCH(bool, chinese);
        // A folder per data tag, so rows do not share a README.
        const QString dir = tmp.filePath(QString("readme-%1").arg(QTest::currentDataTag()));
        QDir().mkpath(dir);
        if (!readme.isNull())
            QVERIFY(writeFile(dir + "/README", readme));
        // A Chinese folder first: its description must not stick to the next folder.
        const QString zh = tmp.filePath("zh");
        QVERIFY(writeFile(zh + "/README", "Chinese test model\n"));
        VoskModelContext ctx;
        // Load results are not checked: these folders hold only a README, and only the Chinese
        // flag is tested.
        load(ctx, zh, kSpk);
        QVERIFY(ctx.isChinese());
        load(ctx, dir, kSpk);
        QCOMPARE(ctx.isChinese(), chinese);
    }
};

QTEST_GUILESS_MAIN(TestVoskModelContext)
#include "tst_voskmodelcontext.moc"
