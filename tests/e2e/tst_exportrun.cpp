// Exports on the real program, driven by real pointer and key input: two projects checked on the
// projects page, Export, the folder typed into the folder dialog, the settings form filled in and
// saved, the export page run to its end and closed; once as text with speakers and times, once as
// HTML with highlights. The files are read back from the dated export folders. Screenshots go to
// the build folder.
#include "../export/ExportFixture.h"
#include "AppDriver.h"
#include "ExportLayout.h"
#include "MainWindow.h"

#include <QDate>
#include <QTextDocument>

using namespace fixture;
using namespace layout;

namespace {

struct FormChoice
{
    int typeIndex = 0; // in the order the type box lists them: TXT, PDF, HTML, DOCX
    QVector<QPoint> switches;
};

} // namespace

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

    static QPoint rowCheck(int row) { return kFirstRowCheck + QPoint(0, row * kProjectRowPitch); }

    static QRect around(QPoint p, const QRect& r) { return r.translated(p); }

    // The box's accent border shows while the pointer is over its row; the filled box once checked.
    static int checkPixels(const QImage& img, int row)
    {
        return AppDriver::pixels(img, around(rowCheck(row), QRect(-8, -8, 16, 16)), kAccent, 40).size();
    }

    // A row's check box is clicked once it is drawn, since a click beside it opens the project.
    bool checkRow(AppDriver& drv, const QString& wid, int row)
    {
        return AppDriver::moveIn(wid, rowCheck(row)) &&
               drv.waitShown(
                   wid, [row](const QImage& img) { return checkPixels(img, row) > 20; }, 10000) &&
               AppDriver::clickIn(wid, rowCheck(row)) &&
               drv.waitShown(
                   wid, [row](const QImage& img) { return checkPixels(img, row) > 80; }, 10000);
    }

    static QVector<QPoint> doneMarks(const QImage& img)
    {
        return AppDriver::blobsInColumn(img, kExportMarkColumn, kDoneGreen, 10);
    }

    // Export, the folder typed into the folder dialog, the form filled in as `choice` and saved;
    // returns once both rows of the export page are marked done.
    bool exportSelected(AppDriver& drv, const QString& wid, const FormChoice& choice, const QString& shotPrefix,
                        QVector<QPoint>* marks)
    {
        if (!AppDriver::clickIn(wid, kExportButton))
            return false;
        const QString dlg = AppDriver::waitWindow(kExportFolderDialogTitle);
        if (dlg.isEmpty()) {
            qWarning("no folder dialog");
            return false;
        }
        AppDriver::settledGeometry(dlg);
        drv.shot(shotPrefix + "-folder-dialog");
        if (!AppDriver::clickIn(dlg, kFileDialogPathField) || !AppDriver::key("ctrl+a") ||
            !AppDriver::type(m_saveRoot) || !AppDriver::key("Return") ||
            !AppDriver::waitWindowGone(kExportFolderDialogTitle))
            return false;

        if (!drv.waitShown(wid, [](const QImage& img) {
                return AppDriver::pixels(img, kExportSaveArea, kAccent).size() > 1000;
            })) {
            drv.shot(shotPrefix + "-no-form");
            qWarning("no settings form with its Save button");
            return false;
        }
        drv.shot(shotPrefix + "-form");

        if (choice.typeIndex != 0) {
            if (!AppDriver::clickIn(wid, kExportTypeBox))
                return false;
            QTest::qWait(300); // the list opens
            drv.shot(shotPrefix + "-type-list");
            if (!AppDriver::clickIn(wid, kExportTypeBox +
                                             QPoint(0, choice.typeIndex * kExportTypeItemPitch + kExportTypeItemPitch)))
                return false;
        }
        for (const QPoint& sw : choice.switches) {
            if (!AppDriver::clickIn(wid, sw))
                return false;
            if (!drv.waitShown(
                    wid,
                    [&](const QImage& img) {
                        return AppDriver::pixels(img, around(sw, kSwitchArea), kAccent).size() > 200;
                    },
                    5000)) {
                drv.shot(shotPrefix + "-switch-off");
                qWarning("a switch did not turn on");
                return false;
            }
        }
        drv.shot(shotPrefix + "-form-filled");

        if (!AppDriver::clickIn(wid, kExportSave))
            return false;
        const bool done = drv.waitShown(
            wid,
            [&](const QImage& img) {
                *marks = doneMarks(img);
                return marks->size() == 2;
            },
            30000);
        drv.shot(shotPrefix + "-exported");
        if (!done)
            qWarning("the export page did not mark both projects done");
        return done;
    }

    static QPoint okButton(const QVector<QPoint>& marks)
    {
        return QPoint(kPageArea.center().x(), marks.constLast().y() + kExportOkBelowLastMark);
    }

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
        QVector<QPoint> marks;
        QVERIFY(exportSelected(drv, wid, {0, {kWithSpeakerSwitch, kWithTimeSwitch}}, "03-txt", &marks));
        const QDir first(m_saveRoot + "/Export-" + day);
        QCOMPARE(
            readFile(first.filePath("Alpha/Alpha.txt")),
            QByteArray("00:00:00,500\nAnn:\ngood morning everyone\n\n00:00:02,250\nBob:\nthe budget is ready\n\n"));
        QCOMPARE(readFile(first.filePath("Beta/Beta.txt")),
                 QByteArray("00:00:01,000\nCy:\nhello from the second project\n\n"));
        QVERIFY(!first.exists("Alpha/Highlights_and_Comments.txt"));

        // OK ends the page, opens the export folder and goes back to the projects page.
        QVERIFY(AppDriver::clickIn(wid, okButton(marks)));
        QTRY_COMPARE_WITH_TIMEOUT(opened(), QUrl::fromLocalFile(first.absolutePath()).toString(), 10000);
        QVERIFY(drv.waitShown(wid, [](const QImage& img) {
            return AppDriver::pixels(img, kFirstProjectRowArea, QColor(0x33, 0x33, 0x33), 40).size() > 50;
        }));
        drv.shot("04-back-to-projects");

        // HTML with highlights, from the same selection into the same folder: a dated folder of its own.
        QVERIFY(exportSelected(drv, wid, {2, {kWithHLCMMTSwitch}}, "05-html", &marks));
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

        QVERIFY(AppDriver::clickIn(wid, okButton(marks)));
        QTRY_COMPARE_WITH_TIMEOUT(opened(), QUrl::fromLocalFile(second.absolutePath()).toString(), 10000);
        drv.shot("06-done");

        QVERIFY(AppDriver::clickIn(wid, kCloseButton));
        QVERIFY(drv.waitAppExit(20000));
        QCOMPARE(drv.app().exitCode(), 0);
    }
};

QTEST_MAIN(TestExportRun)
#include "tst_exportrun.moc"
