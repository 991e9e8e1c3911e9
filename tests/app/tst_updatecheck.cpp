// The start-up update check against a local HTTPS server: which replies end the program, and the
// whole road of an obsolete answer (message, browser, exit) in a child process.
#include "app/CheckUpdateThread.h"

#include "HttpsTestServer.h"
#include "app/QmlSetup.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <cstdio>

namespace {

// The route key must equal what checkUrl builds from the server base (see requestAddress);
// otherwise the server answers 404 "not found".
const char* kCheckPath = "/check_update.php?pid=sonavert_quendix_mac&ver=8&q=1";

// The root window's part of the check, as "qrc:/main.qml" holds it.
const char* kChildQml = R"(
import QtQuick 2.9
import QtQuick.Window 2.2
Window {
    id: winroot
    visible: true
    width: 800
    height: 600
    Component { id: msgbox; MessageBox { } }
    Loader { id: updateCheck; objectName: "updateCheck"; source: "qrc:/UpdateCheck.qml" }
}
)";

// This object is registered as the https URL handler, so opening the download page prints an
// "OPENED" line for the parent instead of starting a browser.
class UrlPrinter : public QObject
{
    Q_OBJECT
public slots:
    void open(const QUrl& url)
    {
        // Each line is flushed because stdout is a pipe to the parent and would otherwise be
        // buffered, and lines still in the buffer could be lost if the process ends early.
        std::printf("OPENED %s\n", url.toString().toUtf8().constData());
        std::fflush(stdout);
    }
};

// Child: runs the check against `base`, answers the message box with OK and reports on stdout.
// A return from this function means the program was not ended.
int runChild(int argc, char** argv, const QString& base)
{
    QGuiApplication app(argc, argv);
    QTranslator translator;
    QmlSetup::installCatalogue(translator);
    QmlSetup::registerTypes();
    // The catalogue, the QML types and the service base are all set before the engine loads the
    // window whose Loader starts the check.
    CheckUpdateThread::setServiceBase(base);
    UrlPrinter printer;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &printer, "open");

    QQmlApplicationEngine engine;
    QmlSetup::setRootProperties(&engine, &app);
    engine.loadData(kChildQml, QUrl(QStringLiteral("qrc:/child.qml")));
    // A window that fails to load leaves no root objects and ends the child with code 3.
    if (engine.rootObjects().isEmpty())
        return 3;
    auto* win = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());

    QTimer poll;
    // Every 50 ms the timer looks for a visible item named "messageBox"; until one appears, it
    // does nothing.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QQuickItem* box = win->findChild<QQuickItem*>(QStringLiteral("messageBox"));
        if (!box || !box->isVisible())
            return;
        // Polling stops first, so the box is reported and answered only once.
        poll.stop();
        QString shown;
        if (QObject* text = box->findChild<QObject*>(QStringLiteral("msgText")))
            QMetaObject::invokeMethod(text, "getText", Q_RETURN_ARG(QString, shown), Q_ARG(int, 0),
                                      Q_ARG(int, text->property("length").toInt()));
        std::printf("MESSAGE %s\n", shown.toUtf8().constData());
        std::fflush(stdout);
        auto* ok = box->findChild<QQuickItem*>(QStringLiteral("msgOk"));
        // The click lands on the centre of the OK button, mapped to scene (window) coordinates.
        QTest::mouseClick(win, Qt::LeftButton, Qt::NoModifier,
                          ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2)).toPoint());
    });
    poll.start(50);
    // After 20 s without an ending, the event loop is left so the child cannot hang the test.
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(4); });
    app.exec();
    // Any return from exec lands here and prints "STILL RUNNING" with code 5, so the parent's
    // expectations (code 0, no such line) hold only if the check ends the process itself.
    std::printf("STILL RUNNING\n");
    return 5;
}

} // namespace

class TstUpdateCheck : public QObject
{
    Q_OBJECT

    HttpsTestServer server;

    // Runs one check in this process; the thread must end within `limitMs`.
    bool check(CheckUpdateThread& t, int limitMs)
    {
        // The spy is created before start() so that a thread which finishes at once is still
        // caught.
        QSignalSpy done(&t, &QThread::finished);
        t.start();
        return done.wait(limitMs);
    }

private slots:
    // One server serves every test; each test sets its own route before its request.
    void initTestCase() { QVERIFY2(server.start(), qPrintable(server.error())); }

    // Going by the rows, an address is accepted only when the status is 200 and the trimmed body
    // is a single https URL with a host whose path holds "/download/" in lower case.
    void reply_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("url");

        const QString page = QStringLiteral("https://example.test/download/sonavert.html");
        QTest::newRow("download address") << 200 << page.toLatin1() << page;
        QTest::newRow("trimmed") << 200 << QByteArray(" \r\n" + page.toLatin1() + "\r\n") << page;
        QTest::newRow("error page with the word") << 404 << page.toLatin1() << QString();
        QTest::newRow("server error") << 500 << page.toLatin1() << QString();
        QTest::newRow("portal page holding an address")
            << 200 << QByteArray("<html><a href=\"" + page.toLatin1() + "\">login</a></html>") << QString();
        QTest::newRow("two words") << 200 << QByteArray(page.toLatin1() + " more") << QString();
        QTest::newRow("plain http") << 200 << QByteArray("http://example.test/download/x") << QString();
        QTest::newRow("relative") << 200 << QByteArray("/download/x") << QString();
        QTest::newRow("other letter case") << 200 << QByteArray("https://example.test/DOWNLOAD/x") << QString();
        QTest::newRow("empty") << 200 << QByteArray() << QString();
        QTest::newRow("no host") << 200 << QByteArray("https:///download/x") << QString();
    }

    void reply()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, url);
        // downloadUrlOf is static, so the reply rules are checked without a network.
        QCOMPARE(CheckUpdateThread::downloadUrlOf(status, body), url);
    }

    void requestAddress()
    {
        QCOMPARE(CheckUpdateThread::checkUrl(QStringLiteral("https://h.test")),
                 QByteArray("https://h.test/check_update.php?pid=sonavert_quendix_mac&ver=8&q=1"));
    }

    void againstServer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("obsolete");
        QTest::newRow("obsolete") << 200 << QByteArray("https://127.0.0.1/download/new\n") << true;
        QTest::newRow("404 page with /download/") << 404 << QByteArray("<p>/download/ not found</p>") << false;
        QTest::newRow("up to date") << 200 << QByteArray("ok") << false;
        // Read only up to the cap: a longer answer is no answer, whatever it starts with.
        QTest::newRow("obsolete address within the cap")
            << 200
            << QByteArray("https://127.0.0.1/download/new") +
                   QByteArray(int(CheckUpdateThread::kMaxAnswerBytes) - 31, ' ') + "\n"
            << true;
        // The address is 30 bytes long. With cap−31 spaces and a newline, the whole answer is
        // exactly cap bytes and is read in full; with cap−30 spaces it is cap+1 bytes and yields
        // no answer.
        QTest::newRow("answer past the cap") << 200
                                             << QByteArray("https://127.0.0.1/download/new") +
                                                    QByteArray(int(CheckUpdateThread::kMaxAnswerBytes) - 30, ' ') + "\n"
                                             << false;
    }

    void againstServer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, obsolete);
        server.setRoute(kCheckPath, HttpsTestServer::Route::text(status, body));
        CheckUpdateThread::setServiceBase(server.baseUrl());
        CheckUpdateThread t;
        // requireUpdateChanged fires once for an obsolete answer and never otherwise.
        QSignalSpy changed(&t, &CheckUpdateThread::requireUpdateChanged);
        QVERIFY(check(t, 15000));
        QCOMPARE(t.requireUpdate(), obsolete);
        QCOMPARE(t.downloadUrl(), obsolete ? QStringLiteral("https://127.0.0.1/download/new") : QString());
        QCOMPARE(changed.count(), obsolete ? 1 : 0);
    }

    void closedPortEndsPromptly()
    {
        quint16 port = 0;
        {
            // The probe takes a free port and closes it at the end of the block, so nothing is
            // expected to listen there when the check connects.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        CheckUpdateThread::setServiceBase(QStringLiteral("https://127.0.0.1:%1").arg(port));
        CheckUpdateThread t;
        // A 4 s limit shows that a refused connection ends the thread without waiting for any
        // timeout.
        QVERIFY2(check(t, 4000), "a refused connection ends the check at once");
        QVERIFY(!t.requireUpdate());
        QVERIFY(t.downloadUrl().isEmpty());
    }

    void stalledReplyIsCutOff()
    {
        HttpsTestServer::Route r = HttpsTestServer::Route::text(200, "https://127.0.0.1/download/late");
        // The server waits 10 s before sending the body, so only the thread's 500 ms limit can end
        // the check within the 8 s allowed.
        r.stallMs = 10000;
        server.setRoute(kCheckPath, r);
        CheckUpdateThread::setServiceBase(server.baseUrl());
        CheckUpdateThread t;
        t.setTimeoutMs(500);
        QVERIFY2(check(t, 8000), "the overall limit ends a stalled check");
        QVERIFY(!t.requireUpdate());
    }

    // The obsolete path ends the program, so it runs in a child process whose output and exit code
    // are inspected.
    void obsoleteEndsTheProgram()
    {
        const QString page = QStringLiteral("https://127.0.0.1/download/sonavert-9.html");
        server.setRoute(kCheckPath, HttpsTestServer::Route::text(200, page.toLatin1()));
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The test binary runs itself with --update-child and the server base. The child inherits
        // SONAVERT_CA_FILE, set by start(), so it accepts the test certificate.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--update-child"), server.baseUrl()});
        QVERIFY(child.waitForFinished(30000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        QVERIFY2(out.contains(QStringLiteral("MESSAGE This version of Sonavert software has become obsolete. "
                                             "Please download the latest version to install on your computer.")),
                 qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("OPENED ") + page), qPrintable(out));
        // Exit code 0 with no "STILL RUNNING" line means the program ended itself after OK was
        // pressed.
        QVERIFY2(!out.contains(QStringLiteral("STILL RUNNING")), qPrintable(out));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
};

int main(int argc, char** argv)
{
    // The child gets argc 1, so its QGuiApplication sees only the program name and not the flag or
    // the URL.
    if (argc == 3 && qstrcmp(argv[1], "--update-child") == 0)
        return runChild(1, argv, QString::fromLocal8Bit(argv[2]));
    // The test process also needs a QGuiApplication because the class is run through qExec here
    // rather than through a QTEST main macro.
    QGuiApplication app(argc, argv);
    TstUpdateCheck tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_updatecheck.moc"
