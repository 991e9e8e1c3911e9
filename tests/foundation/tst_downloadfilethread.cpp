/*
 * Tests DownloadFileThread against a local HTTPS test server; it downloads into a ".downloading"
 * temporary beside the save path and renames it at the end. ProbeDownload overrides the
 * beginDownload and afterDownload hooks to cancel early or count completions. Recorder logs
 * progress and change signals on the test thread. runToEnd starts a download and keeps the event
 * loop running until the thread finishes. Cases cover size text, MD5 headers, HTTP and connection
 * failures, an existing file, create and rename failures, progress text, stopping, refused bodies,
 * a full disk and two downloads of one file.
 */
#include "foundation/DownloadFileThread.h"

#include "HttpsTestServer.h"
#include "TmpfsMount.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <curl/curl.h>

#include <atomic>
#include <memory>

namespace {
QString curlText(CURLcode code)
{
    return QStringLiteral("CURL: %1").arg(QString::fromUtf8(curl_easy_strerror(code)));
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// With begin set to false, the download is cancelled before anything is fetched. afterCalls counts
// afterDownload calls and is atomic because the test thread reads it.
class ProbeDownload : public DownloadFileThread
{
public:
    bool begin = true;
    std::atomic<int> afterCalls{0};

protected:
    bool beginDownload() override { return begin; }
    void afterDownload() override { ++afterCalls; }
};

// Records, on the test thread, what a download reports.
struct Recorder
{
    QList<int> progress;
    QStringList status;
    QStringList notifications; // names of the notify signals, in the order they came

    // Every connection uses context as receiver, so with the test object as context the lambdas
    // run on the test thread once events are processed.
    void attach(DownloadFileThread& t, QObject* context)
    {
        QObject::connect(&t, &DownloadFileThread::progressUpdate, context, [this](int p, const QString& s) {
            progress.append(p);
            status.append(s);
        });
        QObject::connect(&t, &DownloadFileThread::hasErrChanged, context, [this] { notifications << "hasErr"; });
        QObject::connect(&t, &DownloadFileThread::lastErrChanged, context, [this] { notifications << "lastErr"; });
        QObject::connect(&t, &DownloadFileThread::downloadUrlChanged, context, [this] { notifications << "url"; });
        QObject::connect(&t, &DownloadFileThread::savePathChanged, context, [this] { notifications << "path"; });
    }
};
} // namespace

class TestDownloadFileThread : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void sizeDisplay_data();
    void sizeDisplay();
    void md5Check_data();
    void md5Check();
    void failedResponses_data();
    void failedResponses();
    void beginDownloadCancels();
    void existingFileIsTaken();
    void tempFileCannotBeCreated();
    void savePathTakenMeanwhile();
    void progressReports_data();
    void progressReports();
    void stopEndsDownload_data();
    void stopEndsDownload();
    void refusedBodyLeavesNothing_data();
    void refusedBodyLeavesNothing();
    void secondDownloadOfTheSameFileIsRefused();

private:
    bool runToEnd(DownloadFileThread& t, int ms = 20000);

    HttpsTestServer server;
    // A new temporary folder is made in init for each test, so files left by one test do not
    // affect the next.
    std::unique_ptr<QTemporaryDir> dir;
    QString savePath;
};

void TestDownloadFileThread::initTestCase()
{
    QVERIFY2(server.start(), qPrintable(server.error()));
}

void TestDownloadFileThread::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    savePath = dir->filePath("model");
}

bool TestDownloadFileThread::runToEnd(DownloadFileThread& t, int ms)
{
    t.start();
    QElapsedTimer timer;
    timer.start();
    // Polls every 10 ms while processing events; returns false if the thread is still running
    // after ms milliseconds.
    while (!t.isFinished() && timer.elapsed() < ms)
        QTest::qWait(10);
    QCoreApplication::processEvents(); // deliver what the thread posted before it ended
    return t.isFinished();
}

void TestDownloadFileThread::sizeDisplay_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0 B";
    // Thresholds are strict and values are rounded down: 1024 stays in bytes, 1025 and 2047 both
    // give 1 kB. G is the largest unit, so 5 TB shows as 5120 G.
    QTest::newRow("1024") << qint64(1024) << "1024 B";
    QTest::newRow("1025") << qint64(1025) << "1 kB";
    QTest::newRow("2047") << qint64(2047) << "1 kB";
    QTest::newRow("1048576") << qint64(1048576) << "1024 kB";
    QTest::newRow("1048577") << qint64(1048577) << "1 M";
    QTest::newRow("1073741824") << qint64(1073741824) << "1024 M";
    QTest::newRow("1073741825") << qint64(1073741825) << "1 G";
    QTest::newRow("5 TB") << (qint64(5) << 40) << "5120 G";
}

void TestDownloadFileThread::sizeDisplay()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    // The leading :: calls the free function rather than this test slot of the same name.
    QCOMPARE(::sizeDisplay(bytes), text);
}

void TestDownloadFileThread::md5Check_data()
{
    // The digest is taken over the same pattern bytes that Route::sized(50000) serves.
    const QByteArray digest =
        QCryptographicHash::hash(HttpsTestServer::patternBytes(50000), QCryptographicHash::Md5).toHex();
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value"); // no header when name is empty
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right digest") << "X-MD5SUM" << QString(digest) << true;
    // Case is ignored both in the hex digest and in the header name, while a missing or empty
    // header skips the check.
    QTest::newRow("upper-case digest") << "X-MD5SUM" << QString(digest.toUpper()) << true;
    QTest::newRow("lower-case name") << "x-md5sum" << QString(digest) << true;
    QTest::newRow("no header") << ""
                               << "" << true;
    QTest::newRow("empty header") << "X-MD5SUM"
                                  << "" << true;
    QTest::newRow("wrong digest") << "X-MD5SUM"
                                  << "0123456789abcdef0123456789abcdef" << false;
}

void TestDownloadFileThread::md5Check()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    HttpsTestServer::Route r = HttpsTestServer::Route::sized(50000);
    if (!name.isEmpty())
        r.header(name, value);
    server.setRoute("/vdata.php?fn=md5", r);

    ProbeDownload t;
    Recorder rec;
    t.setDownloadUrl(server.url("/vdata.php?fn=md5"));
    t.setSavePath(savePath);
    rec.attach(t, this);
    QVERIFY(runToEnd(t));
    const QString tmp = savePath + ".downloading";
    if (accepted) {
        QCOMPARE(t.getLastErr(), QString());
        QVERIFY(!t.getHasErr());
        QCOMPARE(readAll(savePath), HttpsTestServer::patternBytes(50000));
        QVERIFY(!QFile::exists(tmp));
        QCOMPARE(t.afterCalls.load(), 1);
    } else {
        QVERIFY(t.getHasErr());
        QCOMPARE(t.getLastErr(), QString("error: invalid md5sum."));
        QVERIFY(!QFile::exists(savePath));
        QVERIFY(!QFile::exists(tmp));
        QCOMPARE(t.afterCalls.load(), 0);
        // On a bad digest, hasErr is signalled before lastErr.
        QCOMPARE(rec.notifications, QStringList({"hasErr", "lastErr"}));
    }
}

void TestDownloadFileThread::failedResponses_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("error");
    // A 404 or 500 fails here with libcurl's HTTP-returned-error, whereas CURLHelper used on its
    // own returns such statuses without throwing.
    const QString httpError = "error: " + curlText(CURLE_HTTP_RETURNED_ERROR);
    QTest::newRow("404") << 404 << server.url("/fail") << httpError;
    QTest::newRow("500") << 500 << server.url("/fail") << httpError;
    // A 302 is neither followed nor accepted, and gets its own error text.
    QTest::newRow("redirect") << 302 << server.url("/fail") << "error: invalid status 302.";
    // A 204 counts as success and leaves an empty file at the save path.
    QTest::newRow("no content") << 204 << server.url("/fail") << QString();
    QTest::newRow("closed port") << 0 << "https://127.0.0.1:1/fail"
                                 << "error: " + curlText(CURLE_COULDNT_CONNECT);
    QTest::newRow("plain http") << 0 << QStringLiteral("http://127.0.0.1:%1/fail").arg(server.port())
                                << "error: " + curlText(CURLE_UNSUPPORTED_PROTOCOL);
}

void TestDownloadFileThread::failedResponses()
{
    QFETCH(int, status);
    QFETCH(QString, url);
    QFETCH(QString, error);
    // Rows with status 0 use a URL that never reaches the server, so no route is set for them.
    if (status)
        server.setRoute("/fail", HttpsTestServer::Route::text(status, status == 204 ? "" : "a page about it")
                                     .header("Location", "/elsewhere"));
    ProbeDownload t;
    Recorder rec;
    t.setDownloadUrl(url);
    t.setSavePath(savePath);
    rec.attach(t, this);
    QVERIFY(runToEnd(t));
    QCOMPARE(t.getLastErr(), error);
    if (error.isEmpty()) { // a 2xx answer without a body is an empty file
        QVERIFY(QFile::exists(savePath));
        QCOMPARE(t.afterCalls.load(), 1);
        return;
    }
    QVERIFY(t.getHasErr());
    QCOMPARE(rec.notifications, QStringList({"hasErr", "lastErr"}));
    QVERIFY(!QFile::exists(savePath));
    QVERIFY(!QFile::exists(savePath + ".downloading"));
    QCOMPARE(t.afterCalls.load(), 0);
}

void TestDownloadFileThread::beginDownloadCancels()
{
    ProbeDownload t;
    Recorder rec;
    t.begin = false;
    t.setDownloadUrl(server.url("/gen?size=10"));
    t.setSavePath(savePath);
    rec.attach(t, this);
    QVERIFY(runToEnd(t));
    // With beginDownload returning false, nothing is signalled, reported or written, and
    // afterDownload is not called.
    QVERIFY(rec.notifications.isEmpty());
    QVERIFY(rec.progress.isEmpty());
    QVERIFY(QDir(dir->path()).isEmpty());
    QCOMPARE(t.afterCalls.load(), 0);
    QVERIFY(!t.getHasErr());
}

void TestDownloadFileThread::existingFileIsTaken()
{
    QFile f(savePath);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("already here");
    f.close();
    ProbeDownload t;
    // The URL points at a closed port, so succeeding shows that the existing file is accepted
    // without any transfer.
    t.setDownloadUrl("https://127.0.0.1:1/never");
    t.setSavePath(savePath);
    QVERIFY(runToEnd(t));
    QCOMPARE(t.afterCalls.load(), 1);
    QVERIFY(!t.getHasErr());
    QCOMPARE(readAll(savePath), QByteArray("already here"));
    QVERIFY(!QFile::exists(savePath + ".downloading"));
}

void TestDownloadFileThread::tempFileCannotBeCreated()
{
    const QString path = dir->filePath("no/such/folder/model");
    // The missing folders make opening the temporary fail. The probe's errorString gives the exact
    // text expected after "create file failed. ".
    QFile probe(path + ".downloading");
    QVERIFY(!probe.open(QIODevice::WriteOnly));
    ProbeDownload t;
    t.setDownloadUrl(server.url("/gen?size=10"));
    t.setSavePath(path);
    QVERIFY(runToEnd(t));
    QVERIFY(t.getHasErr());
    QCOMPARE(t.getLastErr(), "create file failed. " + probe.errorString());
    QCOMPARE(t.afterCalls.load(), 0);
}

void TestDownloadFileThread::savePathTakenMeanwhile()
{
    HttpsTestServer::Route slow = HttpsTestServer::Route::sized(20000);
    slow.chunkSize = 4000;
    slow.chunkDelayMs = 100;
    server.setRoute("/slowish", slow);
    ProbeDownload t;
    t.setDownloadUrl(server.url("/slowish"));
    t.setSavePath(savePath);
    // On the first progress report, an empty file is created at the save path, so the final rename
    // finds the name taken.
    connect(&t, &DownloadFileThread::progressUpdate, this, [this] {
        if (!QFile::exists(savePath)) {
            QFile f(savePath);
            f.open(QIODevice::WriteOnly);
        }
    });
    QVERIFY(runToEnd(t));
    // The error names the temporary, which is removed, while the empty file created meanwhile
    // stays in place.
    QCOMPARE(t.getLastErr(), "rename file failed. " + savePath + ".downloading");
    QVERIFY(!QFile::exists(savePath + ".downloading"));
    QCOMPARE(readAll(savePath), QByteArray());
    QCOMPARE(t.afterCalls.load(), 0);
}

void TestDownloadFileThread::progressReports_data()
{
    QTest::addColumn<bool>("announced");
    QTest::newRow("size announced") << true;
    QTest::newRow("no size") << false;
}

void TestDownloadFileThread::progressReports()
{
    QFETCH(bool, announced);
    HttpsTestServer::Route r = HttpsTestServer::Route::sized(300000);
    r.chunkSize = 30000;
    r.chunkDelayMs = 20;
    // Without a length, the total reads "0 B" and progress stays at 0.
    r.noLength = !announced;
    server.setRoute("/progress", r);
    ProbeDownload t;
    Recorder rec;
    t.setDownloadUrl(server.url("/progress"));
    t.setSavePath(savePath);
    rec.attach(t, this);
    QVERIFY(runToEnd(t));
    QCOMPARE(t.getLastErr(), QString());
    QVERIFY(rec.progress.size() > 2);

    // Each status reads as speed/s, then the received size, then "of" and the total; capture 3 is
    // the total. 300000 bytes are 292.97 kB, which rounds down to 292 kB.
    static const QRegularExpression format(
        QStringLiteral("^\\d+ (B|kB|M|G)/s - \\d+ (B|kB|M|G) of (\\d+ (B|kB|M|G))$"));
    for (int i = 0; i < rec.status.size(); ++i) {
        const QRegularExpressionMatch m = format.match(rec.status[i]);
        QVERIFY2(m.hasMatch(), qPrintable(rec.status[i]));
        if (announced) {
            QVERIFY(rec.progress[i] >= 0 && rec.progress[i] <= 100);
            if (i > 0)
                QVERIFY(rec.progress[i] >= rec.progress[i - 1]);
            if (m.captured(3) != "0 B") // before the head arrives the size is not known yet
                QCOMPARE(m.captured(3), QString("292 kB"));
        } else {
            QCOMPARE(rec.progress[i], 0);
            QCOMPARE(m.captured(3), QString("0 B"));
        }
    }
    if (announced) {
        QCOMPARE(rec.progress.last(), 100);
        QVERIFY(rec.status.last().endsWith(" - 292 kB of 292 kB"));
        // At least one report must fall strictly between 0 and 100, so progress is reported during
        // the transfer and not only at its end.
        QVERIFY(std::any_of(rec.progress.begin(), rec.progress.end(), [](int p) { return p > 0 && p < 100; }));
    }
}

void TestDownloadFileThread::stopEndsDownload_data()
{
    QTest::addColumn<bool>("stalled");
    QTest::newRow("slow body") << false;
    QTest::newRow("stalled server") << true;
}

void TestDownloadFileThread::stopEndsDownload()
{
    QFETCH(bool, stalled);
    HttpsTestServer::Route r = HttpsTestServer::Route::sized(400000);
    // The body either trickles in as 2000-byte chunks every 50 ms or stalls for 30 s; both must
    // end soon after the stop.
    if (stalled) {
        r.stallMs = 30000;
    } else {
        r.chunkSize = 2000;
        r.chunkDelayMs = 50;
    }
    server.setRoute("/long", r);
    ProbeDownload t;
    t.setDownloadUrl(server.url("/long"));
    t.setSavePath(savePath);
    QElapsedTimer sinceStop;
    // Only the first progress report calls stop; sinceStop being valid also records that the stop
    // happened.
    connect(&t, &DownloadFileThread::progressUpdate, this, [&] {
        if (!sinceStop.isValid()) {
            sinceStop.start();
            t.stop(); // from the test thread, while the transfer runs on the download thread
        }
    });
    QVERIFY(runToEnd(t, 20000));
    QVERIFY(sinceStop.isValid());
    QVERIFY2(sinceStop.elapsed() < 5000, "the stop did not end the download promptly");
    QVERIFY(t.getHasErr());
    // A stopped download ends with libcurl's aborted-by-callback error, not the write error that
    // CURLHelper::stop gives.
    QCOMPARE(t.getLastErr(), "error: " + curlText(CURLE_ABORTED_BY_CALLBACK));
    QVERIFY(!QFile::exists(savePath));
    QVERIFY(!QFile::exists(savePath + ".downloading"));
    QCOMPARE(t.afterCalls.load(), 0);
}

void TestDownloadFileThread::refusedBodyLeavesNothing_data()
{
    QTest::addColumn<QString>("served");
    QTest::addColumn<QString>("error");
    QTest::newRow("body longer than its Content-Length") << "longer"
                                                         << "error: body longer than announced.";
    QTest::newRow("disk runs full") << "full"
                                    << "error: write file failed. No space left on device";
}

void TestDownloadFileThread::refusedBodyLeavesNothing()
{
    QFETCH(QString, served);
    QFETCH(QString, error);
    std::unique_ptr<TmpfsMount> disk;
    QString target = savePath;
    if (served == "longer") {
        // libcurl drops a Content-Length beside a chunked coding, and would take any length.
        const QByteArray data(5000, 'x');
        HttpsTestServer::Route r;
        // One chunk of 5000 bytes, hex 1388, is sent while Content-Length announces only 1000.
        r.body = QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n0\r\n\r\n";
        r.noLength = true;
        r.rawHeaders = QStringList{"Transfer-Encoding: chunked", "Content-Length: 1000"};
        server.setRoute("/refused", r);
    } else {
        // A 256 KiB tmpfs fills up long before the 2 MiB body is written. Where mounting fails,
        // the row is skipped.
        disk = std::make_unique<TmpfsMount>(dir->filePath("disk"), 256 * 1024);
        if (!disk->isMounted())
            QSKIP(qPrintable("no tmpfs: " + disk->error()));
        target = disk->path() + "/model";
        server.setRoute("/refused", HttpsTestServer::Route::sized(2 * 1024 * 1024));
    }
    ProbeDownload t;
    t.setDownloadUrl(server.url("/refused"));
    t.setSavePath(target);
    QVERIFY(runToEnd(t));
    QVERIFY(t.getHasErr());
    QCOMPARE(t.getLastErr(), error);
    QVERIFY(!QFile::exists(target));
    QVERIFY(!QFile::exists(target + ".downloading"));
    QCOMPARE(t.afterCalls.load(), 0);
}

// Two programs installing one model into one folder: the second must not truncate the first's file.
void TestDownloadFileThread::secondDownloadOfTheSameFileIsRefused()
{
    HttpsTestServer::Route slow = HttpsTestServer::Route::sized(80000);
    slow.chunkSize = 4000;
    slow.chunkDelayMs = 100;
    server.setRoute("/shared", slow);
    ProbeDownload first, second;
    for (ProbeDownload* t : {&first, &second}) {
        t->setDownloadUrl(server.url("/shared"));
        t->setSavePath(savePath);
    }
    first.start();
    // Waits until the first download has written into the temporary, so the second starts while
    // the first is still in progress.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(savePath + ".downloading").size() > 0, 20000);
    QVERIFY(runToEnd(second));
    // The second download is refused without touching the temporary, which still holds the first
    // download's data.
    QCOMPARE(second.getLastErr(), "error: " + savePath + ".downloading is being downloaded already.");
    QVERIFY(QFileInfo(savePath + ".downloading").size() > 0);
    QVERIFY(first.wait(20000));
    QVERIFY2(!first.getHasErr(), qPrintable(first.getLastErr()));
    QCOMPARE(readAll(savePath), HttpsTestServer::patternBytes(80000));
    QCOMPARE(first.afterCalls.load(), 1);
    QCOMPARE(second.afterCalls.load(), 0);
}

QTEST_GUILESS_MAIN(TestDownloadFileThread)
#include "tst_downloadfilethread.moc"
