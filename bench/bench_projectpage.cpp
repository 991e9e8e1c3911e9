// Opens a project of 20,000 segments (written through the project database) in the project page
// of the real window and times it from entering the project to the first frame drawn after the
// transcript list has its rows. The reference is reading the same segments with the SQLite layer
// alone (open with the project key, the same query, rows into the same records), in the same run.
// Times are the best of three (by default); prints both, the ratio (target <= 2) and the peak memory of each.
// Needs a display: run it under Xvfb.
//
// Usage: bench_projectpage [segments] [rounds]

#include "app/CheckUpdateThread.h"
#include "app/LocalOnlyNetworkFactory.h"
#include "app/QmlSetup.h"
#include "bench/common/BenchHome.h"
#include "bench/common/BenchProject.h"
#include "bench/common/PeakMemory.h"
#include "foundation/BaseUtil.h"
#include "foundation/FoundationSetup.h"
#include "foundation/Sqlite3DB.h"
#include "projects/InitablesThread.h"
#include "projects/ProjectsMgr.h"
#include "projects/VoskProDb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

// The window's start-up update check, asking nobody.
class NoUpdateCheck : public CheckUpdateThread
{
    Q_OBJECT
public:
    using CheckUpdateThread::CheckUpdateThread;

protected:
    void run() override {}
};

namespace {

constexpr int kSpeakers = 4;
constexpr double kLimit = 2.0;

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "bench_projectpage: %s\n", qPrintable(what));
    std::exit(1);
}

// The same rows as the page's model reads, with nothing but the SQLite layer.
int readWithSqliteLayer(const QString& dbPath)
{
    Sqlite3DB c;
    c.openThrow(dbPath, VoskProDb::projectKey(), 2);
    Sqlite3Cursor cur =
        c.queryThrow(Sqlite3Sql("select v.id,v.device,v.start,v.end,v.fstart,v.fend,v.html,v.spk_id,s.name,v.item_id"
                                " from vres as v left join speaker as s on s.id=v.spk_id order by v.id asc"));
    QList<VoskProSeg> segs;
    while (cur.moveNext()) {
        VoskProSeg s;
        s.id = cur.getInt64(0);
        s.device = cur.getInt(1);
        s.start = float(cur.getDouble(2));
        s.end = float(cur.getDouble(3));
        s.fstart = cur.getInt64(4);
        s.fend = cur.getInt64(5);
        s.html = cur.getText(6);
        s.spk_id = cur.getInt64(7);
        s.spk_name = cur.getText(8);
        s.item_id = cur.getInt64(9);
        segs.append(s);
    }
    return segs.size();
}

QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

// Runs the event loop until `done` holds, checking after each frame; false after `ms`.
template <typename Done>
bool waitFor(QQuickWindow* win, int ms, Done done)
{
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    const QMetaObject::Connection c = QObject::connect(win, &QQuickWindow::afterAnimating, &loop, [&] {
        if (done())
            loop.quit();
        else
            win->update();
    });
    timeout.start(ms);
    win->update();
    if (!done())
        loop.exec();
    QObject::disconnect(c);
    return done();
}

// Times from the start of the navigation, in nanoseconds.
struct Opening
{
    qint64 enteredNs = -1; // the controller is published
    qint64 initNs = -1;    // the initialiser thread has read the project
    qint64 rowsNs = -1;    // the list has its rows, before that frame's sync
    qint64 ns = -1;        // that frame is swapped
    int rows = 0;
};

// Opens the project in the page and waits for the first frame swapped after the transcript list
// has its rows. The frame may be swapped on the render thread.
Opening openInPage(QQuickWindow* win, QObject* nav, const QString& url, int expectedRows)
{
    std::atomic<bool> rowsShown{false};
    std::atomic<qint64> swappedAt{-1};
    std::atomic<qint64> initAt{-1};
    Opening o;
    QElapsedTimer t;
    QEventLoop loop;
    // The page enters the project while it is made, then starts its initialiser.
    const QMetaObject::Connection onEntered =
        QObject::connect(ProjectsMgr::instance(), &ProjectsMgr::cpChanged, win, [&] {
            if (o.enteredNs >= 0 || !ProjectsMgr::instance()->cp())
                return;
            o.enteredNs = t.nsecsElapsed();
            for (InitablesThread* thread : win->findChildren<InitablesThread*>())
                QObject::connect(
                    thread, &InitablesThread::initFinished, win,
                    [&](bool) {
                        if (initAt < 0)
                            initAt = t.nsecsElapsed();
                    },
                    Qt::DirectConnection);
        });
    const QMetaObject::Connection onAnimating = QObject::connect(win, &QQuickWindow::afterAnimating, win, [&] {
        // Before the frame's sync: the list and its rows are in this frame.
        if (rowsShown)
            return;
        QQuickItem* list = findItem(win->contentItem(), QStringLiteral("conversationList"));
        if (list && list->property("count").toInt() >= expectedRows) {
            o.rowsNs = t.nsecsElapsed();
            rowsShown = true;
        } else
            win->update();
    });
    const QMetaObject::Connection onSwapped = QObject::connect(
        win, &QQuickWindow::frameSwapped, win,
        [&] {
            if (rowsShown && swappedAt < 0) {
                swappedAt = t.nsecsElapsed();
                QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
            }
        },
        Qt::DirectConnection);
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(120000);

    t.start();
    const QVariantMap props{{QStringLiteral("projectUrl"), url}};
    QMetaObject::invokeMethod(nav, "nav", Q_ARG(QVariant, QStringLiteral("MainContentFrame.qml")),
                              Q_ARG(QVariant, props));
    win->update();
    loop.exec();
    QObject::disconnect(onEntered);
    QObject::disconnect(onAnimating);
    QObject::disconnect(onSwapped);
    if (swappedAt < 0)
        fail(QStringLiteral("the transcript list was not shown within two minutes"));
    o.ns = swappedAt;
    o.initNs = initAt;
    QQuickItem* list = findItem(win->contentItem(), QStringLiteral("conversationList"));
    o.rows = list ? list->property("count").toInt() : 0;
    return o;
}

void leavePage(QQuickWindow* win, QObject* nav)
{
    QMetaObject::invokeMethod(nav, "nav", Q_ARG(QVariant, QStringLiteral("Home.qml")), Q_ARG(QVariant, QVariantMap()));
    if (!waitFor(win, 30000, [nav] { return nav->property("currentSource").toString() == QLatin1String("Home.qml"); }))
        fail(QStringLiteral("the page was not left"));
    ProjectsMgr::instance()->existProject();
    // The old page and controller go with deferred deletes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QTemporaryDir tmp;
    if (!tmp.isValid())
        fail(QStringLiteral("no temporary folder"));
    benchhome::use(tmp.path());
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        fail(QStringLiteral("no display; run it under Xvfb"));
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QGuiApplication app(argc, argv);
    FoundationSetup::useCNumbers();

    QString err;
    const QString url =
        benchproject::make(tmp.filePath(QStringLiteral("projects")), QStringLiteral("Bench"), count, kSpeakers, &err);
    if (url.isEmpty())
        fail(err);
    const QString dbPath = QDir(QUrl(url).toLocalFile()).absoluteFilePath(ProjectFiles::kDatabase);

    // The reference first, before the window's memory is in the process.
    peakmem::resetPeak();
    const long refBaseKb = peakmem::currentKb();
    qint64 refNs = -1;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        int rows = 0;
        try {
            rows = readWithSqliteLayer(dbPath);
        } catch (const std::exception& e) {
            fail(QString::fromUtf8(e.what()));
        }
        const qint64 ns = t.nsecsElapsed();
        if (rows != count)
            fail(QStringLiteral("the SQLite layer read %1 rows").arg(rows));
        refNs = refNs < 0 ? ns : std::min(refNs, ns);
    }
    const long refPeakKb = peakmem::peakKb();

    QmlSetup::registerTypes([] { QmlSetup::registerType<NoUpdateCheck>("CheckUpdateThread"); });
    QTranslator translator;
    QmlSetup::installCatalogue(translator);
    QQmlApplicationEngine engine;
    gQmlEngine = &engine;
    LocalOnlyNetworkFactory network;
    engine.setNetworkAccessManagerFactory(&network);
    QmlSetup::setRootProperties(&engine, &app);
    engine.load(QUrl(QStringLiteral("qrc:/main.qml")));
    if (engine.rootObjects().isEmpty())
        fail(QStringLiteral("the window did not load"));
    auto* win = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!win)
        fail(QStringLiteral("the root is no window"));
    engine.rootContext()->setContextProperty(QStringLiteral("mainwin"), win);
    QObject* nav = win->findChild<QObject*>(QStringLiteral("navUtil"));
    if (!nav)
        fail(QStringLiteral("no page stack"));
    if (!waitFor(win, 30000, [win] { return win->isExposed(); }))
        fail(QStringLiteral("the window was not shown"));

    // The row after the segments is the live partial row.
    const int expectedRows = count + 1;
    qint64 pageNs = -1;
    long pageBaseKb = 0, pagePeakKb = 0;
    for (int round = 0; round < rounds; ++round) {
        QCoreApplication::processEvents();
        const bool first = round == 0;
        if (first) {
            peakmem::resetPeak();
            pageBaseKb = peakmem::currentKb();
        }
        const Opening o = openInPage(win, nav, url, expectedRows);
        if (first)
            pagePeakKb = peakmem::peakKb();
        if (o.rows != expectedRows)
            fail(QStringLiteral("the list shows %1 rows, not %2").arg(o.rows).arg(expectedRows));
        std::printf("page round %d: %7.1f ms (entered %.1f, read %.1f, rows in the list %.1f)\n", round + 1, o.ns / 1e6,
                    o.enteredNs / 1e6, o.initNs / 1e6, o.rowsNs / 1e6);
        pageNs = pageNs < 0 ? o.ns : std::min(pageNs, o.ns);
        leavePage(win, nav);
    }

    const double ratio = double(pageNs) / double(std::max<qint64>(refNs, 1));
    std::printf("segments: %d\n", count);
    std::printf("SQLite layer read:      %8.1f ms  peak %.1f MB (%.1f MB above the start)\n", refNs / 1e6,
                peakmem::mb(refPeakKb), peakmem::mb(refPeakKb - refBaseKb));
    std::printf("project page to frame:  %8.1f ms  peak %.1f MB (%.1f MB above the open window)\n", pageNs / 1e6,
                peakmem::mb(pagePeakKb), peakmem::mb(pagePeakKb - pageBaseKb));
    std::printf("ratio (page / SQLite layer): %.2f (target <= %.0f) %s\n", ratio, kLimit,
                ratio <= kLimit ? "ok" : "ABOVE TARGET");
    return 0;
}

#include "bench_projectpage.moc"
