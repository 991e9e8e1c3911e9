/*
 * Checks the rich-text helpers used on stored and pasted HTML. sanitize must keep ordinary editor
 * markup byte for byte, yet drop scripts, covering styles, foreign pictures and unsafe link
 * addresses, and it must stay fast on deeply nested or unclosed input. The highlight helpers wrap
 * text in a "#hl" anchor and restore it. pasteHtml copies outside pictures into images/ under
 * hashed names, and saveImg and forDisplay scale pictures down. initTestCase builds one project
 * folder on disk that all tests share, and data rows write its paths as placeholders that expand
 * fills in before each call.
 */
#include "BlankPng.h"
#include "foundation/BaseUtil.h"
#include "projects/RichText.h"

#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

// A project folder with pictures inside images/, one beside the project, and a link inside
// images/ that points out of it. Rows write "@PRJ@" and "@OUT@" for the two folders.
class TestRichText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void keptMarkup_data();
    void keptMarkup();
    void hostileMarkup_data();
    void hostileMarkup();
    void deepAndUnclosedMarkupStaysQuick_data();
    void deepAndUnclosedMarkupStaysQuick();
    void highlightRoundTrip_data();
    void highlightRoundTrip();
    void highlightLinks();
    void pictureLink_data();
    void pictureLink();
    void pastedPictures();
    void ownPicturesByFileAddress();
    void storedPicturesAreScaled_data();
    void storedPicturesAreScaled();
    void oversizedPicturesShowAStandIn();

private:
    // Replaces both placeholders so rows can name the real temporary paths; the argument is taken
    // by value, so the row's own string is left as it was.
    QString expand(QString html) const;
    // Owns every file the tests create for the whole run, so pictures added by one test are still
    // present in later ones.
    QTemporaryDir m_tmp;
    // Passed to sanitize and pasteHtml as the project folder; the rows only accept pictures that
    // resolve to regular files under its images/ folder.
    QString m_project;
    // A sibling of the project, reached only through absolute paths, climbing paths or the
    // symbolic link.
    QString m_outside;
};

void TestRichText::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    m_project = m_tmp.filePath("project");
    m_outside = m_tmp.filePath("outside");
    QVERIFY(QDir().mkpath(m_project + "/images") && QDir().mkpath(m_outside));
    // in.png and secret.png are the same 40 by 20 picture, so a copied picture can be recognised
    // by its size.
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    QVERIFY(img.save(m_project + "/images/in.png"));
    QVERIFY(img.save(m_outside + "/secret.png"));
    // link.png has a name inside images/ but a target outside it, while inner-link.png stays
    // inside.
    QVERIFY(QFile::link(m_outside + "/secret.png", m_project + "/images/link.png"));
    QVERIFY(QFile::link(m_project + "/images/in.png", m_project + "/images/inner-link.png"));
    // A directory with a picture's name, to check that only regular files are accepted.
    QVERIFY(QDir().mkpath(m_project + "/images/folder.png"));
}

QString TestRichText::expand(QString html) const
{
    return html.replace("@PRJ@", m_project).replace("@OUT@", m_outside);
}

// Every row must come back from sanitize unchanged, including the quoting, spacing and attribute
// order it was written with.
void TestRichText::keptMarkup_data()
{
    QTest::addColumn<QString>("html");
    QTest::newRow("bulleted list") << "<ul><li> one</li><li> two</li></ul>";
    QTest::newRow("numbered list") << "<ol start=\"3\" type=\"a\"><li value=\"4\"> c</li></ol>";
    QTest::newRow("headings") << "<h1> a</h1><h2> b</h2><h3> c</h3><h6> f</h6>";
    QTest::newRow("table") << "<table border=\"1\" cellpadding=\"2\"><thead><tr><th colspan=\"2\"> h</th></tr></thead>"
                              "<tbody><tr><td align=\"right\"> 1</td><td valign=\"top\"> 2</td></tr></tbody></table>";
    QTest::newRow("pre") << "<pre> a\n   b</pre>";
    QTest::newRow("blockquote") << "<blockquote> said</blockquote>";
    QTest::newRow("alignment") << "<p align=\"center\"> a</p><div style=\"text-align:right;\"> b</div>";
    QTest::newRow("bold italic underline") << "<b> b</b><i> i</i><u> u</u><strong> s</strong><em> e</em>";
    QTest::newRow("colours") << "<span style=\"color:#ff0000;background-color:#00ff00;\"> c</span>"
                                "<font color=\"blue\"> f</font>";
    QTest::newRow("sizes") << "<span style=\"font-size:20pt; font-weight:600;\"> s</span><font size=\"+2\"> f</font>";
    QTest::newRow("links")
        << "<a href=\"https://example.invalid/x?a=1&amp;b=2\"> site</a><a href=\"mailto:a@b\"> m</a>";
    QTest::newRow("picture in the project")
        << " a<a href=\"images/in.png\"><img src=\"images/in.png\" width=\"200\" height=\"100\"/></a>";
    QTest::newRow("link inside images/ to a picture inside") << "<img src=\"images/inner-link.png\"/>";
    // What highlightHtml produces must itself pass sanitize untouched.
    QTest::newRow("highlight") << RichText::highlightHtml(12, "one & two");
    QTest::newRow("recognised words") << " one two<br/> three &amp; &lt;unk&gt;";
    QTest::newRow("editor's indents") << "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; "
                                         "margin-right:0px; -qt-block-indent:0; text-indent:0px;\"> x</p>";
    // The editor's own serialisation reduced to its body, so sanitize is checked against what
    // QTextDocument writes back after editing.
    QTextDocument doc;
    doc.setHtml("<ul><li>one</li><li><b>two</b></li></ul><h2>t</h2><table><tr><td>c</td></tr></table>"
                "<pre>p</pre><p align=\"right\">r</p>");
    QTest::newRow("edited structure") << BaseUtil::htmlBody(doc.toHtml());
}

void TestRichText::keptMarkup()
{
    QFETCH(QString, html);
    // Run with the real project folder, so the picture rows resolve against in.png and
    // inner-link.png.
    QCOMPARE(RichText::sanitize(html, m_project), html);
}

// Each row pairs input with the exact output. An empty expected string means the whole element is
// gone. Dropped script, object and iframe elements lose their contents, but the text after an
// unclosed embed or object is kept.
void TestRichText::hostileMarkup_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    QTest::newRow("script") << "a<script>alert(1)</script>b"
                            << "ab";
    // An unclosed script swallows everything up to the end of the input.
    QTest::newRow("unclosed script") << "a<script>alert(1)"
                                     << "a";
    QTest::newRow("event handlers") << "<p onclick=\"x()\" style=\"color:red\">t</p><img src=images/in.png onerror=x()>"
                                    << "<p style=\"color:red\">t</p><img src=\"images/in.png\">";
    // Positioning and stacking properties are removed while width and height stay, so the link
    // keeps its place in the flow.
    QTest::newRow("page-covering link")
        << "<a href=\"https://e.invalid\" style=\"position:fixed;top:0;left:0;z-index:9;width:100%;height:100%\">x</a>"
        << "<a href=\"https://e.invalid\" style=\"width:100%;height:100%\">x</a>";
    QTest::newRow("moved by transform and negative margin")
        << "<span style=\"transform:translate(0,-500px); margin-top:-300px; color:red\">t</span>"
        << "<span style=\"color:red\">t</span>";
    QTest::newRow("url() in a style") << "<span style=\"background:url(http://e.invalid/)\">t</span>"
                                      << "<span>t</span>";
    QTest::newRow("embedded objects and frames")
        << "<object data=x>o</object><iframe src=\"http://e.invalid\">f</iframe><embed src=x>t"
        << "t";
    QTest::newRow("unclosed embed keeps the text after it") << "a<embed src=\"x.swf\">b <b>c</b>"
                                                            << "ab <b>c</b>";
    QTest::newRow("unclosed object keeps the text after it") << "a<object data=x>b <i>c</i>"
                                                             << "ab <i>c</i>";
    // Elements still open at the end are closed in reverse order, so nothing carries past the
    // fragment.
    QTest::newRow("unclosed elements are closed") << "<b><i><u>t"
                                                  << "<b><i><u>t</u></i></b>";
    QTest::newRow("absolute picture") << "a<img src=\"@OUT@/secret.png\">b"
                                      << "ab";
    QTest::newRow("file address") << "<img src=\"file://@OUT@/secret.png\">"
                                  << "";
    // The path is resolved before the check, so ".." that leaves images/ drops the picture even
    // though it names a real file.
    QTest::newRow("climbing picture") << "<img src=\"images/../../outside/secret.png\" width=\"9\">"
                                      << "";
    // Percent escapes are decoded before resolving, so encoded dots climb in the same way.
    QTest::newRow("climbing in escapes") << "<img src=\"images/%2e%2e/%2e%2e/outside/secret.png\">"
                                         << "";
    // The link's target is checked, not its name: the img is dropped, while the anchor with the
    // same relative href stays and becomes empty.
    QTest::newRow("symbolic link out of images/") << "<a href=\"images/link.png\"><img src=\"images/link.png\"/></a>"
                                                  << "<a href=\"images/link.png\"></a>";
    QTest::newRow("not a regular file") << "<img src=\"images/folder.png\">"
                                        << "";
    QTest::newRow("project file outside images/") << "<img src=\"manifest\">"
                                                  << "";
    QTest::newRow("remote picture") << "<img src=\"https://e.invalid/t.png\">"
                                    << "";
    // The scheme is read after decoding character references and trimming the leading space, so
    // the disguised address is recognised and the href dropped.
    QTest::newRow("javascript link") << "<a href=\" J&#x61;vaScript&colon;alert(1)\">x</a>"
                                     << "<a>x</a>";
    // NUL and BEL are removed, while the tab stays.
    QTest::newRow("control characters") << QString("a") + QChar(0) + "b" + QChar(7) + "c\td"
                                        << "abc\td";
    // A browser reads "<b/>" as an open "<b>": the rest of the page would turn bold.
    QTest::newRow("self-closed elements") << "a<b/>b<a href=\"https://e.invalid\"/>c<div/>d<span style=\"color:red\"/>e"
                                          << "a<b></b>b<a href=\"https://e.invalid\"></a>c<div></div>d"
                                             "<span style=\"color:red\"></span>e";
    // With kMaxDepth spans already open, the self-closed div is dropped entirely rather than
    // written as an empty pair beyond the bound.
    QTest::newRow("self-closed element at the depth bound")
        << QString("<span>").repeated(RichText::kMaxDepth) + "<div/>x" +
               QString("</span>").repeated(RichText::kMaxDepth)
        << QString("<span>").repeated(RichText::kMaxDepth) + "x" + QString("</span>").repeated(RichText::kMaxDepth);
    // Void elements keep the form they were written in, with or without the slash.
    QTest::newRow("self-closed void elements") << "a<br/>b<br>c<hr/><img src=\"images/in.png\"/>"
                                               << "a<br/>b<br>c<hr/><img src=\"images/in.png\"/>";
    QTest::newRow("vendor forms of covering styles")
        << "<span style=\"-webkit-transform:translate(0,-500px);-webkit-box-reflect:below;-moz-transform:scale(9);"
           "-webkit-mask-image:none;-webkit-clip-path:circle(1px);-o-transition:all 1s;box-reflect:above;"
           "-webkit-animation-name:x;-webkit-margin-start:-90px;color:red\">t</span>"
        << "<span style=\"color:red\">t</span>";
    // Tags are rebuilt from their parsed parts. Names and kept attribute names are lowered and
    // values are double-quoted. Unlisted attributes such as title are dropped, and anything on a
    // closing tag is ignored.
    QTest::newRow("tags written anew") << "<P ALIGN=center STYLE='color:red' title=x>t</P  foo=\"bar\"><B\n>b</b x>"
                                       << "<p align=\"center\" style=\"color:red\">t</p><b>b</b>";
    QTest::newRow("attribute values escaped")
        << "<font face='a\"b<c>'>f</font><img src=\"images/in.png\" alt='1 > 0 & \"q\"'>"
        << "<font face=\"a&quot;b&lt;c&gt;\">f</font>"
           "<img src=\"images/in.png\" alt=\"1 &gt; 0 &amp; &quot;q&quot;\">";
    // The first occurrence of each attribute is kept and later copies are dropped, so a second
    // href or style cannot replace the first.
    QTest::newRow("repeated attribute counts once")
        << "<a href=\"https://a.invalid\" href=\"javascript:x()\" style=\"color:red\" style=\"position:fixed\">x</a>"
        << "<a href=\"https://a.invalid\" style=\"color:red\">x</a>";
    // Characters that would end or break a link address are percent-encoded as UTF-8: parentheses,
    // backslash, space, line feed, carriage return, tab and U+0085.
    QTest::newRow("link addresses a PDF or a page would misread")
        << "<a href=\"x)y(z\\w\">p</a><a href=\"https://e.invalid/a b&#10;xref&#13;&#9;0&#x85;\">c</a>"
        << "<a href=\"x%29y%28z%5Cw\">p</a><a href=\"https://e.invalid/a%20b%0Axref%0D%090%C2%85\">c</a>";
}

void TestRichText::hostileMarkup()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    // Both input and expected output are expanded, so rows that keep a path compare against the
    // same real path.
    QCOMPARE(RichText::sanitize(expand(html), m_project), expand(expected));
}

// The nesting and unclosed counts lie far above kMaxDepth. The output must be cut down to at most
// kMaxDepth spans or bold tags, while every word survives.
void TestRichText::deepAndUnclosedMarkupStaysQuick_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("words");
    QTest::newRow("50000 nested spans") << QString("<span>").repeated(50000) + "deep" +
                                               QString("</span>").repeated(50000)
                                        << "deep";
    QTest::newRow("20000 unclosed b i u")
        << "x" + QString("<b><i><u>y").repeated(20000) << "x" + QString("y").repeated(20000);
    QTest::newRow("20000 unclosed objects") << QString("<object>z").repeated(20000) << QString("z").repeated(20000);
}

// The three-second budget covers sanitize and the QTextDocument parse together, and every opened b
// must also be closed.
void TestRichText::deepAndUnclosedMarkupStaysQuick()
{
    QFETCH(QString, html);
    QFETCH(QString, words);
    QElapsedTimer t;
    t.start();
    // Called without a project folder; no row here contains a picture.
    const QString out = RichText::sanitize(html);
    // What the editor does with it: the rich-text parser is quadratic in the depth.
    QTextDocument doc;
    doc.setHtml(out);
    QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
    // Line breaks that block elements add to the plain text are removed before the words are
    // compared.
    QCOMPARE(doc.toPlainText().remove('\n'), words);
    QVERIFY(out.count("<span>") <= RichText::kMaxDepth);
    QVERIFY(out.count("<b>") <= RichText::kMaxDepth);
    QCOMPARE(out.count("<b>"), out.count("</b>"));
}

void TestRichText::highlightRoundTrip_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("restored");
    QTest::newRow("words") << "one two"
                           << "one two";
    QTest::newRow("markup characters") << "a & b <c> \"d\""
                                       << "a &amp; b &lt;c&gt; \"d\"";
    QTest::newRow("line separators") << QString("one") + QChar(0x2028) + "two"
                                     << "one<br/>two";
}

// highlightHtml wraps escaped text in an anchor to "#hl" plus the id, with a fixed colour style.
// unwrapHighlight must find that anchor both as written and after htmlBody normalisation, and
// restore the escaped text with its surroundings.
void TestRichText::highlightRoundTrip()
{
    QFETCH(QString, plain);
    QFETCH(QString, restored);
    const QString anchor = RichText::highlightHtml(7, plain);
    QVERIFY(anchor.startsWith("<a href=\"#hl7\" style=\"background-color:#A7E4FB;color:#333333;\">"));
    QVERIFY(RichText::containsHighlight(anchor));
    // The line separator must not survive in highlightText, while unwrapping gives it back as
    // <br/>.
    QCOMPARE(RichText::highlightText(plain).contains(QChar(0x2028)), false);
    // As written by the editor and as stored after normalisation.
    QCOMPARE(RichText::unwrapHighlight("x " + anchor + " y", 7), "x " + restored + " y");
    QCOMPARE(RichText::unwrapHighlight(BaseUtil::htmlBody(anchor), 7), restored);
    // 70 begins with the digit 7, so this checks that the id is matched whole and not as a prefix.
    QCOMPARE(RichText::unwrapHighlight(anchor, 70), anchor);
}

// highlightIdOfLink gives the number after "#hl" only when all the rest is digits; an empty
// number, trailing letters or any other address give 0.
void TestRichText::highlightLinks()
{
    QCOMPARE(RichText::highlightIdOfLink("#hl42"), qint64(42));
    QCOMPARE(RichText::highlightIdOfLink("#hl"), qint64(0));
    QCOMPARE(RichText::highlightIdOfLink("#hl4x"), qint64(0));
    QCOMPARE(RichText::highlightIdOfLink("images/x.png"), qint64(0));
    QVERIFY(!RichText::containsHighlight("<a href=\"#other\">x</a>"));
    // wrapHighlight wraps existing HTML as it stands, while highlightHtml takes plain text and
    // escapes it.
    QCOMPARE(RichText::wrapHighlight(3, "<b> w</b>"),
             QString("<a href=\"#hl3\" style=\"background-color:#A7E4FB;color:#333333;\"><b> w</b></a>"));
}

// Pictures wider than 200 get width 200 and a height scaled by the same ratio, printed at full
// double precision: 300 by 200 gives 200 by 200*200/300 = 133.33333333333334. Smaller pictures
// keep their own size.
void TestRichText::pictureLink_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<QString>("size");
    QTest::newRow("wide") << 400 << 100 << "width=\"200\" height=\"50\"";
    QTest::newRow("small") << 150 << 150 << "width=\"150\" height=\"150\"";
    QTest::newRow("unrounded quotient") << 300 << 200 << "width=\"200\" height=\"133.33333333333334\"";
}

void TestRichText::pictureLink()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(QString, size);
    // The link and the picture share the same relative address.
    QCOMPARE(RichText::pictureHtml("images/a.png", w, h),
             "<a href=\"images/a.png\"><img src=\"images/a.png\" " + size + "/></a>");
}

void TestRichText::pastedPictures()
{
    // Two items reach secret.png, one by file address and one by a climbing path. One picture is
    // remote and one is the project's own.
    const QString html = expand("<ul><li>local <img src=\"file://@OUT@/secret.png\"></li>"
                                "<li>climbing <img src=\"../outside/secret.png\" width=\"30\" height=\"15\"></li>"
                                "<li>remote <img src=\"https://e.invalid/r.png\"></li>"
                                "<li>own <img src=\"images/in.png\"></li></ul>"
                                "<a href=\"https://e.invalid/page\">web</a><a href=\"#hl3\">old highlight</a>");
    const QStringList before = QDir(m_project + "/images").entryList(QDir::Files);
    const QString out = RichText::pasteHtml(html, m_project);
    // Copied pictures are stored under 32 lowercase hex digits plus .png inside images/.
    QRegularExpression copied("src=\"(images/[0-9a-f]{32}\\.png)\"");
    QStringList names;
    for (auto it = copied.globalMatch(out); it.hasNext();)
        names << it.next().captured(1);
    // The same outside file twice is copied once.
    QCOMPARE(names.size(), 2);
    QCOMPARE(names[0], names[1]);
    QVERIFY(QFileInfo(m_project + "/" + names[0]).isFile());
    QCOMPARE(QImage(m_project + "/" + names[0]).size(), QSize(40, 20));
    // Only one new file appears in images/, though two references were rewritten.
    QCOMPARE(QDir(m_project + "/images").entryList(QDir::Files).size(), before.size() + 1);
    // A picture written without a size gets the copied file's own 40 by 20; an explicit size is
    // kept as written.
    QVERIFY2(out.contains("<li>local <img src=\"" + names[0] + "\" width=\"40\" height=\"20\"></li>"), qPrintable(out));
    QVERIFY2(out.contains("width=\"30\" height=\"15\""), qPrintable(out));
    // The remote picture is dropped and its text stays.
    QVERIFY2(out.contains("<li>remote </li>"), qPrintable(out));
    QVERIFY(out.contains("<img src=\"images/in.png\">"));
    QVERIFY(!out.contains(m_outside) && !out.contains("e.invalid/r.png") && !out.contains("#hl3"));
    // Web links stay, while the highlight anchor loses its href and is left as a plain anchor.
    QVERIFY(out.contains("<a href=\"https://e.invalid/page\">web</a><a>old highlight</a>"));
}

// What a copy from one of the project's bubbles gives: its own pictures at full file addresses,
// linked again where they are, not copied; a link leading out of images/ is still copied.
void TestRichText::ownPicturesByFileAddress()
{
    const QString html = expand("<a href=\"file://@PRJ@/images/in.png\"><img src=\"file://@PRJ@/images/in.png\" "
                                "width=\"40\" height=\"20\"></a> <img src=\"file://@PRJ@/images/link.png\">"
                                "<a href=\"file://@OUT@/secret.png\">out</a>");
    const QStringList before = QDir(m_project + "/images").entryList(QDir::Files);
    const QString out = RichText::pasteHtml(html, m_project);
    QVERIFY2(out.contains("<a href=\"images/in.png\"><img src=\"images/in.png\" width=\"40\" height=\"20\"></a>"),
             qPrintable(out));
    // link.png leads out of images/, so it is copied to a new hashed name like an outside picture;
    // this is the one file added.
    QVERIFY2(QRegularExpression(" <img src=\"images/[0-9a-f]{32}\\.png\"").match(out).hasMatch(), qPrintable(out));
    // A file link outside the project keeps only its text.
    QVERIFY2(out.contains("<a>out</a>"), qPrintable(out));
    QVERIFY(!out.contains("file:"));
    QCOMPARE(QDir(m_project + "/images").entryList(QDir::Files).size(), before.size() + 1);
}

// The longer side is capped at 800 and the other side scaled and truncated: 1000 by 3000 gives
// 1000*800/3000 = 266.67, stored as 266. A 60000 square source is refused with an empty size and
// no file.
void TestRichText::storedPicturesAreScaled_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("stored");
    QTest::newRow("large png stays lossless png") << "big.png" << QSize(2000, 1000) << QSize(800, 400);
    QTest::newRow("large jpeg") << "big.jpg" << QSize(1000, 3000) << QSize(266, 800);
    QTest::newRow("small kept as is") << "small.png" << QSize(300, 200) << QSize(300, 200);
    QTest::newRow("60000 square png refused") << "huge.png" << QSize(60000, 60000) << QSize(0, 0);
}

void TestRichText::storedPicturesAreScaled()
{
    QFETCH(QString, name);
    QFETCH(QSize, source);
    QFETCH(QSize, stored);
    const QString src = m_tmp.filePath(name);
    // Sources this large are written by blankpng rather than allocated as a QImage.
    if (source.width() > 10000) {
        QVERIFY(blankpng::write(src, source.width(), source.height()));
    } else {
        QImage img(source, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        QVERIFY(img.save(src));
    }
    const QString target = m_project + "/images/stored-" + name;
    QElapsedTimer t;
    t.start();
    // saveImg takes both paths as file URLs and returns the size it stored.
    const QSize got = BaseUtil::saveImg(QUrl::fromLocalFile(src).toString(), QUrl::fromLocalFile(target).toString());
    QVERIFY(t.elapsed() < 5000);
    QCOMPARE(got, stored);
    if (stored.isEmpty()) {
        QVERIFY(!QFileInfo::exists(target));
        return;
    }
    QImageReader reader(target);
    QCOMPARE(reader.size(), stored);
    // The stored format follows the suffix, so a PNG stays lossless.
    QCOMPARE(reader.format(), QFileInfo(name).suffix() == "png" ? QByteArray("png") : QByteArray("jpeg"));
}

// forDisplay points pictures too large to show directly at a thumbnail under images/.thumbs, named
// after the picture plus .png, and fromDisplay maps the thumbnail address back to the picture's
// own.
void TestRichText::oversizedPicturesShowAStandIn()
{
    QVERIFY(blankpng::write(m_project + "/images/huge.png", 60000, 60000));
    QImage large(3000, 2000, QImage::Format_RGB32);
    large.fill(Qt::blue);
    QVERIFY(large.save(m_project + "/images/large.png"));
    const QString stored =
        " a<a href=\"images/huge.png\"><img src=\"images/huge.png\" width=\"200\" height=\"200\"/></a>"
        "<img src=\"images/in.png\"/><img src=\"images/large.png\" width=\"200\"/>";
    QElapsedTimer t;
    t.start();
    const QString shown = RichText::forDisplay(stored, m_project);
    QVERIFY(t.elapsed() < 3000);
    // in.png is small, so it keeps its own address and gets no thumbnail.
    QCOMPARE(shown, QString(" a<a href=\"images/huge.png\"><img src=\"images/.thumbs/huge.png.png\" width=\"200\" "
                            "height=\"200\"/></a><img src=\"images/in.png\"/><img "
                            "src=\"images/.thumbs/large.png.png\" width=\"200\"/>"));
    // Too large to decode: a plain frame; large but affordable: a reduced copy of it.
    QCOMPARE(QImageReader(m_project + "/images/.thumbs/huge.png.png").size(), QSize(200, 200));
    const QImage reduced(m_project + "/images/.thumbs/large.png.png");
    // 3000 by 2000 reduced to a longer side of 800: 2000*800/3000 = 533.33, kept as 533.
    QCOMPARE(reduced.size(), QSize(800, 533));
    QCOMPARE(reduced.pixelColor(400, 260), QColor(Qt::blue));
    // What the editor gives back is stored with the picture's own address.
    QCOMPARE(RichText::fromDisplay(shown), stored);
    // The thumbnail addresses are also turned back after htmlBody normalisation.
    QCOMPARE(RichText::fromDisplay(BaseUtil::htmlBody(shown)), BaseUtil::htmlBody(stored));
}

QTEST_MAIN(TestRichText)
#include "tst_richtext.moc"
