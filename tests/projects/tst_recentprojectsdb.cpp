/*
 * Tests RecentProjectsDb, the SQLite store of recently used project folders. It checks schema
 * creation, cleaned and deduplicated paths, ordering by dt and then id, touch, and the SQL
 * function fvalid. It also covers hiding and later purging of folders that lost their manifest,
 * keeping folders whose parent is gone, and quiet failure on a broken or unopenable file. For the
 * concurrency test the same executable is started six times as a child; main sees kSaverEnv and
 * runs saverLoop instead of the tests.
 */
#include "foundation/Sqlite3Cursor.h"
#include "foundation/Sqlite3Sql.h"
#include "foundation/pathutil.h"
#include "projects/ProjectManifest.h"
#include "projects/RecentProjectsDb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#include <sqlcipher/sqlite3.h>

namespace {

// Its value is the database file that a child process saves into.
const char* const kSaverEnv = "TST_RECENT_SAVER_DB";
// Every child saves the same 300 paths, so the shared store must end with exactly 300 rows.
constexpr int kSaves = 300;

QString savedPath(int i)
{
    // These folders need not exist; saving a folder whose parent is missing still succeeds.
    return QStringLiteral("/projects/shared/Project %1").arg(i);
}

// Child process: once the go file appears, save the same folders as every other child.
int saverLoop(const QString& file)
{
    // Waits up to 20 s for the go file so the children start together. It returns 3 on the first
    // failed save, and the parent sees that as the exit code.
    RecentProjectsDb db(file);
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(file + QStringLiteral(".go")) && t.elapsed() < 20000)
        QThread::yieldCurrentThread();
    for (int i = 0; i < kSaves; ++i) {
        // As instances of the program do, not back to back: a waiting writer polls for the lock
        // and would starve behind five others that retake it at once.
        QThread::usleep(2000);
        // A result of 0 or less means the save failed.
        if (db.saveProject(savedPath(i)) <= 0) {
            fprintf(stderr, "save %d failed after %lld ms: %s\n", i, t.elapsed(), sqlite3_errmsg(db.handle));
            return 3;
        }
    }
    return 0;
}

// A project folder: the folder with a manifest in it.
QString makeProject(const QDir& root, const QString& name)
{
    root.mkpath(name);
    const QString dir = root.filePath(name);
    ProjectManifest::saveProjectManifest(ProjectManifest::manifestPath(dir), {{"name", name}});
    return dir;
}

// Binds at most one text parameter and returns the first column of the first row, or -1 when there
// is no row.
qint64 scalar(Sqlite3DB& db, const QString& sql, const QString& arg = QString())
{
    Sqlite3Sql q(sql);
    if (!arg.isNull())
        q.addTextParam(arg);
    Sqlite3Cursor cur = db.queryThrow(q);
    return cur.moveNext() ? cur.getInt64(0) : -1;
}

// Sets dt directly so ordering checks do not depend on saves falling in different seconds.
void setDt(Sqlite3DB& db, qint64 id, qint64 dt)
{
    Sqlite3Sql q("update projects set dt=? where id=?");
    q.addInt64Param(dt);
    q.addInt64Param(id);
    db.executeThrow(q);
}

QList<qint64> ids(const QList<ProjectItem>& items)
{
    QList<qint64> out;
    for (const ProjectItem& p : items)
        out.append(p.id);
    return out;
}

} // namespace

class TstRecentProjectsDb : public QObject
{
    Q_OBJECT
private slots:
    void firstStartCreatesSchema();
    void defaultStoreLivesInDataFolder();
    void savingSamePathKeepsRowAndTime();
    void orderByDtThenId();
    void touchRefreshesTime();
    void fvalidTestsManifest_data();
    void fvalidTestsManifest();
    void deletedProjectDisappears();
    void unmountedProjectIsKept();
    void brokenStoreFailsQuietly();
    void processesSavingAtOnceKeepOneRowPerPath();

private:
    QTemporaryDir m_tmp;
    // Each test gets its own database file in the shared temporary folder.
    QString dbFile(const char* name) { return m_tmp.filePath(QString::fromLatin1(name)); }
};

void TstRecentProjectsDb::firstStartCreatesSchema()
{
    const QString file = dbFile("first.db");
    RecentProjectsDb db(file);
    QVERIFY(db.isOpen());
    QVERIFY(QFileInfo::exists(file));
    // Opening a new file creates the projects table and both indexes.
    QCOMPARE(scalar(db, "select count(*) from sqlite_master where type='table' and name='projects'"), 1);
    QCOMPARE(scalar(db, "select count(*) from sqlite_master where type='index' and name in "
                        "('idx_projects_dt','idx_projects_path')"),
             2);
    QVERIFY(db.projects().isEmpty());
    // Serialized mode: the connection carries its own mutex.
    QVERIFY(sqlite3_db_mutex(db.handle) != nullptr);
}

void TstRecentProjectsDb::defaultStoreLivesInDataFolder()
{
    // instance returns the same store every time, kept in the application data folder.
    QCOMPARE(RecentProjectsDb::defaultPath(), appDataDir().filePath("projects.db"));
    RecentProjectsDb& store = RecentProjectsDb::instance();
    QCOMPARE(&store, &RecentProjectsDb::instance());
    QVERIFY(store.isOpen());
}

void TstRecentProjectsDb::savingSamePathKeepsRowAndTime()
{
    QTemporaryDir root;
    const QString proj = makeProject(QDir(root.path()), "Alpha");
    RecentProjectsDb db(dbFile("same.db"));
    const qint64 id = db.saveProject(proj);
    QVERIFY(id > 0);
    // A fixed dt shows that saving the same path again keeps both the row and its time.
    setDt(db, id, 1000);
    QCOMPARE(db.saveProject(proj), id);
    // Another spelling of the same folder is cleaned to the stored one.
    QCOMPARE(db.saveProject(proj + "/../Alpha/"), id);
    QCOMPARE(scalar(db, "select count(*) from projects"), 1);
    // The first row in a fresh file has id 1.
    QCOMPARE(scalar(db, "select dt from projects where id=1"), 1000);
    const QList<ProjectItem> items = db.projects();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().path, QDir::cleanPath(proj));
}

void TstRecentProjectsDb::orderByDtThenId()
{
    QTemporaryDir root;
    const QDir r(root.path());
    RecentProjectsDb db(dbFile("order.db"));
    const qint64 a = db.saveProject(makeProject(r, "A"));
    const qint64 b = db.saveProject(makeProject(r, "B"));
    const qint64 c = db.saveProject(makeProject(r, "C"));
    const qint64 d = db.saveProject(makeProject(r, "D"));
    setDt(db, a, 200);
    setDt(db, b, 300);
    setDt(db, c, 200);
    setDt(db, d, 100);
    // Highest dt first, and ties go to the later id: b (300), c (200, later), a (200), d (100).
    QCOMPARE(ids(db.projects()), (QList<qint64>{b, c, a, d}));
}

void TstRecentProjectsDb::touchRefreshesTime()
{
    QTemporaryDir root;
    const QDir r(root.path());
    RecentProjectsDb db(dbFile("touch.db"));
    const QString pa = makeProject(r, "A");
    const qint64 a = db.saveProject(pa);
    const qint64 b = db.saveProject(makeProject(r, "B"));
    setDt(db, a, 100);
    setDt(db, b, 200);
    QCOMPARE(ids(db.projects()), (QList<qint64>{b, a}));
    // Touch cleans the path, so the trailing slash still matches. It sets dt to now, which moves a
    // above b.
    db.touch(pa + "/");
    QVERIFY(scalar(db, "select dt from projects where id=1") >= QDateTime::currentSecsSinceEpoch() - 5);
    QCOMPARE(ids(db.projects()), (QList<qint64>{a, b}));
    db.touch(r.filePath("nobody")); // no row: nothing happens
    QCOMPARE(scalar(db, "select count(*) from projects"), 2);
}

void TstRecentProjectsDb::fvalidTestsManifest_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("valid");
    // fvalid is 1 only for a folder holding a manifest that is a file; a folder named manifest
    // gives 0.
    QTest::newRow("folder with manifest") << "project" << 1;
    QTest::newRow("folder without manifest") << "empty" << 0;
    QTest::newRow("missing folder") << "missing" << 0;
    QTest::newRow("manifest is a folder") << "dirmanifest" << 0;
}

void TstRecentProjectsDb::fvalidTestsManifest()
{
    QFETCH(QString, kind);
    QFETCH(int, valid);
    QTemporaryDir root;
    const QDir r(root.path());
    QString path = r.filePath("x");
    if (kind == "project")
        path = makeProject(r, "x");
    else if (kind == "empty")
        r.mkpath("x");
    else if (kind == "dirmanifest")
        r.mkpath("x/manifest");
    RecentProjectsDb db(dbFile("fvalid.db"));
    QCOMPARE(scalar(db, "select fvalid(?)", path), qint64(valid));
}

void TstRecentProjectsDb::deletedProjectDisappears()
{
    QTemporaryDir root;
    const QDir r(root.path());
    const QString file = dbFile("deleted.db");
    qint64 keep = 0;
    {
        RecentProjectsDb db(file);
        keep = db.saveProject(makeProject(r, "Keep"));
        const QString gone = makeProject(r, "Gone");
        db.saveProject(gone);
        QCOMPARE(db.projects().size(), 2);
        QVERIFY(QDir(gone).removeRecursively());
        // Gone from the list at once, from the file at the next start.
        QCOMPARE(ids(db.projects()), QList<qint64>{keep});
        QCOMPARE(scalar(db, "select count(*) from projects"), 2);
    }
    // Reopening the file purges the row whose folder lost its manifest.
    RecentProjectsDb again(file);
    QCOMPARE(scalar(again, "select count(*) from projects"), 1);
    QCOMPARE(ids(again.projects()), QList<qint64>{keep});
}

void TstRecentProjectsDb::unmountedProjectIsKept()
{
    QTemporaryDir root;
    const QString file = dbFile("unmounted.db");
    {
        RecentProjectsDb db(file);
        // A folder on a disk that is not there: not even its parent exists.
        QVERIFY(db.saveProject(root.filePath("volume/Project")) > 0);
        // The row is hidden while the folder is missing but, unlike a deleted folder whose parent
        // still exists, it survives a reopen.
        QVERIFY(db.projects().isEmpty());
    }
    RecentProjectsDb again(file);
    QCOMPARE(scalar(again, "select count(*) from projects"), 1);
    // Once the disk is back, the project is listed again.
    makeProject(QDir(root.filePath("volume")), "Project");
    QCOMPARE(again.projects().size(), 1);
}

void TstRecentProjectsDb::brokenStoreFailsQuietly()
{
    const QString file = dbFile("broken.db");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 4096 bytes that are not a database: every call still returns empty or 0 without
        // throwing.
        f.write(QByteArray(4096, 'z'));
    }
    RecentProjectsDb db(file);
    QVERIFY(db.projects().isEmpty());
    QCOMPARE(db.saveProject(m_tmp.path()), 0);
    db.touch(m_tmp.path());

    // The parent folder does not exist, so the store cannot open.
    RecentProjectsDb nowhere(m_tmp.filePath("no/such/folder/projects.db"));
    QVERIFY(!nowhere.isOpen());
    QVERIFY(nowhere.projects().isEmpty());
    QCOMPARE(nowhere.saveProject(m_tmp.path()), 0);
    nowhere.touch(m_tmp.path());
}

void TstRecentProjectsDb::processesSavingAtOnceKeepOneRowPerPath()
{
    const QString file = dbFile("shared.db");
    {
        // Created and closed first so the children find the schema already in place.
        RecentProjectsDb create(file);
    }
    std::vector<std::unique_ptr<QProcess>> savers;
    for (int i = 0; i < 6; ++i) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kSaverEnv), file);
        p->setProcessEnvironment(env);
        // The children's stderr messages appear in the test output.
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        // Runs this same executable; the environment variable sends it into saverLoop.
        p->start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(p->waitForStarted());
        savers.push_back(std::move(p));
    }
    // Gives the children time to open the store before the go file releases them.
    QTest::qWait(300);
    QFile go(file + ".go");
    QVERIFY(go.open(QIODevice::WriteOnly));
    go.close();
    for (auto& p : savers) {
        QVERIFY(p->waitForFinished(120000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }
    RecentProjectsDb db(file);
    // Six writers saving 300 paths end with 300 rows and 300 distinct paths, so each path has
    // exactly one row.
    QCOMPARE(scalar(db, "select count(*) from projects"), qint64(kSaves));
    QCOMPARE(scalar(db, "select count(distinct path) from projects"), qint64(kSaves));
}

int main(int argc, char** argv)
{
    // The environment is checked before any test setup, so a child never runs the test suite.
    const QByteArray saverDb = qgetenv(kSaverEnv);
    if (!saverDb.isEmpty()) {
        QCoreApplication app(argc, argv);
        return saverLoop(QString::fromLocal8Bit(saverDb));
    }
    QCoreApplication app(argc, argv);
    TstRecentProjectsDb t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_recentprojectsdb.moc"
