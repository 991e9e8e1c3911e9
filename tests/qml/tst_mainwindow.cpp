// The main window as the program loads it: no QML warning at load, the frame's roads, and
// screenshots (build folder only) of the home column, the header, the open menu and the About box.
#include <QDesktopServices>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include "FakeUpdateCheck.h"

namespace {

// Collects QML-related warnings for the whole run; the tests require it to stay empty.
QStringList& loadWarnings()
{
    static QStringList w;
    return w;
}

// The handler in place before ours, restored in cleanupTestCase and called for every message so
// output still appears.
QtMessageHandler previousHandler = nullptr;

void recordQmlWarnings(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    const QString cat = QString::fromLatin1(ctx.category ? ctx.category : "");
    // Debug and info messages are ignored; any other type is kept when its category starts with
    // qml, is exactly js, or its text names a qrc:/ path.
    if (type != QtDebugMsg && type != QtInfoMsg &&
        (cat.startsWith(QLatin1String("qml")) || cat == QLatin1String("js") || msg.contains(QLatin1String("qrc:/"))))
        loadWarnings() << msg;
    if (previousHandler)
        previousHandler(type, ctx, msg);
}

} // namespace

// Catches the browser openings instead of starting a browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // The name must match the "open" passed to setUrlHandler, which invokes the slot by name.
    void open(const QUrl& url) { urls << url; }
};

class TstMainWindow : public QObject
{
    Q_OBJECT

    QQmlApplicationEngine* m_engine = nullptr;
    // One window shared by the tests in declaration order; obsoleteVersion alone builds its own.
    QQuickWindow* m_win = nullptr;
    UrlCatcher m_urls;
    QTranslator m_translator;

    static QString shotDir() { return QStringLiteral(SONAVERT_BINARY_DIR "/screenshots"); }

    QQuickItem* item(const char* name) const { return m_win->findChild<QQuickItem*>(QLatin1String(name)); }

    void shot(const QString& name, const QRect& crop = QRect())
    {
        QImage img = m_win->grabWindow();
        QVERIFY(!img.isNull());
        // The default QRect is invalid and keeps the whole window; the header crop keeps only the
        // top 60 rows.
        if (crop.isValid())
            img = img.copy(crop);
        QVERIFY2(img.save(shotDir() + "/" + name), qPrintable(name));
    }

    void click(QQuickItem* it, QPointF at = QPointF(-1, -1))
    {
        QVERIFY(it);
        // A negative x means no point was given, and the centre is used.
        if (at.x() < 0)
            at = QPointF(it->width() / 2, it->height() / 2);
        QTest::mouseClick(m_win, Qt::LeftButton, Qt::NoModifier, it->mapToScene(at).toPoint());
    }

    QQuickWindow* load(QQmlApplicationEngine* engine)
    {
        // Root properties must be set before load; returns null when main.qml made no root object,
        // otherwise the first root cast to a window.
        QmlSetup::setRootProperties(engine, engine);
        engine->load(QUrl(QStringLiteral("qrc:/main.qml")));
        if (engine->rootObjects().isEmpty())
            return nullptr;
        return qobject_cast<QQuickWindow*>(engine->rootObjects().constFirst());
    }

private slots:
    void initTestCase()
    {
        registerTypesWithFakeUpdateCheck();
        QmlSetup::installCatalogue(m_translator);
        // Both schemes go to m_urls, so menu links and the download page are recorded instead of
        // opening a browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_urls, "open");
        QVERIFY(QDir().mkpath(shotDir()));

        // Installed before the engine exists so warnings raised during load are caught.
        previousHandler = qInstallMessageHandler(recordQmlWarnings);
        m_engine = new QQmlApplicationEngine(this);
        // Errors the engine reports through its warnings signal are recorded as well.
        QObject::connect(m_engine, &QQmlEngine::warnings, this, [](const QList<QQmlError>& errs) {
            for (const QQmlError& e : errs)
                loadWarnings() << e.toString();
        });
        m_win = load(m_engine);
        QVERIFY(m_win);
        QVERIFY(QTest::qWaitForWindowExposed(m_win));
        QTest::qWait(300); // the page loads, images decode, the update check ends
        QVERIFY2(loadWarnings().isEmpty(), qPrintable(loadWarnings().join('\n')));
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(previousHandler);
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }

    void window()
    {
        QCOMPARE(m_win->size(), QSize(1024, 768));
        QCOMPARE(m_win->minimumSize(), QSize(1024, 650));
        QVERIFY(m_win->flags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(m_win->title(), QStringLiteral("Sonavert Quendix for Mac"));
        QObject* nav = m_win->findChild<QObject*>(QStringLiteral("navUtil"));
        QVERIFY(nav);
        QCOMPARE(nav->property("currentSource").toString(), QStringLiteral("Home.qml"));
        QVERIFY(item("navHome")->property("current").toBool());
        QVERIFY(!item("navProjects")->property("current").toBool());
        // The update check found nothing and is gone.
        QTRY_VERIFY(!m_win->findChild<QObject*>(QStringLiteral("updateCheck"))->property("item").value<QObject*>());
    }

    void screenshots()
    {
        shot(QStringLiteral("main-home.png"));
        shot(QStringLiteral("main-header.png"), QRect(0, 0, m_win->width(), 60));

        QObject* menu = m_win->findChild<QObject*>(QStringLiteral("winMenu"));
        QVERIFY(menu);
        click(item("winMenuBtn"));
        QTRY_VERIFY(menu->property("opened").toBool());
        QTest::qWait(100);
        shot(QStringLiteral("main-menu.png"));

        click(item("menuAbout"), QPointF(30, 20));
        QTRY_VERIFY(item("aboutOk"));
        // The menu closes once the About box opens.
        QTRY_VERIFY(!menu->property("visible").toBool());
        QTest::qWait(100);
        shot(QStringLiteral("main-about.png"));
        click(item("aboutOk"));
        // OK destroys the box rather than hiding it.
        QTRY_VERIFY(!item("aboutOk"));
        QVERIFY2(loadWarnings().isEmpty(), qPrintable(loadWarnings().join('\n')));
    }

    // The boxes as the screens open them, through the root window's components.
    void messageBoxAndToast()
    {
        // Evaluated in the window's own context, so msgbox and winroot resolve as they do for the
        // screens.
        QQmlExpression open(qmlContext(m_win), m_win,
                            QStringLiteral("msgbox.createObject(winroot).critical('', 'disk <full>')"));
        open.evaluate();
        QVERIFY2(!open.hasError(), qPrintable(open.error().toString()));
        QQuickItem* box = nullptr;
        QTRY_VERIFY((box = item("messageBox")));
        // The detail is HTML-escaped: "disk <full>" appears as "disk &lt;full&gt;" after the bold
        // title line and the error line.
        QCOMPARE(box->property("text").toString(),
                 QStringLiteral(
                     "<b>Sonavert Quendix for Mac v3.1.8</b><br/><br/>An Error Occurred. <br/><br/>disk &lt;full&gt;"));
        QTest::qWait(100);
        shot(QStringLiteral("main-critical.png"));
        // Return accepts the box.
        QTest::keyClick(m_win, Qt::Key_Return);
        QTRY_VERIFY(!item("messageBox"));

        QQmlExpression toast(qmlContext(m_win), m_win,
                             QStringLiteral("toast.createObject(winroot).show('Project saved')"));
        toast.evaluate();
        QVERIFY2(!toast.hasError(), qPrintable(toast.error().toString()));
        // Gives the toast time to appear before the shot.
        QTest::qWait(500);
        shot(QStringLiteral("main-toast.png"));
        QVERIFY2(loadWarnings().isEmpty(), qPrintable(loadWarnings().join('\n')));
    }

    void menuLinks()
    {
        m_urls.urls.clear();
        QObject* menu = m_win->findChild<QObject*>(QStringLiteral("winMenu"));
        click(item("winMenuBtn"));
        QTRY_VERIFY(menu->property("opened").toBool());
        click(item("menuHelp"), QPointF(30, 20));
        QTRY_COMPARE(m_urls.urls.size(), 1);
        QCOMPARE(m_urls.urls.at(0).toString(), QStringLiteral(SONAVERT_WEBSITE "/support.html"));

        click(item("winMenuBtn"));
        QTRY_VERIFY(menu->property("opened").toBool());
        click(item("menuVersionLink"));
        QTRY_COMPARE(m_urls.urls.size(), 2);
        // pid and ver equal the values setSonavertRootProperties gives PROD_UID and PROD_VERID.
        QCOMPARE(m_urls.urls.at(1).toString(),
                 QStringLiteral(SONAVERT_WEBSITE "/check_update.php?pid=sonavert_quendix_mac&ver=8"));
        QTRY_VERIFY(!menu->property("visible").toBool());
    }

    void navigationColumn()
    {
        QObject* nav = m_win->findChild<QObject*>(QStringLiteral("navUtil"));
        click(item("navProjects"));
        QTRY_COMPARE(nav->property("currentSource").toString(), QStringLiteral("Projects.qml"));
        QVERIFY(item("navProjects")->property("current").toBool());
        QVERIFY(!item("navHome")->property("current").toBool());
        click(item("navHome"));
        QTRY_COMPARE(nav->property("currentSource").toString(), QStringLiteral("Home.qml"));
        QVERIFY(item("navHome")->property("current").toBool());
    }

    // Closing asks the current page; a refusal keeps page and window, consent ends the program.
    void closeGoesThroughTheLeaveHook()
    {
        QObject* nav = m_win->findChild<QObject*>(QStringLiteral("navUtil"));
        // Quit is watched on the engine, which is how consent ends the program.
        QSignalSpy quit(m_engine, &QQmlEngine::quit);
        const QUrl hookPage =
            QUrl::fromLocalFile(QStringLiteral(SONAVERT_SOURCE_DIR "/tests/qml/quick/data/HookPage.qml"));
        // The page starts by refusing to leave.
        QVariantMap props{{"allow", false}};
        // nav receives the page URL and the properties to set on the page it creates.
        QMetaObject::invokeMethod(nav, "nav", Q_ARG(QVariant, hookPage.toString()), Q_ARG(QVariant, props));
        QTRY_COMPARE(nav->property("currentSource").toString(), hookPage.toString());
        QObject* page = m_win->findChild<QObject*>(QStringLiteral("hookPage"));
        QVERIFY(page);

        m_win->close();
        // A short wait lets the close request reach the page; the refusal leaves asked at 1 and no
        // quit.
        QTest::qWait(50);
        QCOMPARE(page->property("asked").toInt(), 1);
        QCOMPARE(quit.count(), 0);
        QVERIFY(m_win->isVisible());

        // With consent, the next close goes through the hook again and emits quit.
        page->setProperty("allow", true);
        m_win->close();
        QTRY_COMPARE(quit.count(), 1);
        QCOMPARE(page->property("asked").toInt(), 2);
        QVERIFY(m_win->isVisible()); // the process ends through the engine, not through the close
    }

    // An obsolete version: the box tells so; OK opens the download page and ends the program.
    void obsoleteVersion()
    {
        // Set before load because the checker reads it when it runs; cleared after load so later
        // engines find no update.
        FakeUpdateCheck::answer() = QStringLiteral("https://www.sonavert.invalid/download/sonavert-3.2.pkg");
        FakeUpdateCheck::exitCalls() = 0;
        m_urls.urls.clear();
        // A separate engine on the stack, destroyed at the end of this test.
        QQmlApplicationEngine engine;
        QQuickWindow* win = load(&engine);
        FakeUpdateCheck::answer().clear();
        QVERIFY(win);
        QVERIFY(QTest::qWaitForWindowExposed(win));
        QQuickItem* box = nullptr;
        QTRY_VERIFY((box = win->findChild<QQuickItem*>(QStringLiteral("messageBox"))));
        QCOMPARE(box->property("text").toString(),
                 QStringLiteral("This version of Sonavert software has become obsolete. Please download the latest "
                                "version to install on your computer."));
        QQuickItem* ok = win->findChild<QQuickItem*>(QStringLiteral("msgOk"));
        QVERIFY(ok);
        QTest::mouseClick(win, Qt::LeftButton, Qt::NoModifier, ok->mapToScene(QPointF(5, 5)).toPoint());
        // exitApp only counts, so the test can check the call and carry on.
        QTRY_COMPARE(FakeUpdateCheck::exitCalls(), 1);
        QCOMPARE(m_urls.urls,
                 QList<QUrl>{QUrl(QStringLiteral("https://www.sonavert.invalid/download/sonavert-3.2.pkg"))});
        // Hidden before the local engine goes out of scope.
        win->hide();
    }
};

QTEST_MAIN(TstMainWindow)

#include "tst_mainwindow.moc"
