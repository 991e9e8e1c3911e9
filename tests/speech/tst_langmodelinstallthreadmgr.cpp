#include "HttpsTestServer.h"

#include "foundation/ziputil.h"
#include "speech/LangDb.h"
#include "speech/LangModelInstallThread.h"
#include "speech/LangModelInstallThreadMgr.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <atomic>
#include <memory>
#include <sys/stat.h>
#include <thread>

// Installs against a local HTTPS server standing in for the model service. Each test uses
// language ids of its own: the process-wide language list keeps what earlier tests recorded.
class TestLangModelInstall : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir tmp;
    HttpsTestServer server;
    int serial = 0;

    QString newFolder(const QString& name) { return tmp.filePath(QString("%1-%2").arg(name).arg(++serial)); }

    static bool writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

    // An archive of a model folder "language-model-<lang>"; with fileFirst a loose file comes first.
    QString makeArchive(const QString& lang, bool fileFirst = false)
    {
        const QString src = newFolder("src");
        const QString model = QDir(src).filePath("language-model-" + lang);
        writeFile(model + "/am/final.mdl", QByteArray(20000, 'm'));
        writeFile(model + "/conf/model.conf", "--sample-frequency=16000\n");
        QStringList top{model};
        if (fileFirst) {
            writeFile(src + "/readme.txt", "read me");
            top.prepend(src + "/readme.txt");
        }
        const QString zip = newFolder("archive") + ".zip";
        ziputil::zipFilesThrow(top, zip);
        return zip;
    }

    // A zip of a model's files only, without entries for its folders.
    QString makeFlatZip(const QString& lang)
    {
        const QString zip = newFolder("flat") + ".zip";
        const QString script = "import sys, zipfile\n"
                               "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                               "    z.writestr(sys.argv[2] + '/am/final.mdl', b'm' * 20000)\n"
                               "    z.writestr(sys.argv[2] + '/conf/model.conf', '--sample-frequency=16000\\n')\n";
        QProcess::execute("python3", {"-c", script, zip, "language-model-" + lang});
        return zip;
    }

    static QString md5Of(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex());
    }

    static QString folderUrl(const QString& path) { return QUrl::fromLocalFile(path).toString(); }

    static QString storedPath(const QString& lang)
    {
        // Nothing is in the bundle or the default folder, so modelPath is the recorded folder.
        return LangDb::instance()->modelPath(lang);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        QVERIFY2(server.start(), qPrintable(server.error()));
        LangDb::setBundleModelsDir(tmp.filePath("bundle"));
        LangDb::setWebsite(server.baseUrl());
        QVERIFY(LangDb::instance()->isOpen());
    }

    void unzipProgress_data()
    {
        QTest::addColumn<qlonglong>("cur");
        QTest::addColumn<qlonglong>("total");
        QTest::addColumn<int>("percent");
        QTest::newRow("quarter") << 50LL << 200LL << 25;
        QTest::newRow("large archive") << 3000000000LL << 6000000000LL << 50;
        QTest::newRow("past the end") << 300LL << 200LL << 100;
        QTest::newRow("empty archive") << 5LL << 0LL << 0;
        QTest::newRow("negative") << -5LL << 10LL << 0;
    }

    void unzipProgress()
    {
        QFETCH(qlonglong, cur);
        QFETCH(qlonglong, total);
        QFETCH(int, percent);
        LangModelInstallThread t("en-s", folderUrl(tmp.path()));
        QSignalSpy spy(&t, &DownloadFileThread::progressUpdate);
        t.unzipProgressUpdate(cur, total, "final.mdl");
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), percent);
        // No catalogue is installed here: the key itself shows.
        QCOMPARE(spy.at(0).at(1).toString(), QString("UNCOMPRESSING..."));
    }

    void installs_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("mode");
        QTest::newRow("downloaded into a folder") << "en-s"
                                                  << "download";
        QTest::newRow("zip already in the folder") << "it-h"
                                                   << "zip-in-folder";
        QTest::newRow("archive file chosen directly") << "nl-s"
                                                      << "archive-url";
    }

    void installs()
    {
        QFETCH(QString, lang);
        QFETCH(QString, mode);
        const QString archive = makeArchive(lang);
        QString folder = newFolder("target");
        QString url = folderUrl(folder);
        QString kept;
        if (mode == "download") {
            server.setRoute("/vdata.php?fn=" + lang,
                            HttpsTestServer::Route::file(archive).header("X-MD5SUM", md5Of(archive)));
        } else if (mode == "zip-in-folder") {
            // No route: a download would fail with a 404.
            kept = QDir(folder).filePath(lang + ".zip");
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::copy(archive, kept));
        } else {
            kept = archive;
            folder = QFileInfo(archive).absolutePath();
            url = QUrl::fromLocalFile(archive).toString();
        }
        QVERIFY(!LangDb::instance()->isInstalled(lang));

        LangModelInstallThreadMgr mgr;
        QSignalSpy finished(&mgr, &LangModelInstallThreadMgr::finished);
        QSignalSpy progress(&mgr, &LangModelInstallThreadMgr::progressUpdate);
        mgr.beginInstall(lang, url);
        QVERIFY(mgr.isRunning(lang));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);

        QCOMPARE(finished.at(0).at(0).toString(), lang);
        QCOMPARE(finished.at(0).at(2).toString(), QString());
        QCOMPARE(finished.at(0).at(1).toBool(), true);
        QVERIFY(!mgr.isRunning(lang));
        QCOMPARE(mgr.lastErr(lang), QString());

        const QString model = QDir(folder).filePath("language-model-" + lang);
        QCOMPARE(storedPath(lang), model);
        QVERIFY(LangDb::instance()->isInstalled(lang));
        QVERIFY(QFileInfo(model + "/am/final.mdl").isFile());
        QVERIFY(QFileInfo(model + "/conf/model.conf").isFile());
        QCOMPARE(QDir(folder).entryList({".unpacking*"}, QDir::AllEntries | QDir::Hidden), QStringList());
        if (mode == "download") {
            QVERIFY(!QFileInfo::exists(QDir(folder).filePath(lang)));
            QVERIFY(!QFileInfo::exists(QDir(folder).filePath(lang + ".downloading")));
            QVERIFY(progress.count() >= 1);
        } else {
            QVERIFY(QFileInfo(kept).isFile());
        }
        for (const QList<QVariant>& p : qAsConst(progress)) {
            QCOMPARE(p.at(0).toString(), lang);
            QVERIFY(p.at(1).toInt() >= 0 && p.at(1).toInt() <= 100);
        }
    }

    void failures_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("served"); // what the service answers for the id
        QTest::addColumn<QString>("err");
        const QString invalid = "IDS_INVALID_LANG_MODEL_FILE"; // no catalogue here
        QTest::newRow("wrong X-MD5SUM") << "de-s"
                                        << "bad-md5"
                                        << "error: invalid md5sum.";
        QTest::newRow("not found") << "pt-s"
                                   << "none"
                                   << "error: CURL: ";
        QTest::newRow("file before any folder") << "fr-s"
                                                << "file-first" << invalid;
        QTest::newRow("not an archive") << "ru-s"
                                        << "text" << invalid;
        QTest::newRow("zip without folder entries") << "ko-s"
                                                    << "no-folders" << invalid;
        QTest::newRow("id that does not parse") << "../x"
                                                << "none"
                                                << "invalid url.";
    }

    void failures()
    {
        QFETCH(QString, lang);
        QFETCH(QString, served);
        QFETCH(QString, err);
        const QString route = "/vdata.php?fn=" + lang;
        if (served == "bad-md5")
            server.setRoute(route,
                            HttpsTestServer::Route::file(makeArchive(lang)).header("X-MD5SUM", QString(32, '0')));
        else if (served == "file-first")
            server.setRoute(route, HttpsTestServer::Route::file(makeArchive(lang, true)));
        else if (served == "text")
            server.setRoute(route, HttpsTestServer::Route::text(200, "this is no archive"));
        else if (served == "no-folders")
            server.setRoute(route, HttpsTestServer::Route::file(makeFlatZip(lang)));
        const QString folder = newFolder("target");

        LangModelInstallThreadMgr mgr;
        QSignalSpy finished(&mgr, &LangModelInstallThreadMgr::finished);
        mgr.beginInstall(lang, folderUrl(folder));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);

        QCOMPARE(finished.at(0).at(0).toString(), lang);
        QCOMPARE(finished.at(0).at(1).toBool(), false);
        const QString got = finished.at(0).at(2).toString();
        QVERIFY2(err.endsWith(' ') ? got.startsWith(err) : got == err, qPrintable(got));
        QCOMPARE(mgr.lastErr(lang), got);
        QVERIFY(!mgr.isRunning(lang));
        QCOMPARE(storedPath(lang), QString());
        if (lang == "../x") {
            QVERIFY(!QFileInfo::exists(folder));
        } else {
            // No model folder, no half-unpacked one out of sight, no partial download.
            const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
        }
    }

    void retryReplacesFailedInstall()
    {
        const QString lang = "cs-s";
        const QString archive = makeArchive(lang);
        const QString route = "/vdata.php?fn=" + lang;
        server.setRoute(route, HttpsTestServer::Route::file(archive).header("X-MD5SUM", QString(32, 'f')));
        const QString folder = newFolder("target");

        LangModelInstallThreadMgr mgr;
        QSignalSpy finished(&mgr, &LangModelInstallThreadMgr::finished);
        mgr.beginInstall(lang, folderUrl(folder));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QCOMPARE(mgr.lastErr("CS-S"), QString("error: invalid md5sum."));
        QVERIFY(!mgr.isRunning(lang));

        server.setRoute(route, HttpsTestServer::Route::file(archive).header("x-md5sum", md5Of(archive).toUpper()));
        mgr.beginInstall(lang, folderUrl(folder));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 30000);
        QCOMPARE(finished.at(1).at(1).toBool(), true);
        QCOMPARE(mgr.lastErr(lang), QString());
        QCOMPARE(storedPath(lang), QDir(folder).filePath("language-model-" + lang));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(mgr.findChildren<LangModelInstallThread*>().size(), 1);
    }

    // The archive reaches the install through a named pipe at the test's pace; the install is
    // cancelled halfway through its unpacking.
    void cancelDuringUnpackingRecordsNothing()
    {
        const QString lang = "sv-s";
        const QString folder = newFolder("cancel");
        const QString src = newFolder("src");
        const QString model = QDir(src).filePath("language-model-" + lang);
        QByteArray big(8 << 20, Qt::Uninitialized);
        QRandomGenerator gen(5);
        for (int i = 0; i < big.size(); ++i)
            big[i] = char(gen.generate() & 0xff);
        QVERIFY(writeFile(model + "/am/final.mdl", big));
        QVERIFY(writeFile(model + "/conf/model.conf", "--sample-frequency=16000\n"));
        const QString zip = newFolder("archive") + ".zip";
        ziputil::zipFilesThrow({model}, zip);
        QFile zipFile(zip);
        QVERIFY(zipFile.open(QIODevice::ReadOnly));
        const QByteArray bytes = zipFile.readAll();
        QVERIFY(QDir().mkpath(folder));
        const QString fifo = QDir(folder).filePath(lang);
        QVERIFY(mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0);

        LangModelInstallThread t(lang, folderUrl(folder));
        std::thread writer([&] {
            QFile out(fifo);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                return;
            for (qint64 at = 0; at < bytes.size(); at += 65536) {
                if (at >= bytes.size() / 2)
                    t.cancel();
                if (out.write(bytes.constData() + at, qMin<qint64>(65536, bytes.size() - at)) < 0)
                    break;
            }
        });
        t.start();
        QVERIFY(t.wait(60000));
        writer.join();
        QCoreApplication::processEvents();
        QVERIFY(t.getHasErr());
        QCOMPARE(t.getLastErr(), QString("canceled."));
        QCOMPARE(storedPath(lang), QString());
        // No model folder, and nothing half unpacked out of sight either.
        const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
    }

    void secondBeginWhileRunningAndDestroyMidDownload()
    {
        const QString lang = "es-s";
        HttpsTestServer::Route slow = HttpsTestServer::Route::sized(8 * 1024 * 1024);
        slow.chunkSize = 4096;
        slow.chunkDelayMs = 50;
        server.setRoute("/vdata.php?fn=" + lang, slow);
        const QString folder = newFolder("target");
        const QString otherFolder = newFolder("other");

        auto mgr = std::make_unique<LangModelInstallThreadMgr>();
        QSignalSpy finished(mgr.get(), &LangModelInstallThreadMgr::finished);
        QSignalSpy progress(mgr.get(), &LangModelInstallThreadMgr::progressUpdate);
        mgr->beginInstall(lang, folderUrl(folder));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(QDir(folder).filePath(lang + ".downloading")).size() > 0, 20000);

        mgr->beginInstall(lang, folderUrl(otherFolder));
        mgr->beginInstall("ES-S", folderUrl(otherFolder));
        QCOMPARE(mgr->findChildren<LangModelInstallThread*>().size(), 1);
        QVERIFY(mgr->isRunning(lang));
        QCOMPARE(mgr->lastErr(lang), QString());
        QVERIFY(!QFileInfo::exists(otherFolder));
        QCOMPARE(finished.count(), 0);

        QElapsedTimer timer;
        timer.start();
        mgr.reset();
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 0);
        QCOMPARE(storedPath(lang), QString());
        // Not even the part downloaded so far stays.
        const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
    }
};

QTEST_GUILESS_MAIN(TestLangModelInstall)
#include "tst_langmodelinstallthreadmgr.moc"
