// Exports on the real program, driven by real pointer and key input: two projects checked on the
// projects page, Export, the folder typed into the folder dialog, the settings form filled in and
// saved, the export page run to its end and closed; once as text with speakers and times, once as
// HTML with highlights. The files are read back from the dated export folders. Screenshots go to
// the build folder.
#include "../export/ExportFixture.h"
#include "AppDriver.h"
#include "ExportDriver.h"
#include "ExportLayout.h"
#include "MainWindow.h"

#include <QDate>
#include <QTextDocument>

using namespace exportdrive;
using namespace fixture;
using namespace layout;

class TestExportRun : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_tmp;
    QString m_saveRoot;
    QString m_opened; // where the stand-in for the desktop's opener writes what it was asked to open
    QString m_bin;

    static QString shotDir() { return QStringLiteral(SONAVERT_BINARY_DIR "/screenshots/exportrun"); }

    QProcessEnvironment appEnv() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SDL_AUDIODRIVER", "dummy");
        env.insert("PATH", m_bin + QLatin1Char(':') + env.value("PATH"));
        return env;
    }

    QString startApp(AppDriver& drv) { return startMainWindow(drv, appEnv()); }

    QString opened() const { return QString::fromUtf8(readFile(m_opened)).trimmed(); }

    static QString plainOfHtml(const QByteArray& html)
    {
        QTextDocument doc;
        doc.setHtml(QString::fromUtf8(html));
        return doc.toPlainText();
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs a display");
        QVERIFY(m_tmp.isValid());
        m_saveRoot = QDir::home().absoluteFilePath("Exports");
        QVERIFY(QDir().mkpath(m_saveRoot));

        // The desktop's opener is not part of the program: a stand-in notes what the program opens.
        m_bin = m_tmp.filePath("bin");
        m_opened = m_tmp.filePath("opened.txt");
        QVERIFY(QDir().mkpath(m_bin));
        QFile opener(m_bin + "/xdg-open");
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write(QStringLiteral("#!/bin/sh\necho \"$1\" > '%1'\n").arg(m_opened).toUtf8());
        opener.close();
        QVERIFY(opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner));

        ProjectMainController* cp = newProject("Alpha");
        QVERIFY(cp);
        VoskProDb* db = cp->database().data();
        const qint64 ann = addSpeaker(db, 1, "Ann");
        const qint64 bob = addSpeaker(db, 2, "Bob");
        addSeg(db, " good morning everyone", 0.5f, ann);
        const qint64 budget = addSeg(db, " the budget is ready", 2.25f, bob, 1);
        db->addCItem(budget, "the budget", 1);
        ProjectsMgr::instance()->existProject();

        cp = newProject("Beta");
        QVERIFY(cp);
        db = cp->database().data();
        addSeg(db, " hello from the second project", 1.0f, addSpeaker(db, 3, "Cy"));
        ProjectsMgr::instance()->existProject();
    }

    void exportTwoProjectsAsTextThenHtml()
    {
        AppDriver drv(shotDir());
        QVERIFY(drv.startWindowManager());
        const QString wid = startApp(drv);
        QVERIFY2(!wid.isEmpty(), "the main window did not show its home page");

        QVERIFY(AppDriver::clickIn(wid, kNavProjects));
        QVERIFY(drv.waitShown(wid, [](const QImage& img) {
            return AppDriver::pixels(img, kFirstProjectRowArea, QColor(0x33, 0x33, 0x33), 40).size() > 50;
        }));
        drv.shot("01-projects");
        for (int row : {0, 1}) {
            if (!checkRow(drv, wid, row)) {
                drv.shot(QStringLiteral("02-not-checked-%1").arg(row));
                QFAIL("a row's check box did not show checked");
            }
        }
        AppDriver::moveIn(wid, kExportButton + QPoint(300, 0)); // off the rows, so only checked boxes show
        QTest::qWait(200);
        drv.shot("02-selected");

        // Text with speakers and times.
        const QString day = QDate::currentDate().toString("yyyyMMdd");
        QPoint ok;
        QVERIFY(exportSelected(drv, wid, m_saveRoot, {0, {kWithSpeakerSwitch, kWithTimeSwitch}}, 2, "03-txt", &ok));
        const QDir first(m_saveRoot + "/Export-" + day);
        QCOMPARE(
            readFile(first.filePath("Alpha/Alpha.txt")),
            QByteArray("00:00:00,500\nAnn:\ngood morning everyone\n\n00:00:02,250\nBob:\nthe budget is ready\n\n"));
        QCOMPARE(readFile(first.filePath("Beta/Beta.txt")),
                 QByteArray("00:00:01,000\nCy:\nhello from the second project\n\n"));
        QVERIFY(!first.exists("Alpha/Highlights_and_Comments.txt"));

        // OK ends the page, opens the export folder and goes back to the projects page.
        QVERIFY(AppDriver::clickIn(wid, ok));
        QTRY_COMPARE_WITH_TIMEOUT(opened(), QUrl::fromLocalFile(first.absolutePath()).toString(), 10000);
        QVERIFY(drv.waitShown(wid, [](const QImage& img) {
            return AppDriver::pixels(img, kFirstProjectRowArea, QColor(0x33, 0x33, 0x33), 40).size() > 50;
        }));
        drv.shot("04-back-to-projects");

        // HTML with highlights, from the same selection into the same folder: a dated folder of its own.
        QVERIFY(exportSelected(drv, wid, m_saveRoot, {2, {kWithHLCMMTSwitch}}, 2, "05-html", &ok));
        QStringList dirs = QDir(m_saveRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed);
        QCOMPARE(dirs.size(), 2);
        QCOMPARE(dirs.first(), "Export-" + day);
        QVERIFY2(dirs.last().startsWith("Export-" + day), qPrintable(dirs.last()));
        const QDir second(m_saveRoot + '/' + dirs.last());
        const QString alpha = plainOfHtml(readFile(second.filePath("Alpha/Alpha.html")));
        QVERIFY2(alpha.contains("good morning everyone") && alpha.contains("the budget is ready"), qPrintable(alpha));
        const QString beta = plainOfHtml(readFile(second.filePath("Beta/Beta.html")));
        QVERIFY2(beta.contains("hello from the second project"), qPrintable(beta));
        const QString hl = plainOfHtml(readFile(second.filePath("Alpha/Highlights_and_Comments.html")));
        QVERIFY2(hl.contains("the budget"), qPrintable(hl));

        QVERIFY(AppDriver::clickIn(wid, ok));
        QTRY_COMPARE_WITH_TIMEOUT(opened(), QUrl::fromLocalFile(second.absolutePath()).toString(), 10000);
        drv.shot("06-done");

        QVERIFY(AppDriver::clickIn(wid, kCloseButton));
        QVERIFY(drv.waitAppExit(20000));
        QCOMPARE(drv.app().exitCode(), 0);
    }
};

QTEST_MAIN(TestExportRun)
#include "tst_exportrun.moc"
