/*
 * Tests the language-model installer end to end against a local HTTPS server that answers
 * /vdata.php?fn=<id>. Helpers build archives of several shapes in a temporary folder. Each test
 * drives either the manager (beginInstall, then the finished and progressUpdate signals) or a
 * single install thread. It then checks the success flag, the error text, the path recorded in the
 * language list and that the target folder holds only the expected entries. Some tests feed the
 * archive through a named pipe from a std::thread to control timing, and some mount a small tmpfs
 * to run out of space. initTestCase must run first: it starts the server and points LangDb at it.
 */
#include "HttpsTestServer.h"
#include "TmpfsMount.h"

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
#include <csignal>
#include <memory>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <thread>

// Installs against a local HTTPS server standing in for the model service. Each test uses
// language ids of its own: the process-wide language list keeps what earlier tests recorded.
class TestLangModelInstall : public QObject
{
    Q_OBJECT

private:
    // Root of every folder the helpers make; it is removed with the test object.
    QTemporaryDir tmp;
    HttpsTestServer server;
    // Shared by every newFolder call, so names never repeat within a run.
    int serial = 0;

    // Appends the bumped counter, e.g. on a fresh run newFolder("src") then newFolder("archive")
    // give "src-1" and "archive-2".
    QString newFolder(const QString& name) { return tmp.filePath(QString("%1-%2").arg(name).arg(++serial)); }

    // Creates missing parent folders first, and returns true only when every byte of the buffer
    // was written.
    static bool writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

    // An archive of a model folder "language-model-<lang>" (or `top`); with fileFirst a loose
    // file comes first.
    QString makeArchive(const QString& lang, bool fileFirst = false, const QString& topName = QString())
    {
        // Each archive gets a fresh source folder, so files from earlier archives never leak in.
        const QString src = newFolder("src");
        // With the defaults and lang "tr-s" the top folder is "language-model-tr-s"; the installs
        // test passes "TR-S" or "model-small-0.22" to see the install rename it.
        const QString model = QDir(src).filePath(topName.isEmpty() ? "language-model-" + lang : topName);
        // The 20000 bytes only give the model file a nonzero size; the content is never checked.
        writeFile(model + "/am/final.mdl", QByteArray(20000, 'm'));
        writeFile(model + "/conf/model.conf", "--sample-frequency=16000\n");
        QStringList top{model};
        if (fileFirst) {
            writeFile(src + "/readme.txt", "read me");
            top.prepend(src + "/readme.txt");
        }
        // The zip sits outside the source folder, so it never packs itself.
        const QString zip = newFolder("archive") + ".zip";
        ziputil::zipFilesThrow(top, zip);
        return zip;
    }

    // A zip of a model's files only, without entries for its folders.
    QString makeFlatZip(const QString& lang)
    {
        const QString zip = newFolder("flat") + ".zip";
        // zipfile.writestr adds only the named file entries and no entries for their folders,
        // which ziputil would add.
        const QString script = "import sys, zipfile\n"
                               "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                               "    z.writestr(sys.argv[2] + '/am/final.mdl', b'm' * 20000)\n"
                               "    z.writestr(sys.argv[2] + '/conf/model.conf', '--sample-frequency=16000\\n')\n";
        // QProcess::execute blocks until python3 exits, so the zip is complete on return.
        QProcess::execute("python3", {"-c", script, zip, "language-model-" + lang});
        return zip;
    }

    // A zip whose one model file of `bytes` zeros packs to a thousandth of it.
    QString makeBomb(const QString& lang, qint64 bytes)
    {
        const QString zip = newFolder("bomb") + ".zip";
        // A folder entry comes first, then zeros are streamed in 1 MiB blocks; force_zip64 lets a
        // stream of unknown length grow past the plain zip limits.
        const QString script = "import sys, zipfile\n"
                               "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                               "    z.writestr(sys.argv[2] + '/', '')\n"
                               "    with z.open(sys.argv[2] + '/am/final.mdl', 'w', force_zip64=True) as f:\n"
                               "        block = bytes(1 << 20)\n"
                               "        for _ in range(int(sys.argv[3]) >> 20):\n"
                               "            f.write(block)\n";
        // The block count is bytes >> 20, e.g. 256 << 20 gives 256 blocks of zeros.
        QProcess::execute("python3", {"-c", script, zip, "language-model-" + lang, QString::number(bytes)});
        return zip;
    }

    // A zip of `bytes` random bytes in one model file, which packs to no less.
    QString makeIncompressible(const QString& lang, int bytes)
    {
        const QString src = newFolder("src");
        const QString model = QDir(src).filePath("language-model-" + lang);
        QByteArray data(bytes, Qt::Uninitialized);
        // The fixed seed makes every run produce the same bytes.
        QRandomGenerator gen(7);
        // Random bytes do not deflate, so a 4 << 20 request yields a zip of at least 4 MiB.
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(gen.generate() & 0xff);
        writeFile(model + "/am/final.mdl", data);
        const QString zip = newFolder("archive") + ".zip";
        ziputil::zipFilesThrow({model}, zip);
        return zip;
    }

    // Sorted as QStringList::sort sorts, so a test can write them the same way.
    static QStringList entriesOf(const QString& folder)
    {
        // Hidden entries are listed too, so dot-prefixed staging folders and partial downloads
        // show up in the comparisons.
        QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }

    // Returns the bytes an unprivileged process may still use, f_bavail blocks of f_frsize bytes,
    // or -1 when statvfs fails.
    static qint64 freeOn(const QString& path)
    {
        struct statvfs st;
        return ::statvfs(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.f_bavail) * qint64(st.f_frsize)
                                                                          : -1;
    }

    // Lowercase hex MD5 of the whole file, read at once; it is used as the X-MD5SUM header a
    // download is checked against.
    static QString md5Of(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex());
    }

    // Installs take their target as a file URL string; a folder URL installs into that folder.
    static QString folderUrl(const QString& path) { return QUrl::fromLocalFile(path).toString(); }

    static QString storedPath(const QString& lang)
    {
        // Nothing is in the bundle or the default folder, so modelPath is the recorded folder.
        return LangDb::instance()->modelPath(lang);
    }

private slots:
    void initTestCase()
    {
        // Every helper writes below tmp, so nothing can run without it.
        QVERIFY(tmp.isValid());
        // The tests' writers into a pipe the install stops reading get an error, not a signal.
        std::signal(SIGPIPE, SIG_IGN);
        QVERIFY2(server.start(), qPrintable(server.error()));
        // The bundle folder is never created, so no bundled model can answer a lookup.
        LangDb::setBundleModelsDir(tmp.filePath("bundle"));
        // Downloads now go to the local server, which serves each route set by setRoute.
        LangDb::setWebsite(server.baseUrl());
        QVERIFY(LangDb::instance()->isOpen());
    }

    // Percent is cur over total, clamped: 50/200 gives 25, and 3e9/6e9 gives 50 even though both
    // exceed a 32-bit int. 300/200 clamps to 100, a zero total gives 0 rather than a division by
    // zero, and a negative cur gives 0.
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
        // The thread is never started; only the conversion to a percent is exercised.
        LangModelInstallThread t("en-s", folderUrl(tmp.path()));
        // QSignalSpy connects directly, so the emission from unzipProgressUpdate is recorded
        // before the call returns.
        QSignalSpy spy(&t, &DownloadFileThread::progressUpdate);
        t.unzipProgressUpdate(cur, total, "final.mdl");
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), percent);
        // No catalogue is installed here: the key itself shows.
        QCOMPARE(spy.at(0).at(1).toString(), QString("UNCOMPRESSING..."));
    }

    // Every row has an id of its own, since a recorded install would make the isInstalled
    // precondition fail in a later row.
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
        QTest::newRow("top folder named by the bare id") << "tr-s"
                                                         << "bare-top";
        QTest::newRow("top folder named by the service as it likes") << "pl-s"
                                                                     << "own-top";
    }

    void installs()
    {
        QFETCH(QString, lang);
        QFETCH(QString, mode);
        // Example: "bare-top" with "tr-s" builds the top folder "TR-S"; an empty string lets
        // makeArchive use "language-model-tr-s".
        const QString top = mode == "bare-top" ? lang.toUpper() : mode == "own-top" ? "model-small-0.22" : QString();
        const QString archive = makeArchive(lang, false, top);
        QString folder = newFolder("target");
        QString url = folderUrl(folder);
        QString kept;
        // The download rows serve the archive with its correct digest, so only the unpacking
        // decides the result.
        if (mode == "download" || mode == "bare-top" || mode == "own-top") {
            server.setRoute("/vdata.php?fn=" + lang,
                            HttpsTestServer::Route::file(archive).header("X-MD5SUM", md5Of(archive)));
        } else if (mode == "zip-in-folder") {
            // No route: a download would fail with a 404.
            kept = QDir(folder).filePath(lang + ".zip");
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::copy(archive, kept));
        } else {
            kept = archive;
            // For a URL naming the zip itself, the model lands beside the archive, in its folder.
            folder = QFileInfo(archive).absolutePath();
            url = QUrl::fromLocalFile(archive).toString();
        }
        // The language list is process-wide, so this guards against an id already installed by
        // another test.
        QVERIFY(!LangDb::instance()->isInstalled(lang));

        LangModelInstallThreadMgr mgr;
        QSignalSpy finished(&mgr, &LangModelInstallThreadMgr::finished);
        QSignalSpy progress(&mgr, &LangModelInstallThreadMgr::progressUpdate);
        mgr.beginInstall(lang, url);
        // isRunning is already true when beginInstall returns, before any event is processed.
        QVERIFY(mgr.isRunning(lang));
        // finished is delivered through the event loop, which QTRY_COMPARE keeps spinning for up
        // to 30 s.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);

        // The finished arguments are the id, the success flag and the error text, empty on
        // success.
        QCOMPARE(finished.at(0).at(0).toString(), lang);
        QCOMPARE(finished.at(0).at(2).toString(), QString());
        QCOMPARE(finished.at(0).at(1).toBool(), true);
        QVERIFY(!mgr.isRunning(lang));
        QCOMPARE(mgr.lastErr(lang), QString());

        // Whatever the archive's top folder was called, the model ends up as
        // "language-model-<id>".
        const QString model = QDir(folder).filePath("language-model-" + lang);
        QCOMPARE(storedPath(lang), model);
        QVERIFY(LangDb::instance()->isInstalled(lang));
        QVERIFY(QFileInfo(model + "/am/final.mdl").isFile());
        QVERIFY(QFileInfo(model + "/conf/model.conf").isFile());
        // The hidden ".unpacking" staging folder must not outlive a successful install.
        QCOMPARE(QDir(folder).entryList({".unpacking*"}, QDir::AllEntries | QDir::Hidden), QStringList());
        if (mode == "download" || mode == "bare-top" || mode == "own-top") {
            // After a download only the model remains: neither the archive, saved under the bare
            // id, nor the ".downloading" partial file.
            QCOMPARE(entriesOf(folder), QStringList{"language-model-" + lang});
            QVERIFY(!QFileInfo::exists(QDir(folder).filePath(lang)));
            QVERIFY(!QFileInfo::exists(QDir(folder).filePath(lang + ".downloading")));
            QVERIFY(progress.count() >= 1);
        } else {
            // An archive the caller supplied is left in place.
            QVERIFY(QFileInfo(kept).isFile());
        }
        for (const QList<QVariant>& p : qAsConst(progress)) {
            QCOMPARE(p.at(0).toString(), lang);
            // Every progress signal carries the id and a percent in 0..100.
            QVERIFY(p.at(1).toInt() >= 0 && p.at(1).toInt() <= 100);
        }
    }

    void failures_data()
    {
        QTest::addColumn<QString>("lang");
        // "none" sets no route, so the server answers the download with an error.
        QTest::addColumn<QString>("served"); // what the service answers for the id
        QTest::addColumn<QString>("err");
        // Without a translation catalogue the message key comes back unchanged.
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
        // Prints the received text when it does not match.
        QVERIFY2(err.endsWith(' ') ? got.startsWith(err) : got == err, qPrintable(got));
        QCOMPARE(mgr.lastErr(lang), got);
        QVERIFY(!mgr.isRunning(lang));
        // An empty stored path means no folder was recorded for the id.
        QCOMPARE(storedPath(lang), QString());
        if (lang == "../x") {
            QVERIFY(!QFileInfo::exists(folder));
        } else {
            // No model folder, no half-unpacked one out of sight, no partial download.
            const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
        }
    }

    // A failed install followed by a successful one on the same manager and folder; the second
    // must leave no trace of the first.
    void retryReplacesFailedInstall()
    {
        const QString lang = "cs-s";
        const QString archive = makeArchive(lang);
        const QString route = "/vdata.php?fn=" + lang;
        // Thirty-two 'f's cannot match, so the first attempt fails after downloading.
        server.setRoute(route, HttpsTestServer::Route::file(archive).header("X-MD5SUM", QString(32, 'f')));
        const QString folder = newFolder("target");

        LangModelInstallThreadMgr mgr;
        QSignalSpy finished(&mgr, &LangModelInstallThreadMgr::finished);
        mgr.beginInstall(lang, folderUrl(folder));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        // The uppercase id finds the error recorded under "cs-s", so lastErr ignores case.
        QCOMPARE(mgr.lastErr("CS-S"), QString("error: invalid md5sum."));
        QVERIFY(!mgr.isRunning(lang));

        // The header name is lowercase and the digest uppercase; the retry only succeeds if both
        // compare without case.
        server.setRoute(route, HttpsTestServer::Route::file(archive).header("x-md5sum", md5Of(archive).toUpper()));
        mgr.beginInstall(lang, folderUrl(folder));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 30000);
        QCOMPARE(finished.at(1).at(1).toBool(), true);
        QCOMPARE(mgr.lastErr(lang), QString());
        QCOMPARE(storedPath(lang), QDir(folder).filePath("language-model-" + lang));
        // Runs pending deleteLater calls, so only threads still owned by the manager are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // After the retry exactly one install thread remains a child of the manager.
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
        // 8 MiB of random bytes keeps the unpacking busy for many pipe reads, so the cancel lands
        // in its middle.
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
        // The pipe carries the bare id as its name, the same name a download is saved under, so
        // the install reads it as the archive instead of downloading.
        const QString fifo = QDir(folder).filePath(lang);
        QVERIFY(mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0);

        // The thread is driven directly, without a manager, so the cancel reaches it without a
        // signal.
        LangModelInstallThread t(lang, folderUrl(folder));
        // Opening the pipe for writing blocks until the install opens it for reading.
        std::thread writer([&] {
            QFile out(fifo);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                return;
            for (qint64 at = 0; at < bytes.size(); at += 65536) {
                // From the halfway point cancel is called before every further chunk, not just
                // once.
                if (at >= bytes.size() / 2)
                    t.cancel();
                // With SIGPIPE ignored, a write after the install closed the pipe returns -1 and
                // ends the loop.
                if (out.write(bytes.constData() + at, qMin<qint64>(65536, bytes.size() - at)) < 0)
                    break;
            }
        });
        t.start();
        QVERIFY(t.wait(60000));
        // The writer ends once the pipe is closed or all bytes are written, so the join cannot
        // hang after the thread stops.
        writer.join();
        // Delivers whatever the finished thread queued to this thread.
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
        // 8 MiB in 4096-byte chunks 50 ms apart is 2048 chunks, about 100 s, so the download is
        // still running for the rest of the test.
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
        // Waits until the partial download holds data, so the install is surely inside the
        // download.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(QDir(folder).filePath(lang + ".downloading")).size() > 0, 20000);

        // A second begin for a running id, in the same or another letter case and to another
        // folder, is ignored: still one thread, the other folder is never made and nothing
        // finishes.
        mgr->beginInstall(lang, folderUrl(otherFolder));
        mgr->beginInstall("ES-S", folderUrl(otherFolder));
        QCOMPARE(mgr->findChildren<LangModelInstallThread*>().size(), 1);
        QVERIFY(mgr->isRunning(lang));
        QCOMPARE(mgr->lastErr(lang), QString());
        QVERIFY(!QFileInfo::exists(otherFolder));
        QCOMPARE(finished.count(), 0);

        QElapsedTimer timer;
        timer.start();
        // Destroying the manager mid-download must return within a second instead of waiting for
        // the 100 s transfer.
        mgr.reset();
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QCoreApplication::processEvents();
        // A manager destroyed mid-install emits no finished, not even later from queued events.
        QCOMPARE(finished.count(), 0);
        QCOMPARE(storedPath(lang), QString());
        // Not even the part downloaded so far stays.
        const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
    }

    // The staging folder of a killed install stays without its lock; one of a running install, in
    // another process, keeps it (a `flock` process holds it here). The next install into the
    // folder, and the start of the program for the default folder, remove only the killed ones;
    // a model a killed install had moved aside goes back.
    void leftoversOfKilledInstallsRemoved()
    {
        if (QStandardPaths::findExecutable("flock").isEmpty())
            QSKIP("no flock program");
        const QString lang = "uk-s";
        const QString folder = newFolder("leftovers");
        // Staging names are ".unpacking-" plus the archive name and a suffix; the names here are
        // made up to look like ones left by an install.
        const QString killed = QDir(folder).filePath(".unpacking-" + lang + "-Ab12Cd");
        const QString running = QDir(folder).filePath(".unpacking-" + lang + ".zip-Xy34Zw");
        // A staging folder holding ".replaced-language-model-de-h" stands for an installed model
        // moved aside by an install that died.
        const QString aside = QDir(folder).filePath(".unpacking-de-h-Qq99Rr");
        QVERIFY(writeFile(killed + "/language-model-uk-s/am/final.mdl", QByteArray(100000, 'k')));
        QVERIFY(writeFile(running + "/language-model-uk-s/am/final.mdl", QByteArray(1000, 'r')));
        QVERIFY(writeFile(aside + "/.replaced-language-model-de-h/marker", "old model"));
        const auto holdLock = [](QProcess& p, const QString& dir) {
            // Not forked: the process that holds the lock is the one killed.
            p.start("flock", {"--exclusive", "--no-fork", dir, "sleep", "60"});
            return p.waitForStarted();
        };
        // Locks on a fresh descriptor without blocking; failure means another process holds the
        // lock.
        const auto lockedElsewhere = [](const QString& dir) {
            const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
            const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            if (fd >= 0)
                ::close(fd);
            return held;
        };
        QProcess killedHolder, runningHolder;
        QVERIFY(holdLock(killedHolder, killed));
        QVERIFY(holdLock(runningHolder, running));
        // flock starts asynchronously, so this waits until both locks are really taken.
        QTRY_VERIFY(lockedElsewhere(killed) && lockedElsewhere(running));
        // The lock goes away with the killed process, so "killed" now looks like the remains of a
        // dead install.
        killedHolder.kill();
        QVERIFY(killedHolder.waitForFinished(5000));

        server.setRoute("/vdata.php?fn=" + lang, HttpsTestServer::Route::file(makeArchive(lang)));
        LangModelInstallThreadMgr mgr;
        QSignalSpy finished(&mgr, &LangModelInstallThreadMgr::finished);
        // This install into the folder is what sweeps it.
        mgr.beginInstall(lang, folderUrl(folder));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QCOMPARE(finished.at(0).at(2).toString(), QString());
        // Expected: the locked staging folder stays; the unlocked one is removed; the moved-aside
        // model is back as "language-model-de-h"; and the new model is in place.
        QCOMPARE(entriesOf(folder).join(", "), QStringList({QFileInfo(running).fileName(), "language-model-de-h",
                                                            "language-model-uk-s"})
                                                   .join(", "));
        // Nine bytes are the "old model" marker, so the moved-aside model came back whole.
        QCOMPARE(QFileInfo(QDir(folder).filePath("language-model-de-h/marker")).size(), qint64(9));
        runningHolder.kill();
        QVERIFY(runningHolder.waitForFinished(5000));

        // At the start: the default model folder is swept when the program's manager is made.
        const QString inDefault = QDir(LangDb::defaultSaveRoot()).filePath(".unpacking-uk-h-Zz00Zz");
        QVERIFY(writeFile(inDefault + "/language-model-uk-h/conf/model.conf", "x"));
        // Creating the program-wide manager sweeps the default folder before it returns.
        QVERIFY(LangModelInstallThreadMgr::instance());
        QVERIFY(!QFileInfo::exists(inDefault));
    }

    // An archive served for one language whose top folder names another language's model is
    // refused; that model, installed beside, is left as it was.
    void otherLanguagesModelUntouched_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("top");
        // The top folders name "zh-s" bare, "zh-s" in full, or "ro-h" for the id "ro-s"; each must
        // be refused.
        QTest::newRow("bare id of another language") << "ja-s"
                                                     << "zh-s";
        QTest::newRow("service name of another language") << "hu-s"
                                                          << "language-model-zh-s";
        QTest::newRow("the other accuracy") << "ro-s"
                                            << "language-model-ro-h";
    }

    void otherLanguagesModelUntouched()
    {
        QFETCH(QString, lang);
        QFETCH(QString, top);
        const QString folder = newFolder("other");
        // Where the archive's own name would have put its model.
        const QString other = QDir(folder).filePath(top);
        // An existing model where the archive's top folder would have landed; the failed install
        // must not touch it.
        QVERIFY(writeFile(other + "/marker", "installed before"));
        server.setRoute("/vdata.php?fn=" + lang, HttpsTestServer::Route::file(makeArchive(lang, false, top)));

        LangModelInstallThreadMgr mgr;
        QSignalSpy finished(&mgr, &LangModelInstallThreadMgr::finished);
        mgr.beginInstall(lang, folderUrl(folder));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QCOMPARE(finished.at(0).at(1).toBool(), false);
        QCOMPARE(finished.at(0).at(2).toString(), "the archive holds no model of " + lang + ".");
        QCOMPARE(storedPath(lang), QString());
        // Only the older model remains; neither the download nor a staging folder stays.
        QCOMPARE(entriesOf(folder), QStringList{QFileInfo(other).fileName()});
        QCOMPARE(entriesOf(other), QStringList{"marker"});
        QFile marker(other + "/marker");
        QVERIFY(marker.open(QIODevice::ReadOnly));
        QCOMPARE(marker.readAll(), QByteArray("installed before"));
    }

    // A zip bomb on a small disk: refused before the disk fills, from the sizes its entries
    // declare, and as it is written when they cannot be read ahead (it arrives through a pipe).
    // Nothing stays.
    void bombRefusedBeforeTheDiskFills_data()
    {
        QTest::addColumn<bool>("throughPipe");
        QTest::newRow("declared sizes") << false;
        QTest::newRow("sizes seen as written") << true;
    }

    void bombRefusedBeforeTheDiskFills()
    {
        QFETCH(bool, throughPipe);
        // A 16 MiB disk against a 256 MiB unpacked size makes any unpacking that ignores free
        // space fill it.
        TmpfsMount disk(newFolder("disk"), 16 << 20);
        if (!disk.isMounted())
            QSKIP(qPrintable("cannot mount a tmpfs: " + disk.error()));
        // Distinct ids keep the rows from seeing each other's records.
        const QString lang = throughPipe ? "bg-s" : "bg-h";
        const QString bomb = makeBomb(lang, qint64(256) << 20);
        // The archive itself fits the disk easily, so only the unpacked size can fill it.
        QVERIFY(QFileInfo(bomb).size() < (2 << 20));
        const qint64 freeBefore = freeOn(disk.path());
        // The watcher stores the smallest free space it sees, sampled every 2 ms while the install
        // runs.
        std::atomic<qint64> leastFree{freeBefore};
        std::atomic<bool> done{false};
        // Watches the disk while the install runs.
        std::thread watch([&] {
            while (!done.load()) {
                leastFree.store(qMin(leastFree.load(), freeOn(disk.path())));
                QThread::msleep(2);
            }
        });
        std::thread writer;
        LangModelInstallThreadMgr mgr;
        QSignalSpy finished(&mgr, &LangModelInstallThreadMgr::finished);
        if (throughPipe) {
            // The pipe, named by the bare id, is read as the archive, so entries arrive as a
            // stream and their sizes are only known as they are written.
            const QString fifo = QDir(disk.path()).filePath(lang);
            QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
            // The writer captures copies, as it may outlive this scope until the join below.
            writer = std::thread([fifo, bomb] {
                QFile in(bomb), out(fifo);
                if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                    return;
                const QByteArray bytes = in.readAll();
                out.write(bytes); // fails once the install stops reading
            });
        } else {
            // Served without X-MD5SUM, so the download is not the part under test.
            server.setRoute("/vdata.php?fn=" + lang, HttpsTestServer::Route::file(bomb));
        }
        mgr.beginInstall(lang, folderUrl(disk.path()));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        done.store(true);
        watch.join();
        if (writer.joinable())
            writer.join();

        const QString err = finished.at(0).at(2).toString();
        QCOMPARE(finished.at(0).at(1).toBool(), false);
        // The error names the unpacking and the lack of free space, rather than a plain write
        // failure.
        QVERIFY2(err.startsWith("unpack ") && err.contains("free on the disk"), qPrintable(err));
        // Free space never reached zero, so the install stopped before the disk was full.
        QVERIFY2(leastFree.load() > 0, "the disk was full");
        QCOMPARE(storedPath(lang), QString());
        QStringList left = entriesOf(disk.path());
        if (throughPipe)
            left.removeAll(lang); // the pipe is the test's
        QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
    }

    // A full disk names itself, for the download and for the unpacking (the disk fills while it
    // runs; the archive comes through a pipe so the test knows when). Nothing of the install stays.
    void fullDiskSaysSo_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("err");
        QTest::newRow("download") << "download"
                                  << "error: write file failed. No space left on device";
        QTest::newRow("unpacking") << "unpack"
                                   << "No space left on device";
    }

    void fullDiskSaysSo()
    {
        QFETCH(QString, when);
        QFETCH(QString, err);
        // An 8 MiB disk cannot hold the 4 MiB model unpacked in addition to the 4 MiB archive or
        // the test's fill.
        TmpfsMount disk(newFolder("disk"), 8 << 20);
        if (!disk.isMounted())
            QSKIP(qPrintable("cannot mount a tmpfs: " + disk.error()));
        const QString lang = when == "download" ? "et-s" : "et-h";
        // Random content keeps the archive about as large as the model, so the disk runs out in
        // both rows.
        const QString archive = makeIncompressible(lang, 4 << 20);
        LangModelInstallThreadMgr mgr;
        QSignalSpy finished(&mgr, &LangModelInstallThreadMgr::finished);
        std::thread writer;
        if (when == "download") {
            // The disk is full before the download starts, so its first write fails.
            QVERIFY(disk.fill("full") > 0);
            server.setRoute("/vdata.php?fn=" + lang, HttpsTestServer::Route::file(archive));
        } else {
            const QString fifo = QDir(disk.path()).filePath(lang);
            QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
            // The writer fills the disk only after half the archive has gone through, so the
            // unpacking has started and then runs out of room.
            writer = std::thread([fifo, archive, &disk] {
                QFile in(archive), out(fifo);
                if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                    return;
                const QByteArray bytes = in.readAll();
                const int half = bytes.size() / 2;
                if (out.write(bytes.constData(), half) != half)
                    return;
                // The fill runs on the writer thread while the install is reading the pipe.
                disk.fill("full");
                out.write(bytes.constData() + half, bytes.size() - half);
            });
        }
        mgr.beginInstall(lang, folderUrl(disk.path()));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        if (writer.joinable())
            writer.join();
        const QString got = finished.at(0).at(2).toString();
        QCOMPARE(finished.at(0).at(1).toBool(), false);
        // The system's error text ends the message in both rows.
        QVERIFY2(got.endsWith(err), qPrintable(got));
        if (when == "unpack")
            QVERIFY2(got.startsWith("write " + disk.path() + "/.unpacking-"), qPrintable(got));
        QCOMPARE(storedPath(lang), QString());
        QStringList left = entriesOf(disk.path());
        // "full" and the pipe belong to the test; anything else left was left by the install.
        left.removeAll("full");
        left.removeAll(lang);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
    }

    // Replacing an installed model: the new one takes its place; when it cannot, the old one is
    // put back and nothing else stays.
    void replacingKeepsTheOldModelOnFailure_data()
    {
        QTest::addColumn<bool>("failSecondMove");
        QTest::newRow("replaced") << false;
        QTest::newRow("the new model cannot move in") << true;
    }

    void replacingKeepsTheOldModelOnFailure()
    {
        QFETCH(bool, failSecondMove);
        // The move into place fails as a rename does on a file system that refuses it.
        class Install : public LangModelInstallThread
        {
        public:
            using LangModelInstallThread::LangModelInstallThread;
            bool failIntoPlace = false;

        protected:
            bool renamePath(const QString& from, const QString& to) override
            {
                // The new model moves from inside the staging folder; the old model's move aside
                // starts outside it, and its move back starts from ".replaced-". So with
                // failIntoPlace only the new model's move fails and the restore still runs.
                const bool intoPlace =
                    from.contains("/.unpacking-") && !QFileInfo(from).fileName().startsWith(".replaced-");
                return failIntoPlace && intoPlace ? false : LangModelInstallThread::renamePath(from, to);
            }
        };
        // Each row uses its own id, since the first row records its model.
        const QString lang = failSecondMove ? "vn-s" : "gr-s";
        const QString folder = newFolder("replace");
        const QString model = QDir(folder).filePath("language-model-" + lang);
        QVERIFY(writeFile(model + "/marker", "old model"));
        // A local "<id>.zip" makes the install unpack without a download.
        QVERIFY(QFile::copy(makeArchive(lang), QDir(folder).filePath(lang + ".zip")));

        Install t(lang, folderUrl(folder));
        t.failIntoPlace = failSecondMove;
        t.start();
        // Waits for the thread itself; there is no manager here to signal.
        QVERIFY(t.wait(30000));
        // Delivers the signals the finished thread queued.
        QCoreApplication::processEvents();
        // Both outcomes leave exactly the zip and the model folder, so no staging or ".replaced-"
        // folder stays.
        QStringList expected{lang + ".zip", "language-model-" + lang};
        expected.sort();
        QCOMPARE(entriesOf(folder), expected);
        if (failSecondMove) {
            QVERIFY(t.getHasErr());
            // The error names the final model path the new model could not be moved to.
            QCOMPARE(t.getLastErr(), "rename " + model + " failed.");
            // The old model is back with only its marker, and nothing is recorded for the id.
            QCOMPARE(entriesOf(model), QStringList{"marker"});
            QCOMPARE(storedPath(lang), QString());
        } else {
            QVERIFY2(!t.getHasErr(), qPrintable(t.getLastErr()));
            // The new model replaced the old one's content, so the marker is gone.
            QCOMPARE(entriesOf(model), (QStringList{"am", "conf"}));
            QCOMPARE(storedPath(lang), model);
        }
    }
};

// A QCoreApplication without a GUI is enough; the event loop it provides delivers the queued
// signals the tests wait on.
QTEST_GUILESS_MAIN(TestLangModelInstall)
#include "tst_langmodelinstallthreadmgr.moc"
