/*
 * Table-driven checks of the export helpers. sanitizeRichText must return the application's own
 * stored markup unchanged and must strip or rewrite anything active or foreign. segTimeText
 * formats a float start time, and the plain-text helpers turn markup or Unicode separators into
 * plain lines. Each _data slot feeds rows to the slot of the same name without that suffix.
 */
#include "export/exportutil.h"

#include "foundation/BaseUtil.h"

#include <QTextDocument>
#include <QtTest>

using namespace exportutil;

class TestExportUtil : public QObject
{
    Q_OBJECT
private slots:
    void ownMarkupPassesUnchanged_data();
    void ownMarkupPassesUnchanged();
    void unsafeMarkupIsRemoved_data();
    void unsafeMarkupIsRemoved();
    void segTimeText_data();
    void segTimeText();
    void plainTexts();
};

void TestExportUtil::ownMarkupPassesUnchanged_data()
{
    QTest::addColumn<QString>("html");
    QTest::newRow("recognised words") << " one two<br/> three &amp; &lt;unk&gt;";
    QTest::newRow("highlight")
        << "<a href=\"#hl12\" style=\"background-color:#A7E4FB;color:#333333;\"> one two</a> three";
    QTest::newRow("picture") << " a<a href=\"images/0123456789abcdef0123456789abcdef.jpg\"><img "
                                "src=\"images/0123456789abcdef0123456789abcdef.jpg\" "
                                "width=\"200\" height=\"133.33333333333334\"/></a>";
    QTest::newRow("web link") << "<a href=\"https://example.invalid/x?a=1&amp;b=2\"> site</a>";
    // What an edit stores: the editor's document through the body normalisation.
    QTextDocument doc;
    doc.setHtml("<p>first <b>bold</b> <i>it</i> <u>under</u><br/>second &amp; &quot;third&quot;</p>"
                "<p style=\"color:#ff0000\">red <span style=\"font-family:'Arial'\">span</span></p>");
    // Built at run time, so the row follows whatever markup QTextDocument emits in the Qt version
    // in use.
    QTest::newRow("edited") << BaseUtil::htmlBody(doc.toHtml());
    // A bare > in text must be kept as typed, not escaped.
    QTest::newRow("bare less-than sign") << " 3 &lt; 4 and x>y";
}

void TestExportUtil::ownMarkupPassesUnchanged()
{
    QFETCH(QString, html);
    // An identity check: any change to accepted markup fails.
    QCOMPARE(sanitizeRichText(html), html);
}

void TestExportUtil::unsafeMarkupIsRemoved_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    QTest::newRow("script") << "a<script>alert(1)</script>b"
                            << "ab";
    // Element names match in any case, a "</scr" inside the script does not end it, and a space
    // before > still closes the end tag.
    QTest::newRow("script in capitals, spaced end") << "a<SCRIPT type=x>alert('</scr')</SCRIPT >b"
                                                    << "ab";
    // An unclosed script drops everything after it.
    QTest::newRow("unclosed script") << "a<script>alert(1)"
                                     << "a";
    QTest::newRow("event attribute") << "<img src=\"images/x.png\" onerror=\"alert(1)\"/>"
                                     << "<img src=\"images/x.png\"/>";
    // An attribute after a slash and a space stands alone and is dropped, and the unquoted value
    // is re-quoted.
    QTest::newRow("event after a slash") << "<img src=x/ onerror=alert(1)>"
                                         << "<img src=\"x/\">";
    // As a browser reads it, the slash is part of the unquoted value: no event attribute.
    QTest::newRow("slash inside a value") << "<img/src=x/onerror=alert(1)>"
                                          << "<img src=\"x/onerror=alert(1)\">";
    QTest::newRow("javascript link") << "<a href=\"javascript:alert(1)\">x</a>"
                                     << "<a>x</a>";
    // An href whose scheme shows only after decoding references and skipping leading space is
    // dropped too.
    QTest::newRow("hidden javascript link") << "<a href=\" J&#x61;vaScript&colon;alert(1)\">x</a>"
                                            << "<a>x</a>";
    // An href containing a reference the sanitizer cannot resolve is dropped whole.
    QTest::newRow("unknown reference") << "<a href=\"&unknownref;x\">x</a>"
                                       << "<a>x</a>";
    QTest::newRow("data link") << "<a href='data:text/html,<script>'>x</a>"
                               << "<a>x</a>";
    // A picture without its address would show a broken frame: it goes whole.
    QTest::newRow("remote picture") << "<img src=\"http://example.invalid/t.png\">"
                                    << "";
    QTest::newRow("host-relative picture") << "<img src=\"//example.invalid/t.png\">"
                                           << "";
    QTest::newRow("style fetching") << "<span style=\"background:url(http://e.invalid/)\">t</span>"
                                    << "<span>t</span>";
    // A CSS escape in style drops the whole style attribute.
    QTest::newRow("style escapes") << "<span style=\"background:u\\72l(x)\">t</span>"
                                   << "<span>t</span>";
    // Only style survives here, and its single-quoted value comes back in double quotes.
    QTest::newRow("other attributes dropped, kept re-quoted") << "<p class=x style='color:red' title=\"t\">t</p>"
                                                              << "<p style=\"color:red\">t</p>";
    QTest::newRow("comment") << "a<!-- <script>x</script> -->b"
                             << "ab";
    QTest::newRow("foreign element, text kept") << "<form><input value=1>t</form>"
                                                << "t";
    QTest::newRow("iframe") << "<iframe src=\"http://e.invalid\">inner</iframe>t"
                            << "t";
    QTest::newRow("svg") << "<svg onload=alert(1)><script>x</script></svg>t"
                         << "t";
    // Stray closing tags vanish, and an unclosed tag is closed at the end.
    QTest::newRow("stray closing tags") << "t</div></div><div>u"
                                        << "t<div>u</div>";
    // Crossed tags are closed innermost first.
    QTest::newRow("crossed tags") << "<b><i>t</b>u"
                                  << "<b><i>t</i></b>u";
    QTest::newRow("cut-off tag") << "t<img src=\"x"
                                 << "t";
    QTest::newRow("bogus tags") << "a<!doctype x><?php x ?></ x>b"
                                << "ab";
}

void TestExportUtil::unsafeMarkupIsRemoved()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(sanitizeRichText(html), expected);
}

void TestExportUtil::segTimeText_data()
{
    QTest::addColumn<float>("start");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0f << "00:00:00,000";
    // 3723.5 s is 1 h, 2 min and 3 s plus 500 ms.
    QTest::newRow("hours") << 3723.5f << "01:02:03,500";
    // 0.251 in single precision times 1000 is just below 251.
    QTest::newRow("truncated toward zero") << 0.251f << "00:00:00,250";
    // Single precision keeps 8 ms steps this far into a project.
    QTest::newRow("past a day") << 90000.25f << "25:00:00,248";
}

void TestExportUtil::segTimeText()
{
    QFETCH(float, start);
    QFETCH(QString, text);
    VoskProSeg seg;
    seg.start = start;
    // Only start is set, so the text depends on nothing else in the segment.
    QCOMPARE(exportutil::segTimeText(seg), text);
}

void TestExportUtil::plainTexts()
{
    // The picture vanishes, <br/> becomes a newline and the leading space is dropped.
    QCOMPARE(segPlainText(" a<img src=\"images/x.png\"/>b<br/>c"), QStringLiteral("ab\nc"));
    // A no-break space becomes a space, and line and paragraph separators become newlines.
    QCOMPARE(plainText(QString("a") + QChar(QChar::Nbsp) + "b" + QChar(QChar::LineSeparator) + "c" +
                       QChar(QChar::ParagraphSeparator) + "d"),
             QStringLiteral("a b\nc\nd"));
    // plainText leaves tags and entities alone; it only maps characters.
    QCOMPARE(plainText("<b>&amp;</b>"), QStringLiteral("<b>&amp;</b>"));
    // <, >, & and double quotes are escaped, while the apostrophe stays as it is.
    QCOMPARE(htmlEscape("<a href=\"x\">&'"), QStringLiteral("&lt;a href=&quot;x&quot;&gt;&amp;'"));
}

QTEST_MAIN(TestExportUtil)
#include "tst_exportutil.moc"
