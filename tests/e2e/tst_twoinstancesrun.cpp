// Two instances of the real program on one HOME, driven by real pointer and key input: the first
// opens a project; the second's projects page is asked to delete it and refuses, leaving every
// file of it; the first then comments a bubble, which is stored. Screenshots go to the build folder.
#include "../export/ExportFixture.h"
#include "AppDriver.h"
#include "ExportLayout.h"
#include "MainWindow.h"

#include "projects/ProjectLock.h"

using namespace fixture;
using namespace layout;

namespace {
// The projects page's Delete button, beside Export; the message box's warning icon.
const QPoint kDeleteButton(395, 133);
const QColor kWarningIcon(0xF5, 0xA6, 0x23);
const QPoint kCommentButton(362, 162);
} // namespace

class TestTwoInstancesRun : public QObject
{
    Q_OBJECT
private:
    QString m_project;

    static QString shotDir() { return QStringLiteral(SONAVERT_BINARY_DIR "/screenshots/twoinstancesrun"); }

    static QProcessEnvironment appEnv()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SDL_AUDIODRIVER", "dummy");
        return env;
    }

    static bool projectsShown(const QImage& img)
    {
        return AppDriver::pixels(img, kFirstProjectRowArea, QColor(0x33, 0x33, 0x33), 40).size() > 50;
    }

    // Entered by some program: the folder's lock is taken.
    bool enteredElsewhere() const
    {
        ProjectLock probe;
        QString err;
        return !probe.lock(m_project, err);
    }

    static int checkPixels(const QImage& img)
    {
        return AppDriver::pixels(img, QRect(kFirstRowCheck - QPoint(8, 8), QSize(16, 16)), kAccent, 40).size();
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs a display");
        ProjectMainController* cp = newProject("Shared");
        QVERIFY(cp);
        m_project = cp->projectDir().absolutePath();
        VoskProDb* db = cp->database().data();
        addSeg(db, " the plan for the week", 0.5f, addSpeaker(db, 1, "Ann"));
        ProjectsMgr::instance()->existProject();
    }

    void secondInstanceRefusesToDeleteTheOpenProject()
    {
        AppDriver first(shotDir());
        QVERIFY(first.startWindowManager());
        const QString wid1 = startMainWindow(first, appEnv());
        QVERIFY2(!wid1.isEmpty(), "the first instance did not show its home page");
        QVERIFY(AppDriver::clickIn(wid1, kNavProjects));
        QVERIFY(first.waitShown(wid1, projectsShown));
        QVERIFY(AppDriver::clickIn(wid1, kFirstProjectRow));
        QVERIFY2(AppDriver::waitFor([this] { return enteredElsewhere(); }, 20000), "the first did not open it");
        // The bubble's voice button, drawn in the speaker's dark colour, once the page has loaded.
        QVERIFY2(first.waitShown(wid1,
                                 [](const QImage& img) {
                                     int dark = 0;
                                     for (int y = kVoiceColumn.top(); y <= kVoiceColumn.bottom(); ++y)
                                         for (int x = kVoiceColumn.left(); x <= kVoiceColumn.right(); ++x)
                                             dark += img.valid(x, y) && qGray(img.pixel(x, y)) < 80;
                                     return dark > 100;
                                 }),
                 "the page shows no bubble");
        first.shot("01-first-opened");

        AppDriver second(shotDir());
        QVERIFY(second.start(QStringLiteral(SONAVERT_APP), appEnv()));
        QString wid2;
        QVERIFY(AppDriver::waitFor(
            [&] {
                const QStringList w = AppDriver::windows(kMainTitle);
                wid2 = w.size() == 2 ? (w.at(0) == wid1 ? w.at(1) : w.at(0)) : QString();
                return !wid2.isEmpty();
            },
            30000));
        AppDriver::settledGeometry(wid2);
        QVERIFY(second.waitShown(wid2, [](const QImage& img) {
            return AppDriver::pixels(img, kNavHomeArea, kAccent).size() > 500;
        }));
        QVERIFY(AppDriver::clickIn(wid2, kNavProjects));
        QVERIFY(second.waitShown(wid2, projectsShown));
        second.shot("02-second-projects");

        // Checked, then Delete, then Yes by Return.
        QVERIFY(AppDriver::moveIn(wid2, kFirstRowCheck));
        QVERIFY(second.waitShown(wid2, [](const QImage& img) { return checkPixels(img) > 20; }, 10000));
        QVERIFY(AppDriver::clickIn(wid2, kFirstRowCheck));
        QVERIFY(second.waitShown(wid2, [](const QImage& img) { return checkPixels(img) > 80; }, 10000));
        // The question box brings its icon in the accent colour.
        const auto accentPixels = [](const QImage& img) { return AppDriver::pixels(img, img.rect(), kAccent).size(); };
        const int accentBefore = accentPixels(AppDriver::grab(wid2));
        QVERIFY(AppDriver::clickIn(wid2, kDeleteButton));
        QVERIFY2(second.waitShown(
                     wid2, [&](const QImage& img) { return accentPixels(img) > accentBefore + 1000; }, 10000),
                 "no question");
        second.shot("03-second-question");
        QVERIFY(AppDriver::key("Return"));
        const bool refused = second.waitShown(
            wid2, [](const QImage& img) { return AppDriver::pixels(img, img.rect(), kWarningIcon, 30).size() > 300; },
            10000);
        second.shot("04-second-refused");
        QVERIFY2(refused, "no refusal box");
        for (const char* f : {"manifest", "data"})
            QVERIFY2(QFileInfo::exists(m_project + "/" + f), f);
        QVERIFY(AppDriver::key("Return")); // OK
        QVERIFY2(second.waitShown(
                     wid2,
                     [](const QImage& img) { return AppDriver::pixels(img, img.rect(), kWarningIcon, 30).size() < 50; },
                     10000),
                 "the refusal box stayed");
        QVERIFY(AppDriver::clickIn(wid2, kCloseButton));
        QVERIFY(second.waitAppExit(20000));

        // The first comments its bubble: click into the text, then Comment.
        const QPoint text = QPoint(kVoiceColumn.left() + 13, kVoiceColumn.top() + 13) + kVoiceToText;
        QVERIFY(AppDriver::clickIn(wid1, text));
        QTest::qWait(500);
        first.shot("05-first-editing");
        QVERIFY(AppDriver::clickIn(wid1, kCommentButton));
        QTest::qWait(1000);
        first.shot("06-first-commented");
        QVERIFY(AppDriver::clickIn(wid1, kCloseButton));
        QVERIFY(first.waitAppExit(20000));
        QCOMPARE(first.app().exitCode(), 0);

        // Read back as the program reads it.
        ProjectsMgr* mgr = ProjectsMgr::instance();
        QVERIFY2(mgr->enterProject(QUrl::fromLocalFile(m_project).toString()), qPrintable(mgr->lastErr()));
        QString err;
        QVERIFY2(mgr->cp()->init(err), qPrintable(err));
        const QList<CItemMap> items = mgr->cp()->database()->citems();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.at(0).value("text").toString(), QString("the plan for the week"));
        mgr->existProject();
    }
};

QTEST_MAIN(TestTwoInstancesRun)
#include "tst_twoinstancesrun.moc"
