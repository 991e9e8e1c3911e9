// The HTML export as a browser shows it: a real transcript converted from speech, opened in
// headless Chromium with the network shut off.
#include "../projects/ControllerFixture.h"
#include "ExportFixture.h"

#include "export/exportutil.h"
#include "foundation/BaseUtil.h"
#include "projects/RichText.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

// Each test exports with startExport and reads the result through headless Chromium; several then
// rebuild the page with the stored text in place of its sanitised form, to show the same check
// does catch the unwanted behaviour.
class TestExportBrowser : public QObject
{
    Q_OBJECT
private:
    // Holds the Chromium profile, the export outputs and the edited page copies; it is removed
    // with the test object.
    QTemporaryDir m_tmp;
    QString m_shots;
    QString m_url;
    QList<VoskProSeg> m_segs;
    // Stored segment text carrying both a script element and an onerror handler, each of which
    // would set data-ran on the body if it ran.
    QString m_planted;

    // Runs Chromium on a local page with `args`; its standard output.
    QByteArray chromium(const QStringList& args, const QString& page)
    {
        QProcess p;
        // The resolver rule maps every host to NOTFOUND, so a page cannot reach the network; the
        // profile folder inside m_tmp keeps the run apart from any other Chromium profile.
        QStringList all = {"--headless", "--no-sandbox", "--disable-gpu", "--host-resolver-rules=MAP * ~NOTFOUND",
                           "--user-data-dir=" + m_tmp.filePath("profile")};
        all << args << QUrl::fromLocalFile(page).toString();
        p.start(QStringLiteral("chromium"), all);
        // A timeout or a non-zero exit gives an empty array, so the callers' content checks fail
        // instead of passing on stale output.
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            return QByteArray();
        return p.readAllStandardOutput();
    }

    QString domText(const QString& page)
    {
        const QByteArray dom = chromium({"--dump-dom"}, page);
        QTextDocument doc;
        // Parsing the dumped DOM as HTML decodes entities, so escaped names such as "Ann <&\">"
        // compare as they were stored.
        doc.setHtml(QString::fromUtf8(dom));
        return doc.toPlainText();
    }

    // The width of a copy of `page` in a 1024 px window, and the number of its bubbles whose
    // content runs out of them, measured by a script added to the copy.
    QPair<int, int> measure(const QByteArray& page, const QString& copy)
    {
        QByteArray raw = page;
        // The script runs after every bubble exists and writes "scrollWidth count" into a body
        // attribute, which --dump-dom serialises so it can be read back.
        raw.replace("</body>", "<script>document.body.setAttribute('data-sw', document.documentElement.scrollWidth "
                               "+ ' ' + Array.from(document.querySelectorAll('.bb1,.bb2')).filter(e => e.scrollWidth "
                               "> e.clientWidth).length)</script></body>");
        QFile f(copy);
        // A failed or short write gives (-1, -1), which fails every check the callers make.
        if (!f.open(QIODevice::WriteOnly) || f.write(raw) != raw.size())
            return {-1, -1};
        f.close();
        const QByteArray dom = chromium({"--dump-dom", "--window-size=1024,768"}, copy);
        const QRegularExpressionMatch m = QRegularExpression("data-sw=\"(\\d+) (\\d+)\"").match(dom);
        // For example data-sw="1008 0" gives (1008, 0); a page whose script did not run gives (-1,
        // -1).
        return m.hasMatch() ? qMakePair(m.captured(1).toInt(), m.captured(2).toInt()) : qMakePair(-1, -1);
    }

    // For each text node of `page` that starts with one of `starts`: its first word, its weight
    // and whether it lies inside a link ("after:400:text"), read by a script added to a copy.
    QStringList textStyles(const QByteArray& page, const QString& copy, const QStringList& starts)
    {
        QByteArray raw = page;
        // The prefixes go into a JavaScript array literal between single quotes, so they must not
        // contain a quote; {"after", "ends"} becomes ['after','ends'].
        raw.replace("</body>", "<script>const starts = " + ("['" + starts.join("','") + "']").toUtf8() +
                                   "; const out = []; const w = document.createTreeWalker(document.body, "
                                   "NodeFilter.SHOW_TEXT); for (let n = w.nextNode(); n; n = w.nextNode()) { "
                                   "const t = n.textContent.trim(); if (!starts.some(s => t.startsWith(s))) "
                                   "continue; const e = n.parentElement; out.push(t.split(' ')[0] + ':' + "
                                   "getComputedStyle(e).fontWeight + ':' + (e.closest('a') ? 'link' : 'text')); } "
                                   "document.body.setAttribute('data-styles', out.join(','));</script></body>");
        QFile f(copy);
        if (!f.open(QIODevice::WriteOnly) || f.write(raw) != raw.size())
            return {};
        f.close();
        const QByteArray dom = chromium({"--dump-dom"}, copy);
        const QRegularExpressionMatch m = QRegularExpression("data-styles=\"([^\"]*)\"").match(dom);
        // A missing attribute gives an empty list, which never equals the expected styles.
        return m.hasMatch() ? m.captured(1).split(',') : QStringList();
    }

private slots:
    void initTestCase();
    void transcriptShowsEverySegment();
    void plantedScriptsDoNotRun();
    void longWordsWrapInTheirBubble();
    void pastedStructureReachesTheBrowser();
    void selfClosedTagsEndWhereTheyStand();
    void screenshots();
};

void TestExportBrowser::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // The check fails instead of skipping, so a machine without Chromium cannot report this suite
    // as passed.
    QVERIFY2(QStandardPaths::findExecutable("chromium").size(), "chromium is installed by scripts/setup");
    m_shots = QStringLiteral(SONAVERT_BINARY_DIR "/tests/export/screens");
    QDir().mkpath(m_shots);
    QVERIFY(fixture::installTestModel());

    const QString a = m_tmp.filePath("a.wav"), b = m_tmp.filePath("b.wav"), speech = m_tmp.filePath("speech.wav");
    QVERIFY(fixture::speak(a, "one two three", "en", 160, 1.0));
    QVERIFY(fixture::speak(b, "hello world", "en", 160, 1.0));
    // The spoken sequence is "one two three", "hello world", "one two three", giving the converter
    // more than one stretch of speech.
    QVERIFY(fixture::concat({a, b, a}, speech));
    ProjectMainController* cp = fixture::openProject(fixture::projectsRoot(), "spoken");
    QVERIFY(cp);
    QSignalSpy started(cp, &ProjectMainController::started);
    QSignalSpy stopped(cp, &ProjectMainController::stopped);
    cp->setConvertFileUrl(QUrl::fromLocalFile(speech).toString());
    cp->startConvert();
    // The first argument of the first started emission must be true before the conversion is
    // awaited.
    QVERIFY(started.wait(60000) && started.at(0).at(0).toBool());
    QVERIFY(stopped.wait(180000));

    VoskProDb* db = cp->database().data();
    // At least two segments are needed because segs.at(1) carries the comment below.
    QVERIFY(db->segs(-1).size() >= 2);
    // Characters that HTML must escape, so the exports' escaping is seen in the browser.
    db->updateSpeakerName(db->segs(-1).first().spk_id, "Ann <&\">");
    // From the microphone during live transcription: the right-hand side.
    fixture::addSeg(db, " from the microphone", 30, db->segs(-1).first().spk_id, 1);
    m_planted = " planted<script>document.body.setAttribute('data-ran','script')</script>"
                "<img src=\"missing.png\" onerror=\"document.body.setAttribute('data-ran','onerror')\"/>";
    fixture::addSeg(db, m_planted, 31, db->segs(-1).first().spk_id);
    const QList<VoskProSeg> segs = db->segs(-1);
    // Highlights the first segment with its own plain text and comments the second, with one
    // reply, both with escapable characters.
    db->addCItem(segs.first().id, BaseUtil::html2text(segs.first().html).trimmed(), 1);
    const qint64 c = db->addCItem(segs.at(1).id, "a comment <&\">", 2).value("id").toLongLong();
    db->addReply(c, "a reply <&\">");
    // Read again after the inserts, so the list holds the added segments with their speaker names.
    m_segs = db->segs(-1);
    m_url = fixture::projectUrl(cp);
    // Leaves the project, so each export batch opens it afresh.
    ProjectsMgr::instance()->existProject();
}

void TestExportBrowser::transcriptShowsEverySegment()
{
    fixture::ExportOptions o;
    o.type = "HTML Files(*.html)";
    o.time = o.speaker = o.hlcmmt = true;
    auto m = fixture::startExport({m_url}, m_tmp.filePath("out"), o);
    QVERIFY(fixture::waitDone(m.get()));
    QCOMPARE(fixture::row(m.get(), 0).value("status").toInt(), 1);
    // The export folder holds one subfolder per project, named after it.
    const QString dir = QUrl(m->exportDirUrl()).toLocalFile() + "/spoken";
    const QString text = domText(dir + "/spoken.html");
    QVERIFY(!text.isEmpty());
    for (const VoskProSeg& s : m_segs) {
        const QString words = exportutil::segPlainText(s.html).simplified();
        // Both sides are simplified because the page's layout adds its own white space between
        // words.
        QVERIFY2(text.simplified().contains(words), qPrintable(words + " in " + text));
        QVERIFY(text.contains(s.spk_name));
        QVERIFY(text.contains(exportutil::segTimeText(s)));
    }
    QVERIFY(text.contains("Ann <&\">"));
    const QString hl = domText(dir + "/Highlights_and_Comments.html");
    QVERIFY2(hl.contains("a comment <&\">") && hl.contains("a reply <&\">"), qPrintable(hl));
}

void TestExportBrowser::plantedScriptsDoNotRun()
{
    fixture::ExportOptions o;
    o.type = "HTML Files(*.html)";
    auto m = fixture::startExport({m_url}, m_tmp.filePath("planted"), o);
    QVERIFY(fixture::waitDone(m.get()));
    const QString page = QUrl(m->exportDirUrl()).toLocalFile() + "/spoken/spoken.html";
    const QByteArray dom = chromium({"--dump-dom"}, page);
    QVERIFY(dom.contains("planted"));
    // If either the script or the onerror handler had run, the dumped body would carry data-ran.
    QVERIFY2(!dom.contains("data-ran"), dom.right(600).constData());

    // The same page with the stored text written in as it stands: the check sees scripts that run.
    QByteArray raw = fixture::readFile(page);
    // Sanitising the stored text again reproduces what the export wrote; the page must contain it
    // or the swap below would leave the page unchanged.
    const QByteArray clean = exportutil::sanitizeRichText(m_planted, QUrl(m_url).toLocalFile()).toUtf8();
    QVERIFY(raw.contains(clean));
    raw.replace(clean, m_planted.toUtf8());
    const QString unsafe = m_tmp.filePath("unsafe.html");
    QFile f(unsafe);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(raw);
    f.close();
    // The control: with the stored text swapped back in, Chromium does run it, proving the check
    // above can see a script run.
    QVERIFY(chromium({"--dump-dom"}, unsafe).contains("data-ran"));
}

void TestExportBrowser::longWordsWrapInTheirBubble()
{
    ProjectMainController* cp = fixture::newProject("wide");
    QVERIFY(cp);
    VoskProDb* db = cp->database().data();
    // A 500-character word with no break point and, from device 1, a link whose text is one
    // 300-character run.
    fixture::addSeg(db, " " + QString(500, QLatin1Char('w')), 1, 1);
    fixture::addSeg(db,
                    " <a href=\"http://a.invalid/" + QString(300, QLatin1Char('u')) + "\">http://a.invalid/" +
                        QString(300, QLatin1Char('u')) + "</a>",
                    2, 1, 1);
    const QString url = fixture::projectUrl(cp);
    ProjectsMgr::instance()->existProject();

    fixture::ExportOptions o;
    o.type = "HTML Files(*.html)";
    auto m = fixture::startExport({url}, m_tmp.filePath("wide"), o);
    QVERIFY(fixture::waitDone(m.get()));
    QCOMPARE(fixture::row(m.get(), 0).value("status").toInt(), 1);
    const QByteArray page = fixture::readFile(QUrl(m->exportDirUrl()).toLocalFile() + "/wide/wide.html");
    QVERIFY(page.contains(QString(500, QLatin1Char('w')).toUtf8()));
    const QPair<int, int> wrapped = measure(page, m_tmp.filePath("wide.html"));
    // The whole page must fit the 1024 px window and no bubble may scroll.
    QVERIFY2(wrapped.first > 0 && wrapped.first <= 1024, qPrintable(QString::number(wrapped.first)));
    QCOMPARE(wrapped.second, 0);

    // Without the wrapping rules the same page is wider than the window: the measure sees overflow.
    QByteArray unwrapped = page;
    // Strips the two wrapping declarations; the inequality below proves the page contained them.
    unwrapped.replace("overflow-wrap: anywhere;", "").replace("word-break: break-word;", "");
    QVERIFY(unwrapped != page);
    QVERIFY(measure(unwrapped, m_tmp.filePath("narrow.html")).first > 1024);
}

// A pasted list keeps its items; a picture from outside and one linked out of images/ stay out
// of the page, and a covering link loses its position.
void TestExportBrowser::pastedStructureReachesTheBrowser()
{
    ProjectMainController* cp = fixture::newProject("pasted");
    QVERIFY(cp);
    const QString dir = cp->projectDir().absolutePath();
    QImage img(30, 30, QImage::Format_RGB32);
    img.fill(Qt::red);
    QVERIFY(img.save(m_tmp.filePath("secret.png")));
    QVERIFY(QDir().mkpath(dir + "/images"));
    // A link inside images/ pointing at a picture outside the project.
    QVERIFY(QFile::link(m_tmp.filePath("secret.png"), dir + "/images/link.png"));
    const QString pasted = RichText::pasteHtml("<ul><li>first item</li><li>second item</li></ul><img src=\"" +
                                                   QUrl::fromLocalFile(m_tmp.filePath("secret.png")).toString() + "\">",
                                               dir);
    VoskProDb* db = cp->database().data();
    const qint64 spk = fixture::addSpeaker(db, 1);
    QVERIFY(fixture::addSeg(db, BaseUtil::htmlBody(pasted), 0, spk));
    QVERIFY(fixture::addSeg(db,
                            " imported<img src=\"images/link.png\"/><img src=\"" + m_tmp.filePath("secret.png") +
                                "\"/><a href=\"https://e.invalid\" style=\"position:fixed;top:0;left:0;width:100%;"
                                "height:100%\">cover</a>",
                            1, spk));
    const QString url = fixture::projectUrl(cp);
    ProjectsMgr::instance()->existProject();

    fixture::ExportOptions o;
    o.type = "HTML Files(*.html)";
    auto m = fixture::startExport({url}, m_tmp.filePath("pasted-out"), o);
    QVERIFY(fixture::waitDone(m.get()));
    const QString page = QUrl(m->exportDirUrl()).toLocalFile() + "/pasted/pasted.html";
    const QByteArray dom = chromium({"--dump-dom"}, page);
    QRegularExpression item("<li>\\s*(first|second) item</li>");
    int items = 0;
    // Counts list items in the dumped DOM; exactly two shows the pasted list survived with both
    // items.
    for (auto it = item.globalMatch(QString::fromUtf8(dom)); it.hasNext(); it.next())
        ++items;
    QCOMPARE(items, 2);
    // The pasted copy of the outside picture lies in images/ and is shown; the others are not.
    QCOMPARE(dom.count("<img"), 1);
    QVERIFY(!dom.contains("secret.png") && !dom.contains("link.png"));
    // A style with a position on the covering link would let it overlay the whole page; its text
    // "cover" must still be shown.
    QVERIFY(!dom.contains("position"));
    QVERIFY(dom.contains("cover"));
}

// Stored text with "<b/>" and a self-closed link: the segments after it are neither bold nor a link.
void TestExportBrowser::selfClosedTagsEndWhereTheyStand()
{
    ProjectMainController* cp = fixture::newProject("closed");
    QVERIFY(cp);
    VoskProDb* db = cp->database().data();
    const QString bold = " bold<b/> after the bold tag";
    const QString link = " link<a href=\"https://e.invalid/\"/> ends here";
    fixture::addSeg(db, bold, 1, 1);
    fixture::addSeg(db, link, 2, 1);
    fixture::addSeg(db, " next segment", 3, 1);
    const QString dir = cp->projectDir().absolutePath();
    const QString url = fixture::projectUrl(cp);
    ProjectsMgr::instance()->existProject();

    fixture::ExportOptions o;
    o.type = "HTML Files(*.html)";
    auto m = fixture::startExport({url}, m_tmp.filePath("closed-out"), o);
    QVERIFY(fixture::waitDone(m.get()));
    QCOMPARE(fixture::row(m.get(), 0).value("status").toInt(), 1);
    const QByteArray page = fixture::readFile(QUrl(m->exportDirUrl()).toLocalFile() + "/closed/closed.html");
    const QStringList starts = {"after", "ends", "next"};
    // All three texts must be at normal weight 400 and outside any link, so neither self-closed
    // tag spreads into later text.
    QCOMPARE(textStyles(page, m_tmp.filePath("closed.html"), starts),
             QStringList({"after:400:text", "ends:400:text", "next:400:text"}));
    const QString shot = m_shots + "/html-self-closed.png";
    // Removed first so a screenshot left by an earlier run cannot pass the width check; a missing
    // file loads as a null image of width 0.
    QFile::remove(shot);
    chromium({"--window-size=600,400", "--screenshot=" + shot},
             QUrl(m->exportDirUrl()).toLocalFile() + "/closed/closed.html");
    QVERIFY2(QImage(shot).width() == 600, qPrintable(shot));

    // The stored text written in as it stands: the check sees the bold run and the link spread.
    QByteArray raw = page;
    // Swaps each sanitised form back to the stored text, as in the planted-script control.
    for (const QString& stored : {bold, link}) {
        const QByteArray clean = exportutil::sanitizeRichText(stored, dir).toUtf8();
        QVERIFY(raw.contains(clean));
        raw.replace(clean, stored.toUtf8());
    }
    const QStringList unsafe = textStyles(raw, m_tmp.filePath("closed-raw.html"), starts);
    // The control: in the raw page the following segment renders bold (700) inside a link.
    QVERIFY2(unsafe.contains("next:700:link"), qPrintable(unsafe.join(',')));
}

void TestExportBrowser::screenshots()
{
    fixture::ExportOptions o;
    o.type = "HTML Files(*.html)";
    o.time = o.speaker = o.hlcmmt = true;
    auto m = fixture::startExport({m_url}, m_tmp.filePath("shots"), o);
    QVERIFY(fixture::waitDone(m.get()));
    const QString dir = QUrl(m->exportDirUrl()).toLocalFile() + "/spoken";
    // One screenshot each of the transcript page and the highlights page.
    for (const QString name : {"spoken", "Highlights_and_Comments"}) {
        const QString shot = m_shots + "/html-" + name + ".png";
        QFile::remove(shot);
        chromium({"--window-size=900,900", "--screenshot=" + shot}, dir + "/" + name + ".html");
        QVERIFY2(QImage(shot).width() == 900, qPrintable(shot));
    }
}

QTEST_MAIN(TestExportBrowser)
#include "tst_exportbrowser.moc"
