// A conversion on the real program, driven by real pointer and key input: Convert on the home
// page, a file picked in the file dialog, the settings form's OK, the busy mask giving way to
// bubbles, playback of a bubble, an edit of its text, and after a restart of the program the
// project opened from the projects page shows the edit; then the project exported from the
// projects page as PDF and as DOCX, read back by poppler and LibreOffice. Screenshots go to the
// build folder.
#include "../export/PdfTools.h"
#include "../projects/ControllerFixture.h"
#include "../projects/RawProjectDb.h"
#include "AppDriver.h"
#include "ExportDriver.h"
#include "MainWindow.h"
#include "MainWindowLayout.h"

#include <QClipboard>
#include <QDirIterator>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>

using namespace exportdrive;
using namespace fixture;
using namespace layout;

class TestConvertRun : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_media;
    QString m_speech;
    QString m_projectDir;
    QString m_saveRoot;

    static QString shotDir() { return QStringLiteral(SONAVERT_BINARY_DIR "/screenshots/convertrun"); }

    QProcessEnvironment appEnv(const QString& audioOut) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SDL_AUDIODRIVER", "disk");
        env.insert("SDL_DISKAUDIOFILE", audioOut);
        // The desktop's opener, which the export page's OK calls, is not part of the program.
        env.insert("PATH", m_media.filePath("bin") + QLatin1Char(':') + env.value("PATH"));
        return env;
    }

    // The one file below the export folder whose name ends in `suffix`, not the highlights'.
    QString exported(const QString& suffix) const
    {
        QStringList found;
        QDirIterator it(m_saveRoot, {"*" + suffix}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (!f.contains("Highlights_and_Comments"))
                found << f;
        }
        return found.size() == 1 ? found.first() : QString();
    }

    // The words of a DOCX as LibreOffice reads them (converted to plain text).
    QString docxText(const QString& docx) const
    {
        const QString out = m_media.filePath("lo-out");
        QProcess lo;
        lo.start(QStringLiteral("soffice"),
                 {"-env:UserInstallation=" + QUrl::fromLocalFile(m_media.filePath("lo-profile")).toString(),
                  "--headless", "--convert-to", "txt:Text (encoded):UTF8", "--outdir", out, docx});
        if (!lo.waitForFinished(180000) || lo.exitCode() != 0)
            return QString();
        QFile f(out + '/' + QFileInfo(docx).completeBaseName() + ".txt");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Exports the projects page's first project as the type box's `typeIndex`, and closes the export page.
    bool exportFirstProject(AppDriver& drv, const QString& wid, int typeIndex, const QString& shotPrefix)
    {
        QPoint ok;
        if (!exportSelected(drv, wid, m_saveRoot, {typeIndex, {}}, 1, shotPrefix, &ok))
            return false;
        const bool back = AppDriver::clickIn(wid, ok) && drv.waitShown(wid, [](const QImage& img) {
            return AppDriver::pixels(img, kFirstProjectRowArea, QColor(0x33, 0x33, 0x33), 40).size() > 50;
        });
        drv.shot(shotPrefix + (back ? "-closed" : "-not-closed"));
        return back;
    }

    QJsonObject manifest() const
    {
        QFile f(m_projectDir + "/manifest");
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    // Raw 16-bit samples written by the disk audio driver; true once any of them is speech, not silence.
    static bool heardSpeech(const QString& file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray data = f.readAll();
        const auto* s = reinterpret_cast<const qint16*>(data.constData());
        for (int i = 0; i < data.size() / 2; ++i) {
            if (qAbs(int(s[i])) > 1000)
                return true;
        }
        return false;
    }

    QString startApp(AppDriver& drv, const QString& audioOut) { return startMainWindow(drv, appEnv(audioOut)); }

    static QVector<QPoint> voiceButtons(const QImage& img)
    {
        return AppDriver::blobsInColumn(img, kVoiceColumn, kAccent, 20);
    }

    bool waitVoiceButtons(AppDriver& drv, const QString& wid, int n, QVector<QPoint>* found)
    {
        return drv.waitShown(wid, [&](const QImage& img) {
            *found = voiceButtons(img);
            return found->size() == n;
        });
    }

    bool quit(AppDriver& drv, const QString& wid)
    {
        return AppDriver::clickIn(wid, kCloseButton) && drv.waitAppExit(20000) &&
               drv.app().exitStatus() == QProcess::NormalExit && drv.app().exitCode() == 0;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs a display");
        QVERIFY(m_media.isValid());
        QVERIFY(installTestModel());
        // Two utterances with a pause between them: two segments.
        const QString a = m_media.filePath("a.wav"), b = m_media.filePath("b.wav");
        QVERIFY(speak(a, "one two three four", "en", 160, 1.2));
        QVERIFY(speak(b, "hello world seven eight", "en", 160, 0.8));
        m_speech = m_media.filePath("speech.wav");
        QVERIFY(concat({a, b}, m_speech));
        m_projectDir = QDir::home().filePath("sonavert-quendix-projects/Convert-speech.wav");
        m_saveRoot = QDir::home().absoluteFilePath("Exports");
        QVERIFY(QDir().mkpath(m_saveRoot));
        QVERIFY(QDir().mkpath(m_media.filePath("bin")));
        QFile opener(m_media.filePath("bin/xdg-open"));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nexit 0\n");
        opener.close();
        QVERIFY(opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner));
    }

    void convertPlayEditReopen()
    {
        AppDriver drv(shotDir());
        QVERIFY(drv.startWindowManager());
        const QString out1 = m_media.filePath("play1.raw");
        QString wid = startApp(drv, out1);
        QVERIFY2(!wid.isEmpty(), "the main window did not show its home page");
        drv.shot("01-home");

        // Convert opens the file dialog; the path typed into its path field picks the file.
        QVERIFY(AppDriver::clickIn(wid, kConvertCard));
        const QString dlg = AppDriver::waitWindow(kConvertDialogTitle);
        QVERIFY2(!dlg.isEmpty(), "no file dialog");
        AppDriver::settledGeometry(dlg);
        drv.shot("02-file-dialog");
        QVERIFY(AppDriver::clickIn(dlg, kFileDialogPathField));
        QVERIFY(AppDriver::key("ctrl+a"));
        QVERIFY(AppDriver::type(m_speech));
        QVERIFY(AppDriver::key("Return"));
        QVERIFY(AppDriver::waitWindowGone(kConvertDialogTitle));

        // The settings form, its OK drawn in the accent colour at the bottom right.
        QVERIFY(drv.waitShown(
            wid, [](const QImage& img) { return AppDriver::pixels(img, kFormOkArea, kAccent).size() > 1000; }));
        drv.shot("03-settings-form");
        QVERIFY(AppDriver::clickIn(wid, kFormOk));
        // The form goes and the page prepares the project under the busy mask; a fast machine may
        // be done before the screen is read, so the mask is shot when seen, not required.
        QVERIFY(drv.waitShown(
            wid, [](const QImage& img) { return AppDriver::pixels(img, kFormOkArea, kAccent).isEmpty(); }));
        const QImage afterForm = drv.shot("04-busy");
        if (AppDriver::pixels(afterForm, kBusyIndicatorArea.translated(AppDriver::geometry(wid).topLeft()), kBusyDot,
                              12)
                .isEmpty())
            qInfo("the busy mask was gone before the screen was read");

        // The conversion ends in the manifest and the page shows one voice button per segment.
        QVERIFY(AppDriver::waitFor([&] { return manifest().value("convert_status").toInt() == 1; }, 60000));
        QVector<QPoint> voices;
        QVERIFY2(waitVoiceButtons(drv, wid, 2, &voices), "the two segments are not shown as bubbles");
        QCOMPARE(manifest().value("convert_err").toString(), QString());
        drv.shot("05-bubbles");

        // The voice button plays its segment: the play bar shows over the row and speech reaches the device.
        QVERIFY(AppDriver::clickIn(wid, voices[0]));
        const QRect barArea(kPageArea.left(), voices[0].y() - 50, kPageArea.width(), 40);
        QVERIFY2(
            drv.waitShown(
                wid, [&](const QImage& img) { return AppDriver::pixels(img, barArea, kAccent).size() > 1000; }, 10000),
            "no play bar over the played row");
        drv.shot("06-playing");
        QVERIFY2(AppDriver::waitFor([&] { return heardSpeech(out1); }, 15000), "nothing was played");

        // An edit of the first bubble ends when Tab moves to the next one.
        QVERIFY(AppDriver::clickIn(wid, voices[0] + kVoiceToText));
        QVERIFY(AppDriver::key("End"));
        QVERIFY(AppDriver::type(" nine"));
        QVERIFY(AppDriver::key("Tab"));
        drv.shot("07-edited");
        QVERIFY(quit(drv, wid));

        {
            Sqlite3DB db;
            openRawProjectDb(db, m_projectDir + "/data");
            Sqlite3Cursor cur = db.queryThrow(Sqlite3Sql("SELECT html FROM vres ORDER BY start"));
            QStringList texts;
            while (cur.moveNext())
                texts << cur.getText(0);
            QCOMPARE(texts.size(), 2);
            QVERIFY2(texts[0].contains("one two three four nine"), qPrintable(texts[0]));
            QVERIFY2(texts[1].contains("hello world seven eight"), qPrintable(texts[1]));
        }

        // After a restart the project opens from the projects page with the edit in its first bubble:
        // Copy puts the bubble's text on the clipboard.
        wid = startApp(drv, m_media.filePath("play2.raw"));
        QVERIFY2(!wid.isEmpty(), "the main window did not show again");
        QVERIFY(AppDriver::clickIn(wid, kNavProjects));
        QVERIFY(drv.waitShown(wid, [](const QImage& img) {
            return AppDriver::pixels(img, kFirstProjectRowArea, QColor(0x33, 0x33, 0x33), 40).size() > 50;
        }));
        drv.shot("08-projects");
        QVERIFY(AppDriver::clickIn(wid, kFirstProjectRow));
        QVERIFY2(waitVoiceButtons(drv, wid, 2, &voices), "the reopened project shows no bubbles");
        drv.shot("09-reopened");
        QGuiApplication::clipboard()->clear();
        QVERIFY(AppDriver::clickIn(wid, voices[0] + kVoiceToText));
        QVERIFY(AppDriver::clickIn(wid, kCopyButton));
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QStringLiteral("one two three four nine"),
                                  10000);
        drv.shot("10-copied");

        // The project exported from the projects page as PDF, then as DOCX: every word reads back.
        QVERIFY(AppDriver::clickIn(wid, kNavProjects));
        QVERIFY(drv.waitShown(wid, [](const QImage& img) {
            return AppDriver::pixels(img, kFirstProjectRowArea, QColor(0x33, 0x33, 0x33), 40).size() > 50;
        }));
        QVERIFY2(checkRow(drv, wid, 0), "the project's check box did not show checked");
        QVERIFY(exportFirstProject(drv, wid, 1, "11-pdf"));
        QVERIFY(exportFirstProject(drv, wid, 3, "12-docx"));
        QVERIFY(quit(drv, wid));

        const QString pdfFile = exported(".pdf");
        QVERIFY2(!pdfFile.isEmpty(), "no single PDF export");
        const QString pdfText = pdf::text(pdfFile).simplified();
        QVERIFY2(pdfText.contains("one two three four nine") && pdfText.contains("hello world seven eight"),
                 qPrintable(pdfText));
        const QString docxFile = exported(".docx");
        QVERIFY2(!docxFile.isEmpty(), "no single DOCX export");
        const QString docText = docxText(docxFile).simplified();
        QVERIFY2(docText.contains("one two three four nine") && docText.contains("hello world seven eight"),
                 qPrintable(docText));
    }
};

QTEST_MAIN(TestConvertRun)
#include "tst_convertrun.moc"
