/*
 * Tests the list model of recent project folders, which is built from the store that ProjectsMgr
 * keeps. Each test writes project folders with a manifest under a "projects" folder in the home
 * directory and usually registers them in the store. It then builds a fresh ProjectsItemModel and
 * checks row order, roles, convert status, import, deletion and the checked set, often watching
 * signals with QSignalSpy. init empties the list before every test. The helpers write manifests
 * and read rows back through DataRole, so each check compares folder paths or ids.
 */
#include "foundation/pathutil.h"
#include "projects/ProjectsItemModel.h"
#include "projects/ProjectsMgr.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

class TestProjectsItemModel : public QObject
{
    Q_OBJECT
private:
    // Test root, set once in initTestCase; init removes every registered folder under it as a
    // whole.
    QString m_root;

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        // On failure QVERIFY returns only from this helper, so the calling test goes on with the
        // failure already recorded.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A folder under the test root with the given manifest bytes, registered in the store.
    QString makeRaw(const QString& name, const QByteArray& manifest, bool save = true)
    {
        const QString dir = QDir(m_root).filePath(name);
        QDir().mkpath(dir);
        writeFile(dir + "/manifest", manifest);
        // With save false the folder exists on disk but the store does not know it; import uses
        // this to add a folder that is not yet listed.
        if (save)
            ProjectsMgr::saveProject(dir);
        return dir;
    }

    // Any "name" key the caller passes is overwritten. For example make("a", {{"created", 100}})
    // writes the JSON object {"created":100,"name":"a"}.
    QString make(const QString& name, QVariantMap manifest, bool save = true)
    {
        manifest.insert("name", name);
        return makeRaw(name, QJsonDocument(QJsonObject::fromVariantMap(manifest)).toJson(), save);
    }

    // Row order is kept, so comparing this list with an expected one also checks the model's sort
    // order.
    static QStringList paths(const ProjectsItemModel& m)
    {
        QStringList out;
        for (int i = 0; i < m.rowCount(); ++i)
            out << m.data(m.index(i, 0), ProjectsItemModel::DataRole).toMap().value("path").toString();
        return out;
    }

    // Returns 0 when no row has that path; the tests treat only an id above 0 as a listed row.
    static qint64 idOf(const ProjectsItemModel& m, const QString& path)
    {
        for (int i = 0; i < m.rowCount(); ++i) {
            const QVariantMap d = m.data(m.index(i, 0), ProjectsItemModel::DataRole).toMap();
            if (d.value("path").toString() == path)
                return d.value("id").toLongLong();
        }
        return 0;
    }

private slots:
    void initTestCase()
    {
        m_root = QDir::home().absoluteFilePath("projects");
        // mkpath also succeeds when the folder already exists from an earlier run.
        QVERIFY(QDir().mkpath(m_root));
    }

    // Every test starts from an empty list: the store drops folders that lost their manifest.
    void init()
    {
        // Folders under the test root are removed whole. Others, such as the home and default-root
        // folders that deleteRefused registers, lose only their manifest, so the folder and its
        // other files stay.
        for (const QVariant& row : ProjectsMgr::recentProjects()) {
            const QString path = row.toMap().value("path").toString();
            if (path.startsWith(m_root + "/"))
                pathutil::rmpath(path);
            else
                QFile::remove(path + "/manifest");
        }
        // A fresh model showing no rows proves that the store dropped every folder without a
        // manifest.
        QCOMPARE(ProjectsItemModel().rowCount(), 0);
    }

    void rolesAndOrder()
    {
        // Expected order c, b, a, none, broken: newest "created" first, with ties won by the later
        // id. Rows without a readable "created" come last, and none (saved after broken) comes
        // before broken.
        const QString a = make("a", {{"created", 100}});
        const QString b = make("b", {{"created", 200}});
        const QString c = make("c", {{"created", 200}}); // same second as b, later id
        const QString broken = makeRaw("broken", "{ not json");
        const QString none = make("none", {}); // no "created"

        ProjectsItemModel m;
        QCOMPARE(paths(m), QStringList({c, b, a, none, broken}));
        // columnCount reports 0, yet index(i, 0) still yields rows, because the rows are read by
        // role.
        QCOMPARE(m.columnCount(), 0);
        // A valid parent index still gives all 5 rows, so the list is flat.
        QCOMPARE(m.rowCount(m.index(2, 0)), 5);
        QVERIFY(!m.parent(m.index(1, 0)).isValid());
        // IdxRole gives back the row number itself.
        QCOMPARE(m.data(m.index(2, 0), ProjectsItemModel::IdxRole), QVariant(2));
        const QVariantMap d = m.data(m.index(4, 0), ProjectsItemModel::DataRole).toMap();
        // The unparseable manifest gives no name, but the row still carries a positive store id.
        QCOMPARE(d.value("name").toString(), QString());
        QVERIFY(d.value("id").toLongLong() > 0);
        // Role 4 is not served, and neither are rows outside 0..4 in the next two checks.
        QCOMPARE(m.data(m.index(0, 0), 4), QVariant());
        QCOMPARE(m.data(m.index(5, 0), ProjectsItemModel::IdxRole), QVariant());
        QCOMPARE(m.data(m.index(-1, 0), ProjectsItemModel::DataRole), QVariant());
        // Role 3 is exposed to views under the name "status".
        QCOMPARE(m.roleNames().value(3), QByteArray("status"));
    }

    // Status is 0 only while "convert" is non-empty and convert_status is 0 or missing. A finished
    // or failed convert, an empty "convert" or no convert keys at all give 1.
    void status_data()
    {
        QTest::addColumn<QVariantMap>("keys");
        QTest::addColumn<int>("status");
        const QString url = "file:///media/talk.mp3";
        QTest::newRow("converting") << QVariantMap{{"convert", url}, {"convert_status", 0}} << 0;
        QTest::newRow("done, file still named") << QVariantMap{{"convert", url}, {"convert_status", 1}} << 1;
        QTest::newRow("failed") << QVariantMap{{"convert", url}, {"convert_status", -1}} << 1;
        QTest::newRow("convert empty") << QVariantMap{{"convert", ""}, {"convert_status", 0}} << 1;
        QTest::newRow("never converted") << QVariantMap{} << 1;
        QTest::newRow("status missing reads as 0") << QVariantMap{{"convert", url}} << 0;
    }

    void status()
    {
        QFETCH(QVariantMap, keys);
        QFETCH(int, status);
        // Every data row reuses the folder "p"; init clears it between rows.
        make("p", keys);
        ProjectsItemModel m;
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(m.data(m.index(0, 0), ProjectsItemModel::StatusRole), QVariant(status));
    }

    void import()
    {
        const QString old = make("old", {{"created", 100}});
        const QString newer = make("newer", {{"created", 300}});
        ProjectsItemModel m;
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        QSignalSpy err(&m, &ProjectsItemModel::lastErrChanged);

        // Without a manifest: refused with the folder's path.
        const QString plain = QDir(m_root).filePath("plain");
        QVERIFY(QDir().mkpath(plain));
        // A folder without a manifest is refused, and lastErr names the manifest path that was
        // looked for.
        QVERIFY(!m.importProject(QUrl::fromLocalFile(plain).toString()));
        QCOMPARE(m.lastErr(), plain + "/manifest not exists.");
        QCOMPARE(err.count(), 1);
        // Setting the same error text again does not emit lastErrChanged a second time.
        QVERIFY(!m.importProject(QUrl::fromLocalFile(plain).toString()));
        QCOMPARE(err.count(), 1); // same text, no second notice
        // A relative path is not resolved; it appears in the message as given.
        QVERIFY(!m.importProject("relative/folder"));
        QCOMPARE(m.lastErr(), QString("relative/folder/manifest not exists."));
        QCOMPARE(inserted.count(), 0);

        // Not in the store yet: inserted at the top, then sorted between the two.
        const QString mid = make("Mid", {{"created", 200}}, false);
        // The folder made with save false is inserted at row 0, which rowsInserted shows. A single
        // dataChanged over rows 0..2 then covers the re-sort: created 200 lands between 300 and
        // 100.
        QVERIFY(m.importProject(QUrl::fromLocalFile(mid).toString()));
        QCOMPARE(paths(m), QStringList({newer, mid, old}));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 0);
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), 2);
        QVERIFY(idOf(m, mid) > 0);

        // Listed already, also written with a trailing slash: nothing changes.
        QVERIFY(m.importProject(QUrl::fromLocalFile(mid).toString()));
        // Importing a listed folder again, with or without a trailing slash, returns true but
        // inserts nothing.
        QVERIFY(m.importProject(QUrl::fromLocalFile(mid + "/").toString()));
        QCOMPARE(m.rowCount(), 3);
        QCOMPARE(inserted.count(), 1);

        // Another letter case is another folder on this disk.
        const QString lower = make("mid", {{"created", 200}}, false);
        QVERIFY(m.importProject(QUrl::fromLocalFile(lower).toString()));
        QCOMPARE(m.rowCount(), 4);
        // A fresh model lists the imported folders too.
        QCOMPARE(ProjectsItemModel().rowCount(), 4);
    }

    // Deletion removes the store files (data, data-wal, data-shm, data.wav), the images folder and
    // the manifest. It leaves other files, so a folder with notes.txt remains and a folder with
    // nothing else is removed.
    void deleteKeepsWhatIsNotTheProjects()
    {
        const QString full = make("full", {{"created", 1}});
        for (const char* f : {"data", "data-wal", "data-shm", "data.wav"})
            writeFile(full + "/" + f, "x");
        QVERIFY(QDir().mkpath(full + "/images"));
        writeFile(full + "/images/0123456789abcdef0123456789abcdef.jpg", "jpg");
        writeFile(full + "/notes.txt", "mine");
        const QString clean = make("clean", {{"created", 2}});
        writeFile(clean + "/data", "x");

        ProjectsItemModel m;
        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
        // clean (created 2) sorts above full (created 1), so row 1 is full.
        QCOMPARE(paths(m), QStringList({clean, full}));
        m.deleteProject(1);
        QCOMPARE(paths(m), QStringList({clean}));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(QDir(full).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList({"notes.txt"}));
        m.deleteProject(0);
        QCOMPARE(m.rowCount(), 0);
        QVERIFY(!QFileInfo::exists(clean));
    }

    // Each row is refused: a manifest that is not a JSON object, or the home folder or default
    // projects root even with a valid manifest.
    void deleteRefused_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QByteArray>("manifest");
        QTest::newRow("unparseable manifest") << "folder" << QByteArray("{ not json");
        QTest::newRow("manifest is an array") << "folder" << QByteArray("[1, 2]");
        QTest::newRow("empty manifest") << "folder" << QByteArray();
        QTest::newRow("home folder") << "home" << QByteArray("{}");
        QTest::newRow("default projects root") << "root" << QByteArray("{}");
    }

    void deleteRefused()
    {
        QFETCH(QString, where);
        QFETCH(QByteArray, manifest);
        QString dir;
        if (where == "folder") {
            dir = makeRaw("kept", manifest);
        } else {
            // The manifest is written straight into home or the default root and registered there,
            // so the test needs a positive id.
            dir = where == "home" ? QDir::homePath() : QUrl(ProjectsMgr::instance()->defaultRootUrl()).toLocalFile();
            writeFile(dir + "/manifest", manifest);
            QVERIFY(ProjectsMgr::saveProject(dir) > 0);
        }
        writeFile(dir + "/data", "db");
        writeFile(dir + "/other.txt", "keep");

        ProjectsItemModel m;
        QCOMPARE(m.rowCount(), 1);
        // The store keeps cleaned paths, so the lookup uses the cleaned form.
        const qint64 id = idOf(m, QDir::cleanPath(dir));
        // The row is checked before the delete attempts to show that a refusal keeps the mark.
        m.setChecked(id, true);
        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
        QSignalSpy count(&m, &ProjectsItemModel::checkedCountChanged);
        const QString refused = QString("Delete %1 failed.").arg(QDir::cleanPath(dir));
        m.deleteProject(0);
        QCOMPARE(m.lastErr(), refused);
        // lastErr is cleared so the next check proves that the bulk delete set the message itself.
        m.setLastErr(QString());
        m.deleteSelProjects();
        QCOMPARE(m.lastErr(), refused);
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(removed.count(), 0);
        // The spy starts after setChecked, so each refused delete emits checkedCountChanged once,
        // even though the count does not change.
        QCOMPARE(count.count(), 2);
        QVERIFY(m.isChecked(id));
        for (const char* f : {"manifest", "data", "other.txt"})
            QVERIFY2(QFileInfo::exists(dir + "/" + f), f);
        // init removes only the manifest from these folders, so the other test files are removed
        // here.
        if (where != "folder") {
            QFile::remove(dir + "/data");
            QFile::remove(dir + "/other.txt");
        }
    }

    // The lock is held by another process, as a second instance of the program holds it.
    void deleteRefusedWhileOpenElsewhere_data()
    {
        QTest::addColumn<bool>("bulk");
        QTest::newRow("row delete") << false;
        QTest::newRow("bulk delete: the others go") << true;
    }

    void deleteRefusedWhileOpenElsewhere()
    {
        QFETCH(bool, bulk);
        const QString open = make("open", {{"created", 2}});
        const QString other = make("other", {{"created", 1}});
        writeFile(open + "/data", "db");
        QProcess holder;
        // flock holds a lock on the project folder. With -o the lock descriptor stays out of the
        // sleep child, so killing holder releases the lock even though sleep lives on.
        holder.start("flock", {"-n", "-o", open, "-c", "echo held; exec sleep 60"});
        // "held" is printed only after the lock is taken, so the model acts while the lock is
        // surely held.
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readAll(), QByteArray("held\n"));

        ProjectsItemModel m;
        QCOMPARE(paths(m), QStringList({open, other}));
        const QString refused = QString("The project %1 is open in another window.").arg(open);
        if (bulk) {
            m.setCheckedAll(true);
            // The bulk delete reports failure, yet the other checked row is still removed; the
            // locked row stays listed and checked.
            QVERIFY(!m.deleteSelProjects());
            QCOMPARE(paths(m), QStringList({open}));
            QVERIFY(m.isChecked(idOf(m, open)));
            QVERIFY(!QFileInfo::exists(other));
        } else {
            QVERIFY(!m.deleteProject(0));
            QCOMPARE(paths(m), QStringList({open, other}));
        }
        QCOMPARE(m.lastErr(), refused);
        for (const char* f : {"manifest", "data"})
            QVERIFY2(QFileInfo::exists(open + "/" + f), f);

        // Closed there, it can go.
        holder.kill();
        holder.waitForFinished();
        // With flock gone, the same row now deletes.
        QVERIFY(m.deleteProject(0));
        QVERIFY(!QFileInfo::exists(open));
    }

    void selectAllThenDelete()
    {
        const QString a = make("a", {{"created", 3}});
        const QString b = make("b", {{"created", 2}});
        const QString broken = makeRaw("broken", "oops");
        const QString c = make("c", {{"created", 1}});
        ProjectsItemModel m;
        // The broken manifest has no "created", so broken sorts last.
        QCOMPARE(paths(m), QStringList({a, b, c, broken}));

        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        QSignalSpy count(&m, &ProjectsItemModel::checkedCountChanged);
        // Checking all rows emits one checkedCountChanged and one dataChanged that spans rows
        // 0..3.
        m.setCheckedAll(true);
        QCOMPARE(m.checkedCount(), 4);
        QCOMPARE(count.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), 3);
        // URLs come in row order as file URLs.
        QCOMPARE(m.selProjectUrls(),
                 QStringList({QUrl::fromLocalFile(a).toString(), QUrl::fromLocalFile(b).toString(),
                              QUrl::fromLocalFile(c).toString(), QUrl::fromLocalFile(broken).toString()}));
        m.setCheckedCount(0); // accepted and ignored
        QCOMPARE(m.checkedCount(), 4);

        // Rows that move up after a removal are looked at too; the one that stays keeps its mark.
        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
        // Three rows go; broken is refused because "oops" is not JSON, and it stays checked.
        m.deleteSelProjects();
        QCOMPARE(paths(m), QStringList({broken}));
        QCOMPARE(removed.count(), 3);
        QCOMPARE(m.checkedCount(), 1);
        QCOMPARE(m.selProjectUrls(), QStringList({QUrl::fromLocalFile(broken).toString()}));
        for (const QString& p : {a, b, c})
            QVERIFY(!QFileInfo::exists(p));

        // Repaired, it goes too; the list and the checked set end empty.
        writeFile(broken + "/manifest", "{}");
        // The repaired manifest "{}" is an object, so this delete succeeds and empties both the
        // list and the checked set.
        m.setCheckedAll(true);
        m.deleteSelProjects();
        QCOMPARE(m.rowCount(), 0);
        QCOMPARE(m.checkedCount(), 0);
    }

    void checkingAndOutOfRange()
    {
        make("a", {});
        ProjectsItemModel m;
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
        QSignalSpy count(&m, &ProjectsItemModel::checkedCountChanged);

        // Any id is accepted, even 42, which matches no row. It is counted once, and the signal
        // fires on each call.
        m.setChecked(42, true);
        m.setChecked(42, true);
        QCOMPARE(m.checkedCount(), 1);
        QCOMPARE(count.count(), 2); // also when nothing changed
        m.setChecked(42, false);
        QVERIFY(!m.isChecked(42));
        QCOMPARE(changed.count(), 0); // the check box changed itself

        count.clear();
        // Row -1 and row 1 are both out of range for one row and are ignored without any signal.
        m.deleteProject(-1);
        m.deleteProject(1);
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(count.count(), 0);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI application.
QTEST_GUILESS_MAIN(TestProjectsItemModel)
#include "tst_projectsitemmodel.moc"
