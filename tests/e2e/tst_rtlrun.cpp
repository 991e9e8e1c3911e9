// The real program under a right-to-left locale (ar_EG.UTF-8, made with localedef for this run),
// driven by real pointer input: the speech-rate slider of the new project's form, read off the
// screen as a person sees it, is dragged towards the label "Fast" and the project stores a faster
// rate; the project's folder, named after the day, and the export folder are in ASCII digits; the
// DOCX export's creation date is a W3CDTF date. Screenshots go to the build folder.
#include "../export/ExportFixture.h"
#include "../projects/ControllerFixture.h"
#include "AppDriver.h"
#include "ExportLayout.h"
#include "MainWindow.h"

#include <QDate>
#include <QFontMetrics>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace fixture;
using namespace layout;

namespace {

const QString kLocale = QStringLiteral("ar_EG.UTF-8");
// The home page's first card, one card pitch left of Convert.
const QPoint kRecordCard(387, 545);
// The new project's form, 550 by 550 centred in the window.
const QRect kFormArea(237, 109, 550, 550);
const QColor kTrackGrey(0xbd, 0xbe, 0xbf);
const int kHandleSide = 14;
// The question box's Yes, centred on the page.
const QRect kStopYesArea(602, 407, 56, 24);

// The slider as it is drawn: its 4-pixel track, the handle's centre, and the two labels' ink.
struct SliderView
{
    int trackTop = -1;
    int trackLeft = 0;
    int trackRight = 0;
    double handleX = 0;
    QRect leftInk;
    QRect rightInk;
};

bool trackColour(QRgb c)
{
    const QColor q(c);
    auto near = [&q](const QColor& k) {
        return qAbs(q.red() - k.red()) <= 10 && qAbs(q.green() - k.green()) <= 10 && qAbs(q.blue() - k.blue()) <= 10;
    };
    return near(kTrackGrey) || near(kAccent);
}

// The ink of a word next to the track, scanning away from it by `step` (-1 left, +1 right); a gap of
// five blank columns ends the word.
QRect inkBeside(const QImage& img, int fromX, int step, int top, int bottom)
{
    QRect ink;
    int blank = 0;
    for (int x = fromX; x >= 0 && x < img.width(); x += step) {
        bool dark = false;
        for (int y = top; y <= bottom && !dark; ++y)
            dark = qGray(img.pixel(x, y)) < 140;
        if (dark) {
            blank = 0;
            ink = ink.isNull() ? QRect(x, top, 1, bottom - top + 1) : ink.united(QRect(x, top, 1, bottom - top + 1));
        } else if (!ink.isNull() && ++blank >= 5) {
            break;
        } else if (ink.isNull() && qAbs(x - fromX) > 40) {
            break;
        }
    }
    return ink;
}

SliderView readSlider(const QImage& img)
{
    SliderView v;
    const QRect area = kFormArea.intersected(img.rect());
    // The first row with a long run of the track's colours; the handle breaks it for 14 pixels.
    for (int y = area.top(); y <= area.bottom() && v.trackTop < 0; ++y) {
        int runLeft = -1, last = -1;
        for (int x = area.left(); x <= area.right() + kHandleSide + 2; ++x) {
            const bool on = x <= area.right() && trackColour(img.pixel(x, y));
            if (on) {
                if (runLeft < 0 || x - last > kHandleSide + 2)
                    runLeft = x;
                last = x;
            } else if (runLeft >= 0 && x - last > kHandleSide + 2) {
                if (last - runLeft >= 150 && last - runLeft < 300) {
                    v.trackTop = y;
                    v.trackLeft = runLeft;
                    v.trackRight = last;
                    break;
                }
                runLeft = -1;
            }
        }
    }
    if (v.trackTop < 0)
        return v;
    // The handle's rim stands out above the track.
    long sum = 0, n = 0;
    for (int y = v.trackTop - 5; y <= v.trackTop - 2; ++y) {
        for (int x = v.trackLeft - 2; x <= v.trackRight + 2; ++x) {
            if (qGray(img.pixel(x, y)) < 225) {
                sum += x;
                ++n;
            }
        }
    }
    v.handleX = n ? double(sum) / n : -1;
    const int top = v.trackTop - 10, bottom = v.trackTop + 13;
    v.leftInk = inkBeside(img, v.trackLeft - 3, -1, top, bottom);
    v.rightInk = inkBeside(img, v.trackRight + 3, 1, top, bottom);
    return v;
}

int inkWidth(const QString& word)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    return QFontMetrics(f).tightBoundingRect(word).width();
}

} // namespace

class TestRtlRun : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_tmp;
    QString m_locales;
    QString m_capture;

    static QString shotDir() { return QStringLiteral(SONAVERT_BINARY_DIR "/screenshots/rtlrun"); }

    QProcessEnvironment appEnv() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LOCPATH", m_locales);
        env.insert("LANG", kLocale);
        env.insert("LC_ALL", kLocale);
        env.remove("LANGUAGE");
        env.insert("SDL_AUDIODRIVER", "disk");
        env.insert("SDL_DISKAUDIOFILEIN", m_capture);
        env.insert("SDL_DISKAUDIOFILE", "/dev/null");
        return env;
    }

    static QString projectsRootDir() { return QDir::home().filePath("sonavert-quendix-projects"); }

    bool quit(AppDriver& drv, const QString& wid)
    {
        return AppDriver::clickIn(wid, kCloseButton) && drv.waitAppExit(20000) &&
               drv.app().exitStatus() == QProcess::NormalExit && drv.app().exitCode() == 0;
    }

    // Where the handle's centre is along its travel, 0 beside "Fast" and 1 beside "Slow".
    static double fromFast(const SliderView& v, bool fastLeft)
    {
        const double lo = v.trackLeft + kHandleSide / 2.0, hi = v.trackRight - kHandleSide / 2.0;
        return (fastLeft ? v.handleX - lo : hi - v.handleX) / (hi - lo);
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs a display");
        QVERIFY(m_tmp.isValid());
        // The build made the locale's data (the testlocale target).
        m_locales = QStringLiteral(SONAVERT_LOCALE_DIR);
        // Without its data glibc quietly falls back to C: make sure the locale is there.
        QProcess check;
        check.setProcessEnvironment(appEnv());
        check.start("locale", {"title"});
        QVERIFY(check.waitForFinished(10000));
        const QString title = QString::fromUtf8(check.readAllStandardOutput());
        QVERIFY2(title.contains("Egypt"), qPrintable(title + check.readAllStandardError()));

        QVERIFY(installTestModel());
        m_capture = m_tmp.filePath("capture.raw");
        QFile silence(m_capture);
        QVERIFY(silence.open(QIODevice::WriteOnly));
        silence.write(QByteArray(32000, '\0'));
    }

    void rateTowardsFastThenDocx()
    {
        AppDriver drv(shotDir());
        QVERIFY(drv.startWindowManager());
        QString wid = startMainWindow(drv, appEnv());
        QVERIFY2(!wid.isEmpty(), "the main window did not show its home page");
        drv.shot("01-home");

        QVERIFY(AppDriver::clickIn(wid, kRecordCard));
        QVERIFY(drv.waitShown(
            wid, [](const QImage& img) { return AppDriver::pixels(img, kFormOkArea, kAccent).size() > 1000; }));
        QTest::qWait(300);
        drv.shot("02-settings-form");
        const QPoint corner = AppDriver::geometry(wid).topLeft();
        SliderView v = readSlider(AppDriver::grab(wid));
        QVERIFY2(v.trackTop >= 0, "no slider track on the form");

        // "Fast" is the narrower word; each end of the track has one of the two words beside it.
        const int fastW = inkWidth("Fast"), slowW = inkWidth("Slow");
        QVERIFY(slowW - fastW >= 2);
        QVERIFY2(!v.leftInk.isNull() && !v.rightInk.isNull(), "a label is missing beside the track");
        const int lw = v.leftInk.width(), rw = v.rightInk.width();
        const bool fastLeft = lw < rw;
        QVERIFY2(qAbs(qMin(lw, rw) - fastW) <= 3 && qAbs(qMax(lw, rw) - slowW) <= 3,
                 qPrintable(QStringLiteral("label ink %1 and %2 wide, Fast %3, Slow %4").arg(lw).arg(rw).arg(fastW).arg(slowW)));
        // The handle's place says the default 0.5, counted from the end marked "Fast".
        const double start = fromFast(v, fastLeft);
        QVERIFY2(qAbs(start - (0.5 - 0.05) / 0.95) < 0.03, qPrintable(QString::number(start)));

        // Dragged by hand towards "Fast".
        const QPoint handle = corner + QPoint(qRound(v.handleX), v.trackTop + 2);
        const int towards = fastLeft ? -1 : 1;
        QVERIFY(AppDriver::moveTo(handle));
        QVERIFY(AppDriver::xdo({"mousedown", "1"}));
        for (int i = 1; i <= 6; ++i) {
            QVERIFY(AppDriver::moveTo(handle + QPoint(towards * 10 * i, 0)));
            QTest::qWait(30);
        }
        QVERIFY(AppDriver::xdo({"mouseup", "1"}));
        QTest::qWait(300);
        drv.shot("03-dragged-towards-fast");
        v = readSlider(AppDriver::grab(wid));
        const double dragged = fromFast(v, fastLeft);
        QVERIFY2(dragged < start - 0.15, qPrintable(QString::number(dragged)));

        // OK makes the project under a name with today's date in ASCII digits, with the faster rate.
        QVERIFY(AppDriver::clickIn(wid, kFormOk));
        QVERIFY(drv.waitShown(
            wid, [](const QImage& img) { return AppDriver::pixels(img, kFormOkArea, kAccent).isEmpty(); }));
        const QString name = QStringLiteral("Project-") + QDate::currentDate().toString(Qt::ISODate).remove('-');
        const QString projectDir = projectsRootDir() + '/' + name;
        QVERIFY2(AppDriver::waitFor([&] { return QFileInfo::exists(projectDir + "/manifest"); }, 20000),
                 qPrintable(QDir(projectsRootDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(", ")));
        const QJsonObject m = QJsonDocument::fromJson(readFile(projectDir + "/manifest")).object();
        const double srate = m.value("srate").toDouble();
        QVERIFY2(srate < 0.35, qPrintable(QString::number(srate)));
        QVERIFY2(qAbs(srate - (0.05 + dragged * 0.95)) < 0.03, qPrintable(QString::number(srate)));
        QCOMPARE(m.value("name").toString(), name);
        QTest::qWait(500);
        drv.shot("04-project-page");
        // Closing while recording asks first; Yes stops the project and the program ends.
        QVERIFY(AppDriver::clickIn(wid, kCloseButton));
        QVERIFY2(drv.waitShown(
                     wid, [](const QImage& img) { return AppDriver::pixels(img, kStopYesArea, kAccent).size() > 500; },
                     10000),
                 "no question before stopping the recording");
        drv.shot("05-stop-question");
        QVERIFY(AppDriver::clickIn(wid, kStopYesArea.center()));
        QVERIFY(drv.waitAppExit(20000));
        QCOMPARE(drv.app().exitCode(), 0);

        // The project exported as DOCX from the projects page.
        const QString saveRoot = QDir::home().absoluteFilePath("Exports");
        QVERIFY(QDir().mkpath(saveRoot));
        wid = startMainWindow(drv, appEnv());
        QVERIFY2(!wid.isEmpty(), "the main window did not show again");
        QVERIFY(AppDriver::clickIn(wid, kNavProjects));
        QVERIFY(drv.waitShown(wid, [](const QImage& img) {
            return AppDriver::pixels(img, kFirstProjectRowArea, QColor(0x33, 0x33, 0x33), 40).size() > 50;
        }));
        QVERIFY(AppDriver::moveIn(wid, kFirstRowCheck));
        QTest::qWait(300);
        QVERIFY(AppDriver::clickIn(wid, kFirstRowCheck));
        QTest::qWait(300);
        drv.shot("06-projects-checked");
        QVERIFY(AppDriver::clickIn(wid, kExportButton));
        const QString dlg = AppDriver::waitWindow(kExportFolderDialogTitle);
        QVERIFY2(!dlg.isEmpty(), "no folder dialog");
        AppDriver::settledGeometry(dlg);
        QVERIFY(AppDriver::clickIn(dlg, kFileDialogPathField));
        QVERIFY(AppDriver::key("ctrl+a"));
        QVERIFY(AppDriver::type(saveRoot));
        QVERIFY(AppDriver::key("Return"));
        QVERIFY(AppDriver::waitWindowGone(kExportFolderDialogTitle));
        QVERIFY2(drv.waitShown(wid,
                               [](const QImage& img) {
                                   return AppDriver::pixels(img, kExportSaveArea, kAccent).size() > 1000;
                               }),
                 "no export form");
        QVERIFY(AppDriver::clickIn(wid, kExportTypeBox));
        QTest::qWait(300);
        drv.shot("07-type-list");
        QVERIFY(AppDriver::clickIn(wid, kExportTypeBox + QPoint(0, 4 * kExportTypeItemPitch)));
        QTest::qWait(300);
        drv.shot("08-docx-chosen");
        QVERIFY(AppDriver::clickIn(wid, kExportSave));

        const QString day = QDate::currentDate().toString(Qt::ISODate).remove('-');
        const QString docx = saveRoot + "/Export-" + day + '/' + name + '/' + name + ".docx";
        const bool written = AppDriver::waitFor([&] { return QFileInfo(docx).isFile(); }, 30000);
        drv.shot("09-exported");
        QVERIFY2(written, qPrintable(QDir(saveRoot).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(", ")));
        QCOMPARE(QDir(saveRoot).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"Export-" + day});

        bool ok = false;
        const QString core = AppDriver::run("unzip", {"-p", docx, "docProps/core.xml"}, &ok);
        QVERIFY2(ok, qPrintable(docx));
        const QRegularExpression field(
            QStringLiteral("<dcterms:(created|modified) xsi:type=\"dcterms:W3CDTF\">([^<]*)</dcterms:\\1>"));
        int dates = 0;
        for (auto it = field.globalMatch(core); it.hasNext(); ++dates) {
            const QString value = it.next().captured(2);
            QVERIFY2(QRegularExpression("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$").match(value).hasMatch(),
                     qPrintable(value));
            const QDateTime when = QDateTime::fromString(value, Qt::ISODate);
            QVERIFY2(when.isValid() && qAbs(when.secsTo(QDateTime::currentDateTimeUtc())) < 600, qPrintable(value));
        }
        QCOMPARE(dates, 2);
        drv.stopApp();
    }
};

QTEST_MAIN(TestRtlRun)
#include "tst_rtlrun.moc"
