/*
 * Tests that ProjectsMgr opens a folder only when its manifest is a JSON object. With a project
 * already open, entering a folder whose manifest is missing, unparseable, an array, a string or
 * empty must fail with "invalid project.". That failure must keep the current controller, emit no
 * cpChanged and leave the folder's files unchanged. A manifest of "{}" opens, gives an empty
 * project name, and existProject clears cp again.
 */
#include "projects/ProjectMainController.h"
#include "projects/ProjectsMgr.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

// Entering a project folder: only a folder whose manifest is a JSON object is a project to open.
class TestProjectsMgr : public QObject
{
    Q_OBJECT
private:
    // Lives for the whole test object; each data row uses its own subfolder named after the data
    // tag.
    QTemporaryDir m_dir;

private slots:
    void enterRefusesWhatIsNoProject_data()
    {
        QTest::addColumn<QByteArray>("manifest"); // null: no manifest at all
        QTest::newRow("no manifest") << QByteArray();
        QTest::newRow("not json") << QByteArray("{ not json");
        QTest::newRow("an array") << QByteArray("[1, 2]");
        QTest::newRow("a string") << QByteArray("\"name\"");
        QTest::newRow("empty file") << QByteArray("");
    }

    void enterRefusesWhatIsNoProject()
    {
        QFETCH(QByteArray, manifest);
        ProjectsMgr* mgr = ProjectsMgr::instance();
        // A real project is created and entered first, so the refused entry can be shown to keep
        // it open.
        const QString url = mgr->createProject("open", QUrl::fromLocalFile(m_dir.path()).toString(), "en-s", 0.5, true);
        QVERIFY(mgr->enterProject(url));
        ProjectMainController* open = mgr->cp();

        const QString folder = m_dir.filePath(QString("other-%1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        if (!manifest.isNull()) {
            QFile f(folder + "/manifest");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(manifest);
        }
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        mgr->setLastErr(QString());
        QSignalSpy cpChanged(mgr, &ProjectsMgr::cpChanged);
        QVERIFY(!mgr->enterProject(QUrl::fromLocalFile(folder).toString()));
        QCOMPARE(mgr->lastErr(), QString("invalid project."));
        QCOMPARE(mgr->cp(), open);
        QCOMPARE(cpChanged.count(), 0);
        // Pending events run before the listing is compared, so deferred work that wrote into the
        // folder would show up.
        QCoreApplication::processEvents();
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        // Closes the open project before the next data row.
        mgr->existProject();
    }

    void enterTakesAManifestObject()
    {
        ProjectsMgr* mgr = ProjectsMgr::instance();
        const QString folder = m_dir.filePath("minimal");
        QVERIFY(QDir().mkpath(folder));
        QFile f(folder + "/manifest");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{}");
        f.close();
        QVERIFY(mgr->enterProject(QUrl::fromLocalFile(folder).toString()));
        QVERIFY(mgr->cp());
        // A manifest without "name" gives an empty project name.
        QCOMPARE(mgr->cp()->projectName(), QString());
        mgr->existProject();
        QVERIFY(!mgr->cp());
    }
};

QTEST_GUILESS_MAIN(TestProjectsMgr)
#include "tst_projectsmgr.moc"
