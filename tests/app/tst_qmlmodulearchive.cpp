/*
 * Checks QmlModuleArchive::install(exeDir, moduleDir) on a bundle layout built in a fresh
 * temporary folder for each test. exeDir is bundle/MacOS and the archive sits at
 * bundle/Resources/_qml_zip. When the archive is there, install unpacks it under moduleDir,
 * returns moduleDir/Resources/qml as the import path, and makes moduleDir/Plugins a symbolic link
 * to bundle/Plugins. The archives are written by python3's zipfile module, so these tests need
 * python3 on the path.
 */
#include "app/QmlModuleArchive.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestQmlModuleArchive : public QObject
{
    Q_OBJECT
private:
    // Held by pointer so that init can replace it for each test; the previous folder is deleted
    // together with its contents.
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_exeDir, m_moduleDir;

    static bool makeZip(const QString& zipPath)
    {
        const QString script = QStringLiteral("import sys, zipfile\n"
                                              "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                              "    z.writestr('Resources/qml/Demo/qmldir', 'module Demo\\n')\n");
        // QProcess::execute returns the exit code, or a negative value when python3 cannot be
        // started or crashes, so only 0 counts as success.
        return QProcess::execute(QStringLiteral("python3"), {QStringLiteral("-c"), script, zipPath}) == 0;
    }

private slots:
    void init()
    {
        m_tmp.reset(new QTemporaryDir);
        QVERIFY(m_tmp->isValid());
        const QDir root(m_tmp->path());
        m_exeDir = root.filePath(QStringLiteral("bundle/MacOS"));
        // The module folder lies outside the bundle, next to it under data/.
        m_moduleDir = root.filePath(QStringLiteral("data/.qml"));
        QVERIFY(QDir().mkpath(m_exeDir));
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("bundle/Resources"))));
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("bundle/Plugins"))));
    }

    void noArchiveDoesNothing()
    {
        // Without an archive, install returns an empty string and creates nothing.
        QCOMPARE(QmlModuleArchive::install(m_exeDir, m_moduleDir), QString());
        QVERIFY(!QFileInfo::exists(m_moduleDir));
    }

    void unpacksAndLinksEveryStart_data()
    {
        QTest::addColumn<QString>("before"); // what "Plugins" is before the start
        QTest::newRow("nothing") << "";
        QTest::newRow("stale link") << "link";
        QTest::newRow("plain file") << "file";
    }

    void unpacksAndLinksEveryStart()
    {
        QFETCH(QString, before);
        QVERIFY(makeZip(QDir(m_exeDir).filePath(QStringLiteral("../Resources/_qml_zip"))));
        QVERIFY(QDir().mkpath(m_moduleDir));
        const QString link = m_moduleDir + QStringLiteral("/Plugins");
        // Both a dangling link and a plain file in the way must be replaced by a fresh link.
        if (before == "link")
            QVERIFY(QFile::link(QStringLiteral("/nonexistent"), link));
        if (before == "file") {
            QFile f(link);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The second run finds the files and link left by the first and must give the same result,
        // so install repeats its work on every start.
        for (int run = 0; run < 2; ++run) {
            const QString importPath = QmlModuleArchive::install(m_exeDir, m_moduleDir);
            QCOMPARE(importPath, m_moduleDir + QStringLiteral("/Resources/qml"));
            QVERIFY(QFile::exists(importPath + QStringLiteral("/Demo/qmldir")));
            QVERIFY(QFileInfo(link).isSymLink());
            // The target is compared after cleanPath, so ".../bundle/MacOS/../Plugins" becomes
            // ".../bundle/Plugins".
            QCOMPARE(QFileInfo(link).symLinkTarget(), QDir::cleanPath(m_exeDir + QStringLiteral("/../Plugins")));
        }
    }

    void realFolderNamedPluginsIsKept()
    {
        QVERIFY(makeZip(QDir(m_exeDir).filePath(QStringLiteral("../Resources/_qml_zip"))));
        // This is a real folder named Plugins that holds content of its own.
        QVERIFY(QDir().mkpath(m_moduleDir + QStringLiteral("/Plugins/mine")));
        QmlModuleArchive::install(m_exeDir, m_moduleDir);
        QVERIFY(QFileInfo(m_moduleDir + QStringLiteral("/Plugins/mine")).isDir());
        // install leaves the folder in place and does not put a link where it stands.
        QVERIFY(!QFileInfo(m_moduleDir + QStringLiteral("/Plugins")).isSymLink());
    }
};

QTEST_GUILESS_MAIN(TestQmlModuleArchive)
#include "tst_qmlmodulearchive.moc"
