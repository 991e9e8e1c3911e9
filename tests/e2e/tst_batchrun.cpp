// A first run on the real program, driven by real pointer and key input: with no language model
// on the machine, the model is installed from an archive through the settings form's language
// dialog, three files picked at once in the file dialog are converted on the conversion page, and
// on the projects page all are selected and one is deleted. Screenshots go to the build folder.
#include "../projects/RawProjectDb.h"
#include "AppDriver.h"
#include "BatchLayout.h"
#include "ExportLayout.h"
#include "MainWindow.h"

#include "SpeechSynth.h"
#include "foundation/ziputil.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>

using namespace layout;

class TestBatchRun : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_tmp;
    QString m_media;
    QString m_modelsDir; // where the user keeps the downloaded archive, and installs the model
    QString m_projectsRoot;
    const QStringList m_names{"one.wav", "two.wav", "three.wav"};
    const QStringList m_texts{"one two three four", "hello world seven eight", "five six nine zero"};

    static QString shotDir() { return QStringLiteral(SONAVERT_BINARY_DIR "/screenshots/batchrun"); }

    static QProcessEnvironment appEnv()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SDL_AUDIODRIVER", "dummy");
        return env;
    }

    // The generated model as the service ships it: one folder "language-model-en-s" in a zip.
    // A large file of zeros (a tiny part of the archive) keeps the unpacking going long enough
    // for its progress to be seen.
    bool makeModelArchive(const QString& zip)
    {
        const QString model = m_tmp.filePath("src/language-model-en-s");
        const QDir from(QStringLiteral(SONAVERT_TESTMODEL_DIR "/en-s"));
        QDirIterator it(from.path(), QDir::Files, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        int files = 0;
        while (it.hasNext()) {
            const QString src = it.next();
            const QString dst = model + QLatin1Char('/') + from.relativeFilePath(src);
            if (!QDir().mkpath(QFileInfo(dst).absolutePath()) || !QFile::copy(src, dst))
                return false;
            ++files;
        }
        QFile filler(model + "/filler");
        if (files == 0 || !filler.open(QIODevice::WriteOnly) || !filler.resize(qint64(300) << 20))
            return false;
        filler.close();
        try {
            ziputil::zipFilesThrow({model}, zip);
        } catch (const std::exception& e) {
            qWarning("%s", e.what());
            return false;
        }
        return true;
    }

    static QJsonObject manifest(const QString& dir)
    {
        QFile f(dir + "/manifest");
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    QString projectDir(const QString& name) const { return m_projectsRoot + "/Convert-" + name; }

    static QString transcript(const QString& dir)
    {
        Sqlite3DB db;
        fixture::openRawProjectDb(db, dir + "/data");
        Sqlite3Cursor cur = db.queryThrow(Sqlite3Sql("SELECT html FROM vres ORDER BY start"));
        QStringList texts;
        while (cur.moveNext())
            texts << cur.getText(0);
        return texts.join(' ');
    }

    static QVector<QPoint> marks(const QImage& img)
    {
        return AppDriver::blobsInColumn(img, kBatchMarkColumn, kConvertedGreen, 10);
    }

    // The conversion page, not the form or the page under it: its counter line is written.
    static bool batchPageShown(const QImage& img)
    {
        return AppDriver::pixels(img, kFormOkArea, kAccent, 60).isEmpty() &&
               AppDriver::pixels(img, kBatchCounterArea, Qt::black, 60).size() > 30;
    }

    // Grey of a scroll bar to the right of the conversion list, which fits the page and needs none.
    static bool scrollBarShown(const QImage& img)
    {
        const QRect r = kBatchScrollBarArea.intersected(img.rect());
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.red() < 225 && qAbs(c.red() - c.blue()) < 12 && qAbs(c.red() - c.green()) < 12)
                    ++n;
            }
        }
        return n > 40;
    }

    static bool rowShown(const QImage& img, int row)
    {
        return AppDriver::pixels(img, kFirstProjectRowArea.translated(0, row * kProjectRowPitch),
                                 QColor(0x33, 0x33, 0x33), 40)
                   .size() > 50;
    }

    static int rowsShown(const QImage& img)
    {
        int n = 0;
        while (n < 6 && rowShown(img, n))
            ++n;
        return n;
    }

    static QPoint rowCheck(int row) { return kFirstRowCheck + QPoint(0, row * kProjectRowPitch); }

    // The box's accent border shows while the row is hovered or any row is checked; the filled box once checked.
    static int checkPixels(const QImage& img, QPoint box)
    {
        return AppDriver::pixels(img, QRect(box - QPoint(8, 8), QSize(16, 16)), kAccent, 40).size();
    }

    static bool checkedAt(const QImage& img, QPoint box) { return checkPixels(img, box) > 80; }

    bool toggleBox(AppDriver& drv, const QString& wid, QPoint box, bool wantChecked)
    {
        return AppDriver::moveIn(wid, box) &&
               drv.waitShown(
                   wid, [&](const QImage& img) { return checkPixels(img, box) > 20; }, 10000) &&
               AppDriver::clickIn(wid, box) &&
               drv.waitShown(
                   wid, [&](const QImage& img) { return checkedAt(img, box) == wantChecked; }, 10000);
    }

    // Where `xdotool mousemove --window` puts a window's corner on the screen; for a window with
    // the window manager's frame the geometry xdotool reports is off by the frame.
    static QPoint origin(const QString& wid)
    {
        AppDriver::moveIn(wid, QPoint(0, 0));
        const QString out = AppDriver::run(QStringLiteral("xdotool"), {"getmouselocation", "--shell"});
        QPoint p;
        for (const QString& line : out.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("X=")))
                p.setX(line.mid(2).toInt());
            else if (line.startsWith(QLatin1String("Y=")))
                p.setY(line.mid(2).toInt());
        }
        return p;
    }

    // Lines of the file dialog's list drawn mostly in the selection's blue, whatever the columns hold.
    static int selectedLines(const QImage& screen, QPoint dlgOrigin)
    {
        int n = 0;
        for (int y = 40; y < 240; ++y) {
            const QRect line(dlgOrigin + QPoint(kFileDialogFirstFile.x() - 30, y), QSize(250, 1));
            if (AppDriver::pixels(screen, line, kFileSelection, 10).size() > 150)
                ++n;
        }
        return n;
    }

    static QStringList projectFolders(const QString& root)
    {
        return QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs a display");
        QVERIFY(m_tmp.isValid());
        m_media = m_tmp.filePath("media");
        QVERIFY(QDir().mkpath(m_media));
        for (int i = 0; i < m_names.size(); ++i)
            QVERIFY(synth::speak(m_media + '/' + m_names[i], m_texts[i], "en", 160, 0.8));
        m_modelsDir = QDir::home().filePath("Models");
        QVERIFY(QDir().mkpath(m_modelsDir));
        QVERIFY(makeModelArchive(m_modelsDir + "/en-s.zip"));
        m_projectsRoot = QDir::home().filePath("sonavert-quendix-projects");
        // A first run: no model anywhere the program looks.
        QVERIFY(!QFileInfo::exists(m_modelsDir + "/language-model-en-s"));
    }

    void installConvertSelectDelete()
    {
        AppDriver drv(shotDir());
        QVERIFY(drv.startWindowManager());
        const QString wid = startMainWindow(drv, appEnv());
        QVERIFY2(!wid.isEmpty(), "the main window did not show its home page");
        drv.shot("01-home");

        // Convert, then all three files of the folder at once.
        QVERIFY(AppDriver::clickIn(wid, kConvertCard));
        const QString dlg = AppDriver::waitWindow(kConvertDialogTitle);
        QVERIFY2(!dlg.isEmpty(), "no file dialog");
        const QRect dlgRect = AppDriver::settledGeometry(dlg);
        QVERIFY(AppDriver::clickIn(dlg, kFileDialogPathField));
        QVERIFY(AppDriver::key("ctrl+a"));
        QVERIFY(AppDriver::type(m_media));
        QVERIFY(AppDriver::key("Return"));
        // Once the folder is listed, a click on its first file and Ctrl+A select its three files:
        // three rows turn blue, no more.
        const QPoint dlgOrigin = origin(dlg);
        int selected = 0;
        const bool three = AppDriver::waitFor(
            [&] {
                AppDriver::clickIn(dlg, kFileDialogFirstFile);
                AppDriver::key("ctrl+a");
                QTest::qWait(300);
                selected = selectedLines(drv.shot("02-three-selected"), dlgOrigin);
                return selected > 3 * kFileDialogRowPitch - 10 && selected < 3 * kFileDialogRowPitch + 10;
            },
            30000);
        QVERIFY2(three, qPrintable(QStringLiteral("%1 rows of pixels selected, not three files").arg(selected)));
        QVERIFY(AppDriver::clickIn(dlg, QPoint(dlgRect.width(), dlgRect.height()) + kFileDialogOpenFromCorner));
        QVERIFY(AppDriver::waitWindowGone(kConvertDialogTitle));

        QVERIFY(drv.waitShown(
            wid, [](const QImage& img) { return AppDriver::pixels(img, kFormOkArea, kAccent).size() > 1000; }));
        drv.shot("04-settings-form");

        // The language dialog, searched for English: its standard model is not installed yet.
        QVERIFY(AppDriver::clickIn(wid, kFormLangButton));
        QVERIFY(AppDriver::waitFor(
            [&] {
                QTest::qWait(200);
                return AppDriver::clickIn(wid, kLangSearch);
            },
            5000));
        QTest::qWait(300);
        QVERIFY(AppDriver::type("English"));
        QVERIFY(AppDriver::key("Return"));
        const auto installShown = [](const QImage& img) {
            // The Install button's accent border reaches left of the choice box.
            const QVector<QPoint> px = AppDriver::pixels(img, kLangFirstStandardArea, kAccent, 30);
            return std::any_of(px.begin(), px.end(), [](QPoint p) { return p.x() < kLangChoiceBoxArea.left() - 10; });
        };
        if (!drv.waitShown(wid, installShown, 15000)) {
            drv.shot("05-no-install");
            QFAIL("the English standard model does not offer Install");
        }
        drv.shot("05-language-dialog");

        // Install asks for the folder; the archive already there is unpacked in place.
        QVERIFY(AppDriver::clickIn(wid, kLangFirstStandardCell));
        const QString folderDlg = AppDriver::waitWindow(kLangFolderDialogTitle);
        QVERIFY2(!folderDlg.isEmpty(), "no folder dialog");
        AppDriver::settledGeometry(folderDlg);
        QVERIFY(AppDriver::clickIn(folderDlg, kFileDialogPathField));
        QVERIFY(AppDriver::key("ctrl+a"));
        QVERIFY(AppDriver::type(m_modelsDir));
        QVERIFY(AppDriver::key("Return"));
        QVERIFY(AppDriver::waitWindowGone(kLangFolderDialogTitle));

        const auto progressShown = [](const QImage& img) {
            return AppDriver::pixels(img, kLangFirstStandardArea, kProgressTrack, 3).size() +
                       AppDriver::pixels(img, kLangFirstStandardArea, kAccent, 20).size() >
                   150;
        };
        const auto choiceShown = [&](const QImage& img) {
            return !installShown(img) && AppDriver::pixels(img, kLangChoiceBoxArea, kAccent, 30).size() > 150 &&
                   AppDriver::pixels(img, kLangFirstStandardArea, kProgressTrack, 3).size() < 20;
        };
        const auto withTrack = [&](const QImage& img) {
            return AppDriver::pixels(img, kLangFirstStandardArea, kProgressTrack, 3).size() > 100 && progressShown(img);
        };
        if (!drv.waitShown(wid, withTrack, 30000)) {
            drv.shot("06-no-progress");
            QFAIL("the install showed no progress");
        }
        drv.shot("06-installing");
        if (!drv.waitShown(wid, choiceShown, 120000)) {
            drv.shot("07-not-installed");
            QFAIL("the cell did not turn to the choice box");
        }
        drv.shot("07-installed");
        QVERIFY(QFileInfo(m_modelsDir + "/language-model-en-s/am/final.mdl").isFile());
        QVERIFY2(QFileInfo(m_modelsDir + "/en-s.zip").isFile(), "the user's archive was removed");

        // The model is already the form's language: choosing it keeps it; Escape closes the dialog.
        QVERIFY(AppDriver::clickIn(wid, kLangFirstStandardCell));
        QTest::qWait(300);
        QVERIFY(AppDriver::key("Escape"));
        QVERIFY(drv.waitShown(wid, [&](const QImage& img) {
            return AppDriver::pixels(img, kLangChoiceBoxArea, kAccent, 30).size() < 20 &&
                   AppDriver::pixels(img, kFormOkArea, kAccent).size() > 1000;
        }));
        drv.shot("08-form-again");

        // OK starts the conversion page; its rows are marked one by one, with no scroll bar for
        // three rows, and the counter moves on with them.
        QVERIFY(AppDriver::clickIn(wid, kFormOk));
        QVector<QPoint> done;
        QImage firstCounter;
        bool barSeen = false;
        const bool allDone = drv.waitShown(
            wid,
            [&](const QImage& img) {
                done = marks(img);
                // Until the click is handled the form stays, its OK paled by the pointer over it,
                // above the home page, whose text lies where a bar would be: judge only the page.
                if (!batchPageShown(img))
                    return false;
                if (firstCounter.isNull())
                    firstCounter = img.copy(kBatchCounterArea);
                if (scrollBarShown(img) && !barSeen) {
                    barSeen = true;
                    img.save(shotDir() + QStringLiteral("/09-scroll-bar-frame.png"));
                    drv.shot("09-scroll-bar");
                }
                return done.size() == 3;
            },
            180000);
        const QImage finished = drv.shot("09-converted");
        QVERIFY2(allDone, qPrintable(QStringLiteral("%1 of 3 rows marked converted").arg(done.size())));
        QVERIFY2(!barSeen, "a scroll bar showed over the three rows");
        QVERIFY2(!scrollBarShown(finished.copy(AppDriver::geometry(wid))), "a scroll bar shows over the three rows");
        for (const QString& name : m_names) {
            const QJsonObject m = manifest(projectDir(name));
            QCOMPARE(m.value("convert_status").toInt(), 1);
            QCOMPARE(m.value("lang").toString(), QStringLiteral("en-s"));
        }
        const QImage lastCounter = AppDriver::grab(wid).copy(kBatchCounterArea);
        if (firstCounter == lastCounter)
            qInfo("the batch was done before its counter was first read");
        for (int i = 0; i < m_names.size(); ++i) {
            const QString text = transcript(projectDir(m_names[i]));
            QVERIFY2(text.contains(m_texts[i]), qPrintable(m_names[i] + ": " + text));
        }

        // OK goes to the projects page, which lists the three.
        QVERIFY(AppDriver::clickIn(wid, QPoint(kPageArea.center().x(), done.constLast().y() + kBatchOkBelowLastMark)));
        QVERIFY2(drv.waitShown(wid, [](const QImage& img) { return rowsShown(img) == 3; }),
                 "the projects page does not list three projects");
        drv.shot("10-projects");

        // One row checked brings the select-all box, which checks them all.
        QVERIFY2(toggleBox(drv, wid, rowCheck(0), true), "the first row did not show checked");
        QVERIFY2(toggleBox(drv, wid, kSelectAll, true), "select-all did not show checked");
        AppDriver::moveIn(wid, QPoint(700, 650));
        QVERIFY2(drv.waitShown(
                     wid,
                     [&](const QImage& img) {
                         return checkedAt(img, rowCheck(0)) && checkedAt(img, rowCheck(1)) &&
                                checkedAt(img, rowCheck(2));
                     },
                     10000),
                 "select-all did not check every row");
        drv.shot("11-all-selected");

        // The last two unchecked again, Delete, Yes: the first row's project goes, the others stay.
        QVERIFY(toggleBox(drv, wid, rowCheck(1), false));
        QVERIFY(toggleBox(drv, wid, rowCheck(2), false));
        const QStringList before = projectFolders(m_projectsRoot);
        QCOMPARE(before.size(), 3);
        QVERIFY(AppDriver::clickIn(wid, kDeleteButton));
        QVERIFY2(drv.waitShown(
                     wid,
                     [](const QImage& img) { return AppDriver::pixels(img, kQuestionYesArea, kAccent).size() > 500; },
                     10000),
                 "no question before deleting");
        drv.shot("12-confirm-delete");
        QVERIFY(AppDriver::clickIn(wid, kQuestionYes));
        QVERIFY(AppDriver::waitFor([&] { return projectFolders(m_projectsRoot).size() == 2; }, 30000));
        QVERIFY2(drv.waitShown(wid, [](const QImage& img) { return rowsShown(img) == 2; }),
                 "the projects page does not list the two left");
        drv.shot("13-one-deleted");
        const QStringList after = projectFolders(m_projectsRoot);
        for (const QString& left : after) {
            QVERIFY(before.contains(left));
            QCOMPARE(manifest(m_projectsRoot + '/' + left).value("convert_status").toInt(), 1);
        }

        QVERIFY(AppDriver::clickIn(wid, kCloseButton));
        QVERIFY(drv.waitAppExit(20000));
        QCOMPARE(drv.app().exitStatus(), QProcess::NormalExit);
        QCOMPARE(drv.app().exitCode(), 0);
    }
};

QTEST_MAIN(TestBatchRun)
#include "tst_batchrun.moc"
