/*
 * Tests the HTML exporter end to end by exporting fixture projects into a fresh folder under the
 * home directory, waiting for the export to finish, then comparing exact byte fragments of the
 * written pages. A known project built once in initTestCase supplies segments, speakers, a
 * picture, and highlights with replies. A second project holds imported rich text that carries a
 * script and an event attribute. exportKnown gives every export its own folder, and textOf parses
 * a page back so a test can check what a reader sees rather than the markup.
 */
#include "WriterFixture.h"

#include "export/ExportHtml.h"

#include <QRegularExpression>
#include <QTextDocument>
#include <QtTest>

using namespace fixture;

class TestExportHtml : public QObject
{
    Q_OBJECT
private:
    // Shared by every test that calls exportKnown: its url is exported, its dir holds the source
    // picture, and its replyTimes are spliced into the expected highlights body.
    KnownProject m_known;
    QString m_imported; // rich text from outside, with a script and an event attribute
    // Bumped before each export, so folders run html1, html2, ... and no test reads files left by
    // an earlier one.
    int m_run = 0;

    // The export puts each project in a folder named after it, so out points at .../known, which
    // holds known.html and, when hlcmmt is set, Highlights_and_Comments.html. Callers must pass
    // the returned model to waitDone before reading any file.
    std::unique_ptr<ExportHandlingItemModel> exportKnown(bool time, bool speaker, bool hlcmmt, QDir* out)
    {
        ExportOptions o;
        o.type = QStringLiteral("HTML Files(*.html)");
        o.time = time;
        o.speaker = speaker;
        o.hlcmmt = hlcmmt;
        auto m = startExport({m_known.url}, QDir::home().absoluteFilePath(QStringLiteral("html%1").arg(++m_run)), o);
        *out = QDir(QUrl(m->exportDirUrl()).toLocalFile() + "/known");
        return m;
    }

    // QTextDocument decodes entities such as &lt; and &amp;, so the returned plain text shows
    // whether escaping round-trips to the stored characters.
    static QString textOf(const QByteArray& html)
    {
        QTextDocument doc;
        doc.setHtml(QString::fromUtf8(html));
        return doc.toPlainText();
    }

private slots:
    void initTestCase();
    void heads();
    void segmentStructure_data();
    void segmentStructure();
    void textsParseBackUnchanged();
    void highlightsPage();
    void picturesAreCopied();
    void importedScriptIsRemoved();
    void emptyProject();
};

void TestExportHtml::initTestCase()
{
    // An empty url means the fixture could not be built, and every later test would read missing
    // files.
    m_known = makeKnownProject(QStringLiteral("known"));
    QVERIFY(!m_known.url.isEmpty());
    ProjectMainController* cp = newProject(QStringLiteral("imported"));
    QVERIFY(cp);
    // importedScriptIsRemoved expects the script element, the onerror attribute and the picture to
    // be gone, leaving only " before after".
    addSeg(cp->database().data(),
           " before<script>document.title='ran'</script><img src=\"x.png\" onerror=\"alert(1)\"/> after", 1, 1);
    m_imported = projectUrl(cp);
    ProjectsMgr::instance()->existProject();
}

void TestExportHtml::heads()
{
    // Preamble shared by both pages. Its length is pinned so any edit to this literal shows up
    // here before it shows up as confusing prefix failures.
    const QByteArray head = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n    <meta charset=\"UTF-8\">\n"
                            "    <meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\n"
                            "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">";
    QCOMPARE(head.size(), 199);
    QDir out;
    auto m = exportKnown(false, false, true, &out);
    QVERIFY(waitDone(m.get()));
    QCOMPARE(row(m.get(), 0).value("status").toInt(), 1);
    const QByteArray page = readFile(out.filePath("known.html"));
    // On the transcript page the title holds the project name and is followed directly by <style>,
    // with no newline, unlike the highlights page.
    QVERIFY(page.startsWith(head + "<title>known</title><style>"));
    QFile css(":/qrc/conversations.css");
    QVERIFY(css.open(QIODevice::ReadOnly));
    const QByteArray sheet = css.readAll();
    QVERIFY(sheet.contains(".bb1") && sheet.contains("data:image/png;base64,"));
    // The resource stylesheet is inlined verbatim, embedded base64 picture included, so the page
    // needs no separate css file.
    QVERIFY(page.contains("<style>" + sheet + "</style></head><body><div class=\"column\">"));
    QVERIFY(page.endsWith("</div></body></html>"));

    const QByteArray hl = readFile(out.filePath("Highlights_and_Comments.html"));
    // highlightsPage slices the page at this length to get the body, so the head constant and the
    // written file must agree byte for byte.
    QCOMPARE(ExportHtml::highlightsHead().size(), 728);
    QVERIFY(hl.startsWith(head + "\n    <title>Highlights_and_Comments</title>\n    <style>\n        * {\n"));
    QVERIFY(hl.startsWith(ExportHtml::highlightsHead()));
    QVERIFY(ExportHtml::highlightsHead().endsWith("        }\n    </style>\n</head>\n<body>"));
    QVERIFY(hl.endsWith("</body></html>"));
}

void TestExportHtml::segmentStructure_data()
{
    QTest::addColumn<bool>("time");
    QTest::addColumn<bool>("speaker");
    QTest::addColumn<QByteArray>("second");
    // The second segment came from the microphone: on the right.
    QTest::newRow("bubble only")
        << false << false
        << QByteArray("<div class=\"row-right\"><div class=\"bb2\"> first line<br/> second line</div></div>");
    // With both options on, a centred timestamp in hh:mm:ss,mmm form comes before the bubble, and
    // a right-aligned speaker line opens the bubble of a right-hand segment.
    QTest::newRow("time and speaker")
        << true << true
        << QByteArray(
               "<div class=\"row-center\"><div class=\"round\">01:02:03,500</div></div>"
               "<div class=\"row-right\"><div class=\"bb2\"><p style=\"text-align:right;color:#0000FD\">Speaker 2</p>"
               " first line<br/> second line</div></div>");
}

void TestExportHtml::segmentStructure()
{
    QFETCH(bool, time);
    QFETCH(bool, speaker);
    QFETCH(QByteArray, second);
    QDir out;
    auto m = exportKnown(time, speaker, false, &out);
    QVERIFY(waitDone(m.get()));
    const QByteArray page = readFile(out.filePath("known.html"));
    // The first segment belongs to Ann, whose name is stored with markup characters that must
    // appear escaped. The left bubble carries bb1, and its speaker line is left-aligned.
    const QByteArray first =
        time ? "<div class=\"row-center\"><div class=\"round\">00:00:00,500</div></div><div class=\"row-left\"><div "
               "class=\"bb1\">"
               "<p style=\"text-align:left;color:#010101\">Ann &lt;&amp;&quot;&gt;</p> hello world</div></div>"
             : "<div class=\"row-left\"><div class=\"bb1\"> hello world</div></div>";
    // Matching the opening of the third segment proves the first two are adjacent, with nothing
    // written between them.
    const QByteArray next = time ? "<div class=\"row-center\">" : "<div class=\"row-left\">";
    QVERIFY2(page.contains("<div class=\"column\">" + first + second + next), page.right(900).constData());
    // The known project has three segments, so three timestamps and three speaker lines are
    // expected, or none when the option is off.
    QCOMPARE(page.count("class=\"round\""), time ? 3 : 0);
    QCOMPARE(page.count("<p style=\"text-align:"), speaker ? 3 : 0);
    // hlcmmt is false here, so no highlights file may be created.
    QVERIFY(!QFileInfo(out.filePath("Highlights_and_Comments.html")).exists());
}

void TestExportHtml::textsParseBackUnchanged()
{
    QDir out;
    auto m = exportKnown(true, true, true, &out);
    QVERIFY(waitDone(m.get()));
    const QString page = textOf(readFile(out.filePath("known.html")));
    // After parsing, the escaped name must read back as the original characters.
    QVERIFY2(page.contains("Ann <&\">"), qPrintable(page));
    const QString hl = textOf(readFile(out.filePath("Highlights_and_Comments.html")));
    QVERIFY2(hl.contains("second <line> & \"more\""), qPrintable(hl));
    QVERIFY(hl.contains("me <too> & \"you\""));
}

void TestExportHtml::highlightsPage()
{
    QDir out;
    auto m = exportKnown(false, false, true, &out);
    QVERIFY(waitDone(m.get()));
    const QByteArray hl = readFile(out.filePath("Highlights_and_Comments.html"));
    // Everything after the fixed head, compared whole so that order and nesting are checked.
    const QByteArray body = hl.mid(ExportHtml::highlightsHead().size());
    // Newest first; the replies follow their item, oldest first, not inside it.
    const QByteArray expected = "<div class=\"item\">second &lt;line&gt; &amp; &quot;more&quot;</div>"
                                "<div class=\"reply\">" +
                                m_known.replyTimes[0].toUtf8() +
                                "<br/>I agree</div>"
                                "<div class=\"reply\">" +
                                m_known.replyTimes[1].toUtf8() +
                                "<br/>me &lt;too&gt; &amp; &quot;you&quot;</div>"
                                "<div class=\"item highlight\">hello world</div></body></html>";
    QCOMPARE(body, expected);
}

void TestExportHtml::picturesAreCopied()
{
    QDir out;
    auto m = exportKnown(false, false, false, &out);
    QVERIFY(waitDone(m.get()));
    // The picture is copied byte for byte into the export's images folder.
    QCOMPARE(readFile(out.filePath("images/p.png")), readFile(m_known.dir + "/images/p.png"));
    // The img reference keeps its relative path, so it resolves against the copied folder.
    QVERIFY(readFile(out.filePath("known.html")).contains("<img src=\"images/p.png\" width=\"20\" height=\"10\"/>"));
}

void TestExportHtml::importedScriptIsRemoved()
{
    ExportOptions o;
    o.type = QStringLiteral("HTML Files(*.html)");
    // Only the type is set, so the other options keep their defaults.
    auto m = startExport({m_imported}, QDir::home().absoluteFilePath(QStringLiteral("html%1").arg(++m_run)), o);
    QVERIFY(waitDone(m.get()));
    const QByteArray page = readFile(QUrl(m->exportDirUrl()).toLocalFile() + "/imported/imported.html");
    // "x.png" lies outside the project's images folder: the picture goes with its handler.
    QVERIFY(page.contains("<div class=\"bb1\"> before after</div>"));
    // Neither the script element nor the event attribute may survive in any form.
    QVERIFY(!page.contains("<script") && !page.contains("onerror"));
}

void TestExportHtml::emptyProject()
{
    ProjectMainController* cp = newProject(QStringLiteral("nothing"));
    QVERIFY(cp);
    const QString dir = cp->projectDir().absolutePath();
    ProjectsMgr::instance()->existProject();
    // The writer is driven directly rather than through startExport, so a project with no segments
    // reaches it.
    ExportHandlingItemModel m;
    m.setExportType("HTML Files(*.html)");
    const QString outDir = QDir::home().absoluteFilePath("emptyhtml/nothing");
    QDir().mkpath(outDir);
    QList<int> steps;
    IExportHandling* w = runWriter(&m, outDir, dir, &steps);
    QVERIFY(w && !w->hasErr);
    // runWriter collects values into steps, and for this empty project the list must stay empty.
    QVERIFY(steps.isEmpty());
    // Even with no segments the page is complete: the column div is opened and closed, and the
    // document ends properly.
    QVERIFY(
        readFile(outDir + "/nothing.html").endsWith("</style></head><body><div class=\"column\"></div></body></html>"));
}

QTEST_MAIN(TestExportHtml)
#include "tst_exporthtml.moc"
