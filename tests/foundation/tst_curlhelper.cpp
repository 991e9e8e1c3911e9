/*
 * Tests CURLHelper, a libcurl wrapper, against a local HTTPS test server whose routes each test
 * sets. request only prepares a transfer; responseBytesThrow or responseThrow runs it and fills
 * statusCode, statusText and responseHeaders. The echo route answers with JSON giving the method,
 * body and ordered headers it received, so tests can see what was really sent. Cases cover status
 * and header parsing, POST of bytes and forms, PUT from a device, and handle reuse. They also
 * cover errors thrown with libcurl's text, MD5 of the body, stopping from another thread,
 * low-speed timeouts and body-size bounds.
 */
#include "foundation/CURLHelper.h"

#include "HttpsTestServer.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <curl/curl.h>

#include <stdexcept>
#include <thread>

namespace {
// Builds the text that the helper's exceptions carry for a libcurl code: "CURL: " followed by
// curl_easy_strerror's message.
QString curlText(CURLcode code)
{
    return QStringLiteral("CURL: %1").arg(QString::fromUtf8(curl_easy_strerror(code)));
}

// The request headers the echo route saw, in the order they arrived.
QList<QPair<QString, QString>> echoedHeaders(const QJsonObject& echo)
{
    // The echo route sends each header as a two-element JSON array of name and value.
    QList<QPair<QString, QString>> out;
    for (const QJsonValue& v : echo["headers"].toArray())
        out.append({v.toArray().at(0).toString(), v.toArray().at(1).toString()});
    return out;
}

// Returns the position of the first header whose name matches case-insensitively, or -1 if none
// does. Tests compare these positions to check the order in which headers were sent.
int headerIndex(const QList<QPair<QString, QString>>& headers, const QString& name)
{
    for (int i = 0; i < headers.size(); ++i)
        if (headers[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
} // namespace

class TestCURLHelper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void statusAndBody_data();
    void statusAndBody();
    void headerParsing();
    void postBody_data();
    void postBody();
    void reusedHandleGoesBackToGet();
    void formIsEncodedWhole();
    void uploadFromDevice();
    void transferErrors_data();
    void transferErrors();
    void md5OfReceivedBody();
    void stopFromAnotherThread();
    void stalledTransferEnds();
    void bodyBounds_data();
    void bodyBounds();

private:
    HttpsTestServer server;
};

void TestCURLHelper::initTestCase()
{
    QVERIFY2(server.start(), qPrintable(server.error()));
    HttpsTestServer::Route noReason = HttpsTestServer::Route::text(200, "fine");
    // This status line has no reason phrase, so statusText must come out empty.
    noReason.statusLine = "HTTP/1.1 200";
    server.setRoute("/noreason", noReason);
    server.setRoute("/missing", HttpsTestServer::Route::text(404, "no such page"));
    server.setRoute("/broken", HttpsTestServer::Route::text(500, "server trouble"));
    // The Location header is present, but statusAndBody expects the 302 and its own body, so
    // redirects must not be followed.
    server.setRoute("/moved", HttpsTestServer::Route::text(302, "moved away").header("Location", "/noreason"));
    // The route key includes the query string, so only that exact query reaches this route.
    server.setRoute("/query?x=1", HttpsTestServer::Route::text(200, "with query"));
}

void TestCURLHelper::statusAndBody_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("404 keeps its body") << "/missing" << 404 << "Not Found" << QByteArray("no such page");
    QTest::newRow("500 is no exception") << "/broken" << 500 << "Internal Server Error" << QByteArray("server trouble");
    QTest::newRow("redirect not followed") << "/moved" << 302 << "Found" << QByteArray("moved away");
    QTest::newRow("no reason phrase") << "/noreason" << 200 << "" << QByteArray("fine");
    QTest::newRow("route by query") << "/query?x=1" << 200 << "OK" << QByteArray("with query");
    // A path with no route gets the server's default 404 with the body "not found".
    QTest::newRow("unknown path") << "/nothing/here" << 404 << "Not Found" << QByteArray("not found");
}

void TestCURLHelper::statusAndBody()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, reason);
    QFETCH(QByteArray, body);
    CURLHelper http;
    // An empty body and no extra headers make a GET, as reusedHandleGoesBackToGet shows.
    QVERIFY(http.request(server.url(path).toUtf8(), QByteArray(), {}));
    QByteArray got;
    // HTTP error statuses such as 404 and 500 must not throw; only failed transfers do.
    try {
        got = http.responseBytesThrow();
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
    QCOMPARE(got, body);
    QCOMPARE(http.statusCode, status);
    QCOMPARE(http.statusText, reason);
    // Content-Length read back from the parsed headers is the body length in decimal, e.g. "12"
    // for "no such page".
    QCOMPARE(http.responseHeaders.value("Content-Length"), QByteArray::number(body.size()));
}

void TestCURLHelper::headerParsing()
{
    // libcurl itself refuses a header line without a colon; the lines without one that reach
    // the parser are the status line (here with a reason of several words) and the blank end.
    HttpsTestServer::Route r = HttpsTestServer::Route::text(200, "h");
    r.statusLine = "HTTP/1.1 200 All Good Here";
    // The lines cover padding around name and value, a repeated name, an empty name, mixed case,
    // colons inside the value and an empty value.
    r.rawHeaders =
        QStringList{"X-Padded   :   spaced value   ", "X-Dup: first",    "X-Dup: second", ": starts with colon",
                    "x-lower-Case: kept as sent",     "X-Colons: a:b:c", "X-Empty:"};
    server.setRoute("/headers", r);
    CURLHelper http;
    QVERIFY(http.request(server.url("/headers").toUtf8(), QByteArray(), {}));
    QCOMPARE(http.responseBytesThrow(), QByteArray("h"));
    QCOMPARE(http.statusCode, 200);
    QCOMPARE(http.statusText, QString("All Good Here"));
    const auto& h = http.responseHeaders;
    QCOMPARE(h.value("X-Padded"), QByteArray("spaced value"));
    // For a repeated name, the last value received wins.
    QCOMPARE(h.value("X-Dup"), QByteArray("second"));
    // Names are stored as sent, not normalised to any case.
    QCOMPARE(h.value("x-lower-Case"), QByteArray("kept as sent"));
    QCOMPARE(h.value("X-Colons"), QByteArray("a:b:c"));
    // X-Empty is stored with an empty value; getting the default "absent" would mean it had been
    // dropped.
    QCOMPARE(h.value("X-Empty", "absent"), QByteArray());
    QCOMPARE(h.value("Content-Length"), QByteArray("1"));
    // The expected names include neither the status line nor the line with an empty name, so both
    // are left out. Connection and Content-Length come from the server itself.
    QList<QByteArray> names = h.keys();
    std::sort(names.begin(), names.end());
    const QList<QByteArray> expected{"Connection", "Content-Length", "X-Colons",    "X-Dup",
                                     "X-Empty",    "X-Padded",       "x-lower-Case"};
    QCOMPARE(names, expected);
}

void TestCURLHelper::postBody_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("5 bytes") << QByteArray("hello");
    // Large enough for libcurl to wait for an interim "100 Continue" response first.
    QTest::newRow("interim response") << QByteArray(200000, 'p');
}

void TestCURLHelper::postBody()
{
    QFETCH(QByteArray, body);
    CURLHelper http;
    QVERIFY(http.request(server.url("/echo").toUtf8(), body, {"X-Caller: one", "X-Caller-Two: two"}));
    const QJsonObject echo = QJsonDocument::fromJson(http.responseBytesThrow()).object();
    QCOMPARE(http.statusCode, 200);
    QCOMPARE(http.statusText, QString("OK"));
    QCOMPARE(echo["method"].toString(), QString("POST"));
    // The echo returns the body as a JSON string; toLatin1 recovers the original bytes of this
    // ASCII body.
    QCOMPARE(echo["body"].toString().toLatin1(), body);
    const auto headers = echoedHeaders(echo);
    const int length = headerIndex(headers, "Content-Length");
    QVERIFY(length >= 0);
    // Content-Length must equal the byte count: 5 for "hello", 200000 for the large body.
    QCOMPARE(headers[length].second, QString::number(body.size()));
    QVERIFY(headerIndex(headers, "X-Caller") >= 0);
    // Caller headers keep the order they were given in, and both come before Content-Length.
    QVERIFY(headerIndex(headers, "X-Caller") < headerIndex(headers, "X-Caller-Two"));
    QVERIFY(headerIndex(headers, "X-Caller-Two") < length);
}

void TestCURLHelper::reusedHandleGoesBackToGet()
{
    CURLHelper http;
    QVERIFY(http.request(server.url("/echo").toUtf8(), "first", {"X-Only-First: 1"}));
    http.responseBytesThrow();
    QVERIFY(http.request(server.url("/echo").toUtf8(), QByteArray(), {}));
    const QJsonObject echo = QJsonDocument::fromJson(http.responseBytesThrow()).object();
    QCOMPARE(echo["method"].toString(), QString("GET"));
    QCOMPARE(echo["body"].toString(), QString());
    const auto headers = echoedHeaders(echo);
    QCOMPARE(headerIndex(headers, "X-Only-First"), -1);
    QCOMPARE(headerIndex(headers, "Content-Length"), -1);
}

void TestCURLHelper::formIsEncodedWhole()
{
    QHash<QByteArray, QByteArray> form;
    form.insert("a b", "x&y=z+1");
    // Each key and value is percent-encoded: space gives %20, & gives %26, = gives %3D and + gives
    // %2B. Only the = and & that join the pair are left plain.
    QCOMPARE(CURLHelper::encodeUrlData(form), QByteArray("a%20b=x%26y%3Dz%2B1"));
    form.insert("k", QByteArray::fromHex("e4b8ad")); // one CJK character in UTF-8
    CURLHelper http;
    QVERIFY(http.request(server.url("/echo").toUtf8(), form, {}));
    const QJsonObject echo = QJsonDocument::fromJson(http.responseBytesThrow()).object();
    // The hash has no fixed order, so the body is split on & and each pair is looked up instead of
    // comparing one string.
    const QList<QByteArray> pairs = echo["body"].toString().toLatin1().split('&');
    QCOMPARE(pairs.size(), 2);
    QVERIFY(pairs.contains("a%20b=x%26y%3Dz%2B1"));
    // Each of the three UTF-8 bytes is encoded as an upper-case %XX.
    QVERIFY(pairs.contains("k=%E4%B8%AD"));
}

void TestCURLHelper::uploadFromDevice()
{
    QByteArray data(70000, 'u');
    QBuffer source(&data);
    QVERIFY(source.open(QIODevice::ReadOnly));
    CURLHelper http;
    // Giving a device and its size makes the helper send the request as a PUT.
    QVERIFY(http.request(server.url("/echo").toUtf8(), source, data.size(), {}));
    QJsonObject echo = QJsonDocument::fromJson(http.responseBytesThrow()).object();
    QCOMPARE(echo["method"].toString(), QString("PUT"));
    QCOMPARE(echo["body"].toString().toLatin1(), data);
    // totalSent counts the 70000 uploaded bytes; the next request sets it back to 0.
    QCOMPARE(http.totalSent(), qint64(data.size()));
    // The same handle afterwards: a plain GET again.
    QVERIFY(http.request(server.url("/echo").toUtf8(), QByteArray(), {}));
    echo = QJsonDocument::fromJson(http.responseBytesThrow()).object();
    QCOMPARE(echo["method"].toString(), QString("GET"));
    QCOMPARE(http.totalSent(), qint64(0));
}

void TestCURLHelper::transferErrors_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("unrelatedCa");
    QTest::addColumn<QString>("resolveAs"); // a host name to map to 127.0.0.1
    QTest::addColumn<QString>("error");
    // Nothing listens on port 1 of the loopback address, so the connection is refused.
    QTest::newRow("closed port") << "https://127.0.0.1:1/" << false << "" << curlText(CURLE_COULDNT_CONNECT);
    QTest::newRow("certificate of another CA")
        << server.url("/noreason") << true << "" << curlText(CURLE_PEER_FAILED_VERIFICATION);
    QTest::newRow("host name not in certificate")
        << QStringLiteral("https://elsewhere.test:%1/noreason").arg(server.port()) << false
        << QStringLiteral("elsewhere.test:%1:127.0.0.1").arg(server.port()) << curlText(CURLE_PEER_FAILED_VERIFICATION);
    // The helper refuses a plain http URL with libcurl's unsupported-protocol error.
    QTest::newRow("plain http refused") << QStringLiteral("http://127.0.0.1:%1/noreason").arg(server.port()) << false
                                        << "" << curlText(CURLE_UNSUPPORTED_PROTOCOL);
}

void TestCURLHelper::transferErrors()
{
    QFETCH(QString, url);
    QFETCH(bool, unrelatedCa);
    QFETCH(QString, resolveAs);
    QFETCH(QString, error);
    // The variable is swapped only around request and restored straight after it, before any check
    // that could return early. The verification failure expected later shows that the CA file is
    // taken when request is called.
    const QByteArray ownCa = qgetenv("SONAVERT_CA_FILE");
    if (unrelatedCa) {
        const QString other = server.makeUnrelatedCa();
        QVERIFY2(!other.isEmpty(), qPrintable(server.error()));
        qputenv("SONAVERT_CA_FILE", other.toLocal8Bit());
    }
    CURLHelper http;
    const bool prepared = http.request(url.toUtf8(), QByteArray(), {});
    qputenv("SONAVERT_CA_FILE", ownCa);
    QVERIFY(prepared);
    // CURLOPT_RESOLVE maps elsewhere.test and the port to 127.0.0.1. The name then reaches the
    // test server but is not in its certificate. The list must stay alive until the transfer in
    // responseBytesThrow has run.
    std::unique_ptr<curl_slist, CURLHelper::ListFree> resolve;
    if (!resolveAs.isEmpty()) {
        resolve.reset(curl_slist_append(nullptr, resolveAs.toUtf8().constData()));
        curl_easy_setopt(http.curl.get(), CURLOPT_RESOLVE, resolve.get());
    }
    try {
        http.responseBytesThrow();
        QFAIL("no exception");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromUtf8(e.what()), error);
    }
    // A refused connection or a failed handshake leaves statusCode at 0.
    QCOMPARE(http.statusCode, 0);
}

void TestCURLHelper::md5OfReceivedBody()
{
    const qint64 size = 300000;
    server.setRoute("/big", HttpsTestServer::Route::sized(size));
    CURLHelper http;
    // hashRecv must be set before the transfer so that md5 covers the received bytes.
    http.hashRecv = true;
    QVERIFY(http.request(server.url("/big").toUtf8(), QByteArray(), {}));
    const QByteArray body = http.responseBytesThrow();
    QCOMPARE(body, HttpsTestServer::patternBytes(size));
    QCOMPARE(http.md5.result(), QCryptographicHash::hash(body, QCryptographicHash::Md5));
    // totalRecv counts body bytes only, here exactly 300000.
    QCOMPARE(http.totalRecv(), size);
    QCOMPARE(http.totalSent(), qint64(0));
}

void TestCURLHelper::stopFromAnotherThread()
{
    HttpsTestServer::Route slow = HttpsTestServer::Route::sized(400000);
    slow.chunkSize = 2000;
    slow.chunkDelayMs = 50; // about ten seconds in all
    server.setRoute("/slow", slow);
    CURLHelper http;
    QVERIFY(http.request(server.url("/slow").toUtf8(), QByteArray(), {}));
    // The stopper waits until some bytes have arrived, so the stop lands in the middle of the
    // transfer rather than before it starts.
    std::thread stopper([&] {
        while (http.totalRecv() == 0)
            std::this_thread::yield();
        http.stop();
    });
    QElapsedTimer t;
    t.start();
    QString error;
    try {
        http.responseBytesThrow();
    } catch (const std::runtime_error& e) {
        error = QString::fromUtf8(e.what());
    }
    stopper.join();
    // A stop shows up as libcurl's write error, which libcurl reports when the receive callback
    // refuses the data.
    QCOMPARE(error, curlText(CURLE_WRITE_ERROR));
    QVERIFY(http.isStopped());
    // The full body would take about ten seconds, so finishing within five shows the stop took
    // effect.
    QVERIFY2(t.elapsed() < 5000, "the stop did not end the transfer");
    QVERIFY(http.totalRecv() < 400000);
}

void TestCURLHelper::stalledTransferEnds()
{
    HttpsTestServer::Route stall = HttpsTestServer::Route::text(200, "late");
    stall.stallMs = 15000;
    server.setRoute("/stall", stall);
    CURLHelper http;
    QVERIFY(http.request(server.url("/stall").toUtf8(), QByteArray(), {}));
    // With a limit of 1 and 1, the 15-second stall must end as a timeout well within the 10
    // seconds checked below.
    http.setLowSpeedLimit(1, 1);
    QElapsedTimer t;
    t.start();
    try {
        http.responseBytesThrow();
        QFAIL("no exception");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromUtf8(e.what()), curlText(CURLE_OPERATION_TIMEDOUT));
    }
    QVERIFY(t.elapsed() < 10000);
    QCOMPARE(http.statusCode, 200); // the head came before the stall
}

// A chunked body of `n` bytes "x" (a route body is text), sent verbatim beside the given lines.
static HttpsTestServer::Route chunked(qint64 n, const QStringList& extraHeaders)
{
    const QByteArray data(int(n), 'x');
    HttpsTestServer::Route r;
    // For n = 100 the body is "64\r\n", then the 100 bytes, then "\r\n0\r\n\r\n". That is one
    // chunk with its size in hex, followed by the terminating zero-size chunk.
    r.body = QByteArray::number(n, 16) + "\r\n" + data + "\r\n0\r\n\r\n";
    // noLength stops the server from adding its own Content-Length, so only a line in extraHeaders
    // can announce a length.
    r.noLength = true;
    r.rawHeaders = QStringList{"Transfer-Encoding: chunked"} + extraHeaders;
    return r;
}

void TestCURLHelper::bodyBounds_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("isChunked");
    QTest::addColumn<QString>("announced"); // a Content-Length shorter or as long as the body
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<bool>("againstAnnounced");
    QTest::addColumn<QString>("error");
    QTest::newRow("under the cap") << qint64(4096) << false << QString() << qint64(4096) << false << QString();
    QTest::newRow("one byte over the cap")
        << qint64(4097) << false << QString() << qint64(4096) << false << "body longer than 4096 bytes.";
    QTest::newRow("large answer stops at the cap")
        << qint64(8 << 20) << false << QString() << qint64(4096) << false << "body longer than 4096 bytes.";
    QTest::newRow("chunked body longer than its Content-Length")
        << qint64(100) << true << "Content-Length: 40" << qint64(-1) << true << "body longer than announced.";
    QTest::newRow("chunked body as long as announced")
        << qint64(100) << true << "Content-Length: 100" << qint64(-1) << true << QString();
    // libcurl reads no further than a plain Content-Length.
    QTest::newRow("plain Content-Length: nothing past it is read")
        << qint64(100) << false << "Content-Length: 40" << qint64(-1) << true << QString();
    QTest::newRow("length not checked unless asked")
        << qint64(100) << true << "Content-Length: 40" << qint64(-1) << false << QString();
}

void TestCURLHelper::bodyBounds()
{
    QFETCH(qint64, size);
    QFETCH(bool, isChunked);
    QFETCH(QString, announced);
    QFETCH(qint64, cap);
    QFETCH(bool, againstAnnounced);
    QFETCH(QString, error);
    HttpsTestServer::Route plain = HttpsTestServer::Route::sized(size);
    if (!announced.isEmpty())
        plain.length = announced.section(' ', 1).toLongLong();
    // For chunked rows, the announced line is sent as an extra raw header beside
    // Transfer-Encoding.
    server.setRoute("/bounded", isChunked ? chunked(size, {announced}) : plain);
    CURLHelper http;
    // maxRecv caps the received body in bytes. refuseOverAnnounced makes a body that runs past its
    // Content-Length an error.
    http.maxRecv = cap;
    http.refuseOverAnnounced = againstAnnounced;
    QVERIFY(http.request(server.url("/bounded").toUtf8(), QByteArray(), {}));
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QString got;
    try {
        http.responseThrow(sink);
    } catch (const std::runtime_error& e) {
        got = QString::fromUtf8(e.what());
    }
    QCOMPARE(got, error);
    if (error.isEmpty()) {
        // A plain route announcing 40 delivers only the first 40 pattern bytes; every other
        // successful row delivers the whole body.
        const qint64 sent = isChunked || announced.isEmpty() ? size : plain.length;
        QCOMPARE(sink.data(), isChunked ? QByteArray(int(size), 'x') : HttpsTestServer::patternBytes(sent));
    } else {
        // Nothing past the bound reached the sink.
        QVERIFY2(sink.size() <= (cap >= 0 ? cap : 40), qPrintable(QString::number(sink.size())));
        QCOMPARE(http.totalRecv(), sink.size());
    }
}

QTEST_GUILESS_MAIN(TestCURLHelper)
#include "tst_curlhelper.moc"
