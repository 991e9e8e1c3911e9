// The ways out of the real program, driven by real pointer and key input under a window manager:
// an edit still open in a bubble is stored when the window's close button is pressed and when the
// program gets SIGTERM (after audio has started, so the audio library's handlers would be in
// place), SIGHUP or SIGQUIT, and the project opens again afterwards; a second signal ends a quit
// that hangs. A compact window closed by the window manager
// brings the main window back where it was. Screenshots go to the build folder.
#include "../export/ExportFixture.h"
#include "../projects/ControllerFixture.h"
#include "../projects/RawProjectDb.h"
#include "AppDriver.h"
#include "MainWindow.h"
#include "MainWindowLayout.h"
#include "PrivateSoundServer.h"
#include "speech/VoskThread.h"

#include <QElapsedTimer>

#include <csignal>
#include <sys/types.h>

using namespace fixture;
using namespace layout;

namespace {

const QPoint kTranscribeCard(837, 545);
// The control bar while live transcription runs: the pause button and the compact window buttons.
const QPoint kPauseBtn(617, 698);
const QPoint kHorizontalBtn(915, 712);
const QPoint kVerticalBtn(954, 712);
// A bubble's selected text.
const QColor kSelection(0x00, 0x78, 0xD7);

} // namespace

class TestQuitRun : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_tmp;
    QString m_projectDir;

    static QString shotDir() { return QStringLiteral(SONAVERT_BINARY_DIR "/screenshots/quitrun"); }

    QProcessEnvironment appEnv() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SDL_AUDIODRIVER", "disk");
        env.insert("SDL_DISKAUDIOFILE", m_tmp.filePath("out.raw"));
        return env;
    }

    QString storedText() const
    {
        Sqlite3DB db;
        openRawProjectDb(db, m_projectDir + "/data");
        return rawText(db, "SELECT html FROM vres ORDER BY start");
    }

    static QVector<QPoint> voiceButtons(const QImage& img)
    {
        return AppDriver::blobsInColumn(img, kVoiceColumn, kAccent, 20);
    }

    // Opens the first project of the projects page; the position of its one voice button.
    bool openProject(AppDriver& drv, const QString& wid, QPoint* voice)
    {
        if (!AppDriver::clickIn(wid, kNavProjects))
            return false;
        if (!drv.waitShown(wid, [](const QImage& img) {
                return AppDriver::pixels(img, kFirstProjectRowArea, QColor(0x33, 0x33, 0x33), 40).size() > 50;
            }))
            return false;
        if (!AppDriver::clickIn(wid, kFirstProjectRow))
            return false;
        QVector<QPoint> found;
        const bool shown = drv.waitShown(wid, [&](const QImage& img) {
            found = voiceButtons(img);
            return found.size() == 1;
        });
        if (shown)
            *voice = found[0];
        else
            drv.shot("no-bubble");
        return shown;
    }

    // Clicks into the bubble's text and types at its end, without ending the editing. Returns
    // once the program has taken every key: the line's selection (shift+Home), drawn only after
    // the letters typed before it, shows; End then takes it away again.
    static bool typeIntoBubble(AppDriver& drv, const QString& wid, QPoint voice, const QString& text)
    {
        if (!AppDriver::clickIn(wid, voice + kVoiceToText) || !AppDriver::key("End") || !AppDriver::type(text))
            return false;
        const QRect line(voice.x() + 40, voice.y() - 12, 500, 24);
        const auto selected = [&line](const QImage& img) {
            return AppDriver::pixels(img, line, kSelection, 30).size() > 100;
        };
        return AppDriver::key("shift+Home") && drv.waitShown(wid, selected, 10000) && AppDriver::key("End") &&
               drv.waitShown(
                   wid, [&](const QImage& img) { return !selected(img); }, 10000);
    }

    // Whether the dark drawing of an icon shows around `p`.
    static bool iconAt(const QImage& img, QPoint p)
    {
        int dark = 0;
        for (int y = p.y() - 8; y <= p.y() + 8; ++y) {
            for (int x = p.x() - 8; x <= p.x() + 8; ++x)
                dark += img.valid(x, y) && qGray(img.pixel(x, y)) < 100;
        }
        return dark > 5;
    }

    // The program's visible windows other than `main`.
    static QStringList otherWindows(const QString& main)
    {
        QStringList w =
            AppDriver::run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--classname", "^sonavert$"})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        w.removeAll(main);
        return w;
    }

    // Opens a compact window from the control bar and closes it with the window manager's Alt+F4:
    // the main window comes back where it was, the transcription still running.
    void closeCompactByWindowManager(AppDriver& drv, const QString& wid, QPoint button, const QString& shotName)
    {
        const QRect mainAt = AppDriver::settledGeometry(wid);
        QVERIFY(AppDriver::clickIn(wid, button));
        QVERIFY2(AppDriver::waitWindowGone(kMainTitle, 10000), "the main window stayed");
        QString compact;
        QVERIFY2(AppDriver::waitFor(
                     [&] {
                         const QStringList w = otherWindows(wid);
                         compact = w.isEmpty() ? QString() : w.constLast();
                         return !compact.isEmpty();
                     },
                     10000),
                 "no compact window");
        // The pointer over the window shows its control bar.
        const QRect at = AppDriver::settledGeometry(compact);
        AppDriver::moveIn(compact, QPoint(at.width() / 2, at.height() / 2));
        QTest::qWait(500);
        drv.shot(shotName + "-open");
        QVERIFY(AppDriver::xdo({"windowactivate", "--sync", compact}));
        QVERIFY(AppDriver::key("alt+F4"));
        QVERIFY2(!AppDriver::waitWindow(kMainTitle, 10000).isEmpty(), "the main window did not come back");
        QVERIFY2(AppDriver::waitFor([&] { return otherWindows(wid).isEmpty(); }, 10000), "the compact window stayed");
        QCOMPARE(AppDriver::settledGeometry(wid), mainAt);
        QVERIFY2(drv.waitShown(
                     wid, [](const QImage& img) { return iconAt(img, kPauseBtn); }, 10000),
                 "the transcription is not running any more");
        drv.shot(shotName + "-closed");
    }

    static bool exitedCleanly(AppDriver& drv)
    {
        return drv.app().exitStatus() == QProcess::NormalExit && drv.app().exitCode() == 0;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs a display");
        QVERIFY(m_tmp.isValid());
        QVERIFY(installTestModel());
        // Without speakers the voice button is drawn in the accent colour, the text beside it.
        ProjectsMgr* mgr = ProjectsMgr::instance();
        const QString url =
            mgr->createProject("Quit", QUrl::fromLocalFile(projectsRoot()).toString(), "en-s", 0.5, false);
        QVERIFY(!url.isEmpty() && mgr->enterProject(url));
        ProjectMainController* cp = mgr->cp();
        QString err;
        QVERIFY2(cp->init(err), qPrintable(err));
        addSeg(cp->database().data(), " first words", 0.5f, addSpeaker(cp->database().data(), 1));
        m_projectDir = cp->projectDir().absolutePath();
        ProjectsMgr::instance()->existProject();
        // Three seconds of silence to play, so that the audio library is set up before the signal.
        QFile wav(m_projectDir + "/data.wav");
        QVERIFY(wav.open(QIODevice::WriteOnly));
        const QByteArray pcm(3 * 32000, '\0');
        wav.write(VoskThread::wavHeader(pcm.size() + 44, 16000, 2) + pcm);
    }

    void editStoredOnCloseAndOnSigterm()
    {
        AppDriver drv(shotDir());
        QVERIFY(drv.startWindowManager());
        QString wid = startMainWindow(drv, appEnv());
        QVERIFY2(!wid.isEmpty(), "the main window did not show its home page");
        QPoint voice;
        QVERIFY2(openProject(drv, wid, &voice), "the project shows no bubble");

        // The close button while the bubble is being edited.
        QVERIFY(typeIntoBubble(drv, wid, voice, " closed"));
        drv.shot("01-typed-before-close");
        QVERIFY(AppDriver::clickIn(wid, kCloseButton));
        QVERIFY2(drv.waitAppExit(20000), "the close button did not end the program");
        QVERIFY(exitedCleanly(drv));
        QVERIFY2(storedText().contains("first words closed"), qPrintable(storedText()));

        // SIGTERM while the bubble is being edited, after playback started the audio library.
        wid = startMainWindow(drv, appEnv());
        QVERIFY(!wid.isEmpty());
        QVERIFY2(openProject(drv, wid, &voice), "the project did not open again");
        QVERIFY(AppDriver::clickIn(wid, voice));
        QVERIFY2(AppDriver::waitFor([&] { return QFileInfo(m_tmp.filePath("out.raw")).size() > 0; }, 10000),
                 "playback did not start");
        QVERIFY(typeIntoBubble(drv, wid, voice, " killed"));
        drv.shot("02-typed-before-sigterm");
        QElapsedTimer took;
        took.start();
        drv.app().terminate();
        QVERIFY2(drv.waitAppExit(5000), "SIGTERM did not end the program within five seconds");
        qInfo("SIGTERM ended the program after %lld ms", took.elapsed());
        QVERIFY(exitedCleanly(drv));
        QVERIFY2(storedText().contains("first words closed killed"), qPrintable(storedText()));

        // The terminal that started it closed (SIGHUP), and Ctrl+\ in it (SIGQUIT): the same road.
        const struct
        {
            int sig;
            const char* word;
        } others[] = {{SIGHUP, " hungup"}, {SIGQUIT, " quit"}};
        QString expected = "first words closed killed";
        for (const auto& other : others) {
            wid = startMainWindow(drv, appEnv());
            QVERIFY(!wid.isEmpty());
            QVERIFY2(openProject(drv, wid, &voice), "the project did not open again");
            QVERIFY(typeIntoBubble(drv, wid, voice, other.word));
            QVERIFY(::kill(pid_t(drv.app().processId()), other.sig) == 0);
            QVERIFY2(drv.waitAppExit(5000), qPrintable(QString("signal %1 did not end the program").arg(other.sig)));
            QVERIFY(exitedCleanly(drv));
            expected += other.word;
            QVERIFY2(storedText().contains(expected), qPrintable(storedText()));
        }

        // The project was left: it opens again and shows the stored text.
        wid = startMainWindow(drv, appEnv());
        QVERIFY(!wid.isEmpty());
        QVERIFY2(openProject(drv, wid, &voice), "the project did not open after SIGTERM");
        drv.shot("03-reopened");
        QVERIFY(AppDriver::clickIn(wid, kCloseButton));
        QVERIFY(drv.waitAppExit(20000));
        QVERIFY(exitedCleanly(drv));
    }

    // A quit that hangs: the test holds the project database's write lock, so storing the edit
    // waits for it (five seconds at most). A second signal meanwhile ends the program at once.
    void secondSignalEndsAStuckQuit_data()
    {
        QTest::addColumn<int>("second");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void secondSignalEndsAStuckQuit()
    {
        QFETCH(int, second);
        AppDriver drv(shotDir());
        QVERIFY(drv.startWindowManager());
        const QString wid = startMainWindow(drv, appEnv());
        QVERIFY(!wid.isEmpty());
        QPoint voice;
        QVERIFY2(openProject(drv, wid, &voice), "the project did not open");
        QVERIFY(typeIntoBubble(drv, wid, voice, " stuck"));

        Sqlite3DB db;
        openRawProjectDb(db, m_projectDir + "/data");
        db.executeThrow(Sqlite3Sql("BEGIN EXCLUSIVE"));
        const pid_t pid = pid_t(drv.app().processId());
        QVERIFY(::kill(pid, SIGTERM) == 0);
        // Still there well after an unhindered quit would have ended it.
        QVERIFY2(!drv.waitAppExit(1500), "the quit did not wait for the database");
        QElapsedTimer took;
        took.start();
        QVERIFY(::kill(pid, second) == 0);
        QVERIFY2(drv.waitAppExit(10000), "the program did not end");
        qInfo("the second signal ended the program after %lld ms", took.elapsed());
        // Ended by the signal itself: a quit that got through after the wait would exit with 0.
        QCOMPARE(drv.app().exitStatus(), QProcess::CrashExit);
        db.executeThrow(Sqlite3Sql("ROLLBACK"));
        QVERIFY2(!storedText().contains("stuck"), qPrintable(storedText()));
    }

    void compactWindowClosedByTheWindowManager()
    {
        PrivateSoundServer server;
        if (!PrivateSoundServer::available())
            QSKIP("no sound server to capture from");
        QVERIFY(server.start(m_tmp.path()));
        AppDriver drv(shotDir());
        QVERIFY(drv.startWindowManager());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QString wid = startMainWindow(drv, env);
        QVERIFY2(!wid.isEmpty(), "the main window did not show its home page");

        // Live transcription from the home page: the card, then the form's OK.
        QVERIFY(AppDriver::clickIn(wid, kTranscribeCard));
        QVERIFY(drv.waitShown(
            wid, [](const QImage& img) { return AppDriver::pixels(img, kFormOkArea, kAccent).size() > 1000; }));
        QVERIFY(AppDriver::clickIn(wid, kFormOk));
        QVERIFY2(
            drv.waitShown(
                wid, [](const QImage& img) { return iconAt(img, kHorizontalBtn) && iconAt(img, kVerticalBtn); }, 60000),
            "the live transcription did not start");
        drv.shot("10-live");

        closeCompactByWindowManager(drv, wid, kHorizontalBtn, "11-subtitles");
        if (QTest::currentTestFailed())
            return;
        closeCompactByWindowManager(drv, wid, kVerticalBtn, "12-transcript");
        if (QTest::currentTestFailed())
            return;

        // SIGTERM during the live transcription, the capture open: the program still ends at once.
        drv.app().terminate();
        QVERIFY2(drv.waitAppExit(5000), "SIGTERM did not end the program within five seconds");
        QVERIFY(exitedCleanly(drv));
    }
};

QTEST_MAIN(TestQuitRun)
#include "tst_quitrun.moc"
