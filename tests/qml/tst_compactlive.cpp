// The compact windows during a real live transcription: a private sound server's null output is
// the loopback source, fed with espeak-ng speech. Screenshots go to the build folder.
#include "../projects/ControllerFixture.h"
#include "FakeUpdateCheck.h"
#include "PrivateSoundServer.h"

#include "foundation/BaseUtil.h"
#include "projects/ConversationsItemModel.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtTest>

using namespace fixture;

class TestCompactLive : public QObject
{
    Q_OBJECT
private:
    // Holds the speech file and the generated Main.qml for the whole run.
    QTemporaryDir m_dir;
    PrivateSoundServer m_server;
    QString m_speech;
    QTranslator m_translator;
    // Engine, window, controller and model are created in initTestCase and shared by every test.
    QQmlApplicationEngine* m_engine = nullptr;
    QQuickWindow* m_main = nullptr;
    ProjectMainController* m_cp = nullptr;
    ConversationsItemModel* m_conv = nullptr;

    static QString shotDir()
    {
        const QString d = QStringLiteral(SONAVERT_BINARY_DIR "/screenshots");
        QDir().mkpath(d);
        return d;
    }

    static void shoot(const QString& name)
    {
        // Events are flushed and 300 ms given so the latest frame is on screen; window id 0 grabs
        // the whole primary screen, so separate dock windows appear too.
        QGuiApplication::processEvents();
        QTest::qWait(300);
        QGuiApplication::primaryScreen()->grabWindow(0).save(shotDir() + "/" + name + ".png");
    }

    bool play() { return m_server.play(m_speech); }

    QQuickWindow* rootWindow(const QString& name) const
    {
        // Dock windows are extra root objects of the engine; returns null when no name matches or
        // the match is not a QQuickWindow.
        for (QObject* o : m_engine->rootObjects()) {
            if (o->objectName() == name)
                return qobject_cast<QQuickWindow*>(o);
        }
        return nullptr;
    }

    // Searches the visual tree: items made by loaders belong to them only visually.
    static QQuickItem* find(QQuickItem* from, const QString& name)
    {
        // Depth-first in child order, so when names repeat the earliest item in tree order wins.
        for (QQuickItem* c : from->childItems()) {
            if (c->objectName() == name)
                return c;
            if (QQuickItem* f = find(c, name))
                return f;
        }
        return nullptr;
    }

    static QQuickItem* item(QQuickWindow* w, const char* name) { return find(w->contentItem(), QLatin1String(name)); }

    // Real pointer input through the X server, as a person gives it.
    static void pointAt(QQuickWindow* w, const QPoint& local, bool press)
    {
        // The external tool moves the real pointer in screen space, so window coordinates are made
        // global first.
        const QPoint p = w->mapToGlobal(local);
        QStringList args{"mousemove", QString::number(p.x()), QString::number(p.y())};
        // Without press only the pointer moves, which is enough to trigger hover.
        if (press)
            args << "click"
                 << "1";
        // A failing QVERIFY leaves only this helper, so callers check ok() afterwards.
        QVERIFY(run(QStringLiteral("xdotool"), args));
        QTest::qWait(200);
    }

    static void click(QQuickWindow* w, QQuickItem* it)
    {
        QVERIFY(it && it->isVisible());
        // Clicks the item's centre: a 40×20 item at scene (100,50) is clicked at (120,60).
        pointAt(w, it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint(), true);
    }

    void startLive()
    {
        // The spy is attached before startTranscribe so a signal emitted during the call is
        // caught.
        QSignalSpy started(m_cp, &ProjectMainController::started);
        m_cp->startTranscribe();
        QVERIFY(started.wait(30000));
        // The first argument of started is the success flag; on failure the controller's lastErr
        // is printed.
        QVERIFY2(started.at(0).at(0).toBool(), qPrintable(m_cp->lastErr()));
        QTRY_VERIFY(item(m_main, "horizontalBtn"));
        // The row lays its new buttons out at the next frame.
        QTRY_VERIFY(item(m_main, "verticalBtn")->mapToScene(QPointF()).x() > m_main->width() / 2);
    }

    // Whether each step of a helper passed.
    bool ok() const { return !QTest::currentTestFailed(); }

private slots:
    void initTestCase()
    {
        if (!PrivateSoundServer::available())
            QSKIP("no sound server to capture from");
        QVERIFY(m_dir.isValid());
        QVERIFY(installTestModel());
        m_speech = m_dir.filePath("speech.wav");
        QVERIFY(speakOverNoise(m_speech,
                               {"one two three four", "hello world", "five six seven eight nine", "zero one two"}));

        QVERIFY(m_server.start(m_dir.path()));

        registerTypesWithFakeUpdateCheck();
        QmlSetup::installCatalogue(m_translator);

        m_cp = openProject(QDir::home().absoluteFilePath("projects"), "live");
        QVERIFY(m_cp);
        m_conv = new ConversationsItemModel(this);
        QString err;
        QVERIFY2(m_conv->init(err), qPrintable(err));

        m_engine = new QQmlApplicationEngine(this);
        // The global is set before any QML loads and reset in cleanupTestCase.
        gQmlEngine = m_engine;
        QmlSetup::setRootProperties(m_engine, this);
        QQmlContext* ctx = m_engine->rootContext();
        BaseUtil::qmlSetRootProperty("conversationsItemModel", m_conv);

        const QString mainQml = m_dir.filePath("Main.qml");
        QFile f(mainQml);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A minimal window holding only the control bar, with winroot and msgbox as ids the bar's
        // code can refer to.
        f.write("import QtQuick 2.9\nimport QtQuick.Window 2.2\nimport \"qrc:/\"\n"
                "Window { id: winroot; objectName: \"main\"; visible: true; x: 100; y: 100; width: 1000; height: 110; "
                "color: \"#FBFBFE\"\n"
                "  Component { id: msgbox; MessageBox { } }\n"
                "  ConversationControlBar { anchors.fill: parent; anchors.margins: 20 }\n}\n");
        f.close();
        m_engine->load(QUrl::fromLocalFile(mainQml));
        // Exactly one root object: no dock window exists yet.
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_main = rootWindow("main");
        QVERIFY(m_main);
        // mainwin can only be set once the window exists; bindings that read it re-evaluate when
        // it is set.
        ctx->setContextProperty("mainwin", m_main);
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
    }

    // Stops recording after each test, even one that failed midway, so the next test starts from
    // the idle bar.
    void cleanup() { m_cp->stop(); }

    void cleanupTestCase()
    {
        if (m_cp)
            m_cp->stop();
        gQmlEngine = nullptr;
        m_server.stop();
    }

    void subtitleStripDuringLiveTranscription()
    {
        startLive();
        QVERIFY(ok());
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        click(m_main, item(m_main, "horizontalBtn"));
        QQuickWindow* strip = nullptr;
        QTRY_VERIFY((strip = rootWindow("dockHorizontal")) != nullptr);
        QTRY_VERIFY(!m_main->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(strip));
        // The strip is 800×167, centred at the bottom of the available area: for area
        // (0,0,1920,1040) x = (1920-800)/2 = 560 and y = 1039+1-167 = 873.
        QCOMPARE(strip->geometry(), QRect(area.x() + (area.width() - 800) / 2, area.bottom() + 1 - 167, 800, 167));
        QVERIFY(strip->flags() & Qt::WindowStaysOnTopHint);

        QSignalSpy partials(m_cp, &ProjectMainController::partialResult);
        QVERIFY(play());
        QTRY_VERIFY_WITH_TIMEOUT(!item(strip, "subtitle")->property("text").toString().isEmpty(), 15000);
        // The bar shows under the pointer.
        pointAt(strip, QPoint(400, 100), false);
        QTRY_VERIFY(item(strip, "controlBar")->isVisible());
        shoot("compact-subtitles");

        // The QPointer turns null once the strip is deleted, which shows stop destroys it rather
        // than hiding it.
        QPointer<QQuickWindow> gone = strip;
        click(strip, item(strip, "stopBtn"));
        QCOMPARE(m_cp->isRunning(), 0);
        QTRY_VERIFY(gone.isNull());
        QTRY_VERIFY(m_main->isVisible());
        QTRY_VERIFY(item(m_main, "continueRecordBtn"));
        shoot("compact-subtitles-returned");
    }

    void transcriptColumnDuringLiveTranscription()
    {
        startLive();
        QVERIFY(ok());
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        click(m_main, item(m_main, "verticalBtn"));
        QQuickWindow* column = nullptr;
        QTRY_VERIFY((column = rootWindow("dockVertical")) != nullptr);
        QTRY_VERIFY(!m_main->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(column));
        // The column is 340×640 at the right edge, centred vertically: for area (0,0,1920,1040) x
        // = 1919+1-340 = 1580 and y = (1040-640)/2 = 200.
        QCOMPARE(column->geometry(), QRect(area.right() + 1 - 340, area.y() + (area.height() - 640) / 2, 340, 640));

        // Taken before playback so new conversation rows can be detected.
        const int before = m_conv->rowCount();
        QSignalSpy results(m_cp, &ProjectMainController::newResult);
        QVERIFY(play());
        QTRY_VERIFY_WITH_TIMEOUT(results.count() >= 2, 20000);
        QTRY_VERIFY(m_conv->rowCount() > before);
        QTRY_VERIFY(item(column, "elapsed")->property("text").toString() != QLatin1String("00:00:00"));
        shoot("compact-transcript");

        // A stop from elsewhere closes it too.
        QPointer<QQuickWindow> gone = column;
        m_cp->stop();
        QTRY_VERIFY(gone.isNull());
        QTRY_VERIFY(m_main->isVisible());
        // With the column gone, the main window is again the only root object.
        QCOMPARE(m_engine->rootObjects().size(), 1);
    }
};

QTEST_MAIN(TestCompactLive)
#include "tst_compactlive.moc"
