// A recording from the home page through the real main window, driven by real pointer and key input
// (xdotool) while the capture device plays espeak-ng speech from a file. Screenshots go to the
// build folder.
#include "../projects/ControllerFixture.h"
#include "FakeUpdateCheck.h"

#include "foundation/BaseUtil.h"

#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTranslator>
#include <QtTest>

using namespace fixture;

// Loads main.qml into a real window, then records through it using real pointer and key input.
// Each step is checked through the controller, the models and the items the window shows.
class TestRecordRun : public QObject
{
    Q_OBJECT
private:
    // Holds the speech files that the capture device plays during the run.
    QTemporaryDir m_media;
    QTranslator m_translator;
    QQmlApplicationEngine* m_engine = nullptr;
    QQuickWindow* m_win = nullptr;

    static QString shotDir()
    {
        const QString d = QStringLiteral(SONAVERT_BINARY_DIR "/screenshots");
        QDir().mkpath(d);
        return d;
    }

    void shoot(const QString& name)
    {
        // The pause lets the last changes paint. grabWindow(0) captures the whole primary screen,
        // not just the test window.
        QTest::qWait(300);
        QGuiApplication::primaryScreen()->grabWindow(0).save(shotDir() + "/" + name + ".png");
    }

    // Items made by loaders belong to them only visually, so the search walks the visual tree.
    static QQuickItem* find(QQuickItem* from, const QString& name)
    {
        // Searches depth-first over the visual children and returns the first item with that name
        // in that order, or null if none has it.
        for (QQuickItem* c : from->childItems()) {
            if (c->objectName() == name)
                return c;
            if (QQuickItem* f = find(c, name))
                return f;
        }
        return nullptr;
    }

    QQuickItem* item(const char* name) const { return find(m_win->contentItem(), QLatin1String(name)); }

    // An item that stays visible but is faded to zero opacity counts as hidden.
    static bool shown(QQuickItem* it) { return it && it->isVisible() && it->opacity() > 0; }

    template <typename T>
    T* object(const char* name) const
    {
        // Models are not visual items, so they are found through the object tree instead.
        return m_win->findChild<T*>(QLatin1String(name));
    }

    void xdo(const QStringList& args)
    {
        // The pause gives the window time to receive the synthetic input before the next check.
        QVERIFY(run(QStringLiteral("xdotool"), args));
        QTest::qWait(250);
    }

    void click(QQuickItem* it)
    {
        QVERIFY(shown(it));
        // xdotool moves the real pointer in screen coordinates, so the item's centre is mapped
        // from item to scene to global coordinates.
        const QPoint p = m_win->mapToGlobal(it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint());
        xdo({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
    }

    // Waits until the item is shown and laid out where it stays (rows place new items a frame later).
    QQuickItem* settled(const char* name)
    {
        // Polls every 100 ms, up to 200 times (about 20 s). An item counts as settled only when
        // two polls in a row see it shown at the same scene position. last starts at (-1, -1), so
        // the first poll never counts. If time runs out, a shown item is still returned even if it
        // is still moving.
        QQuickItem* it = nullptr;
        QPointF last(-1, -1);
        const auto steady = [&] {
            it = item(name);
            if (!shown(it))
                return false;
            const QPointF now = it->mapToScene(QPointF());
            const bool same = now == last;
            last = now;
            return same;
        };
        for (int i = 0; i < 200 && !steady(); ++i)
            QTest::qWait(100);
        return shown(it) ? it : nullptr;
    }

    QString text(const char* name) const
    {
        QQuickItem* it = item(name);
        // Returns an empty string when the item is missing or has no text.
        return it ? it->property("text").toString() : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_media.isValid());
        QVERIFY(installTestModel());
        // The speech is set up before the engine exists, so the recording started from the page
        // plays these five phrases.
        QVERIFY(captureSpeechFromDisk(
            m_media.path(), {"one two three", "four five six", "hello world", "seven eight nine", "zero one two"}, 2));

        registerTypesWithFakeUpdateCheck();
        QmlSetup::installCatalogue(m_translator);
        m_engine = new QQmlApplicationEngine(this);
        // gQmlEngine is set before main.qml loads and cleared again in cleanupTestCase.
        gQmlEngine = m_engine;
        QmlSetup::setRootProperties(m_engine, this);
        m_engine->load(QUrl(QStringLiteral("qrc:/main.qml")));
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_win = qobject_cast<QQuickWindow*>(m_engine->rootObjects().constFirst());
        QVERIFY(m_win);
        m_engine->rootContext()->setContextProperty("mainwin", m_win);
        QVERIFY(QTest::qWaitForWindowExposed(m_win));
    }

    void cleanupTestCase()
    {
        // Stops a run that is still going when a check failed midway, so the recording does not
        // outlive the test.
        if (ProjectMainController* cp = ProjectsMgr::instance()->cp())
            cp->stop();
        gQmlEngine = nullptr;
    }

    void recordHighlightAndReply()
    {
        // Clicking the record card and then OK on the project form starts a new recording project.
        click(settled("cardRecord"));
        click(settled("formOk"));

        // The project page starts the recording: the bar offers the run controls.
        QVERIFY(settled("pauseBtn"));
        ProjectMainController* cp = ProjectsMgr::instance()->cp();
        QVERIFY(cp);
        QCOMPARE(cp->isRunning(), 1);
        QCOMPARE(cp->mode(), ProjectMainController::Record);

        // Marked before the first utterance ends: that segment becomes the highlight.
        click(settled("highlightBtn"));
        QVERIFY(cp->highlightLast());
        // While a highlight is pending, the button is shown at half opacity.
        QCOMPARE(item("highlightBtn")->opacity(), 0.5);

        auto* convs = object<QAbstractItemModel>("conversationsItemModel");
        QVERIFY(convs);
        QTRY_VERIFY_WITH_TIMEOUT(convs->rowCount() >= 3, 30000); // two segments and the live row
        QTRY_VERIFY(text("elapsed") != QLatin1String("00:00:00"));
        // Once the marked segment has ended, the pending highlight has been used up.
        QVERIFY(!cp->highlightLast());
        shoot("record-bubbles");

        click(settled("pauseBtn"));
        QVERIFY(settled("resumeBtn"));
        QCOMPARE(cp->isPaused(), 1);
        QTest::qWait(1500); // what was already in the ring reaches the transcript
        const int rows = convs->rowCount();
        const QString held = text("elapsed");
        // For the next 2.5 s of pause, neither the clock nor the transcript may change.
        QTest::qWait(2500);
        QCOMPARE(text("elapsed"), held);
        QCOMPARE(convs->rowCount(), rows);
        shoot("record-paused");
        click(item("resumeBtn"));
        QCOMPARE(cp->isPaused(), 0);
        // After resuming, new rows and a changed clock show that the run is live again.
        QTRY_VERIFY_WITH_TIMEOUT(convs->rowCount() > rows, 30000);
        QTRY_VERIFY(text("elapsed") != held);

        click(settled("stopBtn"));
        QCOMPARE(cp->isRunning(), 0);
        QVERIFY(settled("continueRecordBtn"));
        shoot("record-stopped");

        // The highlight made during the run is in the panel, which showed itself.
        auto* citems = object<QAbstractItemModel>("commentItemModel");
        QVERIFY(citems);
        QCOMPARE(citems->rowCount(), 1);
        // Qt::UserRole + 2 holds the entry as a map. The single entry, the highlight made during
        // the run, must have type 1.
        const QVariantMap hl = citems->data(citems->index(0, 0), Qt::UserRole + 2).toMap();
        QCOMPARE(hl.value("type").toInt(), 1);
        QVERIFY(shown(item("rightFrame")));

        // The reply is typed with real key input into the reply field and sent with Return.
        click(settled("replyField"));
        xdo({"type", "--delay", "30", "well said"});
        xdo({"key", "Return"});
        QTRY_COMPARE(citems->data(citems->index(0, 0), Qt::UserRole + 2).toMap().value("replies").toList().size(), 1);
        QCOMPARE(citems->data(citems->index(0, 0), Qt::UserRole + 2)
                     .toMap()
                     .value("replies")
                     .toList()
                     .at(0)
                     .toMap()
                     .value("text")
                     .toString(),
                 QStringLiteral("well said"));
        QTRY_VERIFY(item("replyText"));
        // The panel shows the reply after a line break, following the highlighted text.
        QVERIFY(text("replyText").endsWith(QLatin1String("\nwell said")));
        shoot("record-reply");
    }
};

QTEST_MAIN(TestRecordRun)
#include "tst_recordrun.moc"
