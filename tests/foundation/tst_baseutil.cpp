/*
 * Exercises BaseUtil's helpers: time formatting, file-name parts, IDs, HTML-to-text and HTML body
 * extraction, the clipboard, picture saving, rich-text editor edits, QML loading and link checks.
 * Each data-driven slot pairs a _data table with a checker that fetches its columns and compares
 * one result per row. The fixture shares one temporary directory, an engine for the editors that
 * makeEditor builds, and the list of those editors. Tests that need the global gQmlEngine point it
 * at a local engine and set it back to null before returning. The full-disk test relies on
 * TmpfsMount and skips when it cannot mount a small tmpfs.
 */
#include "foundation/BaseUtil.h"

#include "TmpfsMount.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QtTest>

class TestBaseUtil : public QObject
{
    Q_OBJECT

private slots:
    void formatSecs_data();
    void formatSecs();
    void formatMSecs_data();
    void formatMSecs();
    void fileParts_data();
    void fileParts();
    void genUUID();
    void smallConversions();
    void html2text_data();
    void html2text();
    void htmlBody_data();
    void htmlBody();
    void htmlBodyOfEditorDocuments_data();
    void htmlBodyOfEditorDocuments();
    void clipboard();
    void saveImg();
    void saveImgOnAFullDisk();
    void textEditReplaceSel();
    void textEditAppendBoldFormat();
    void qmlEngineHelpers();
    void linkTarget_data();
    void linkTarget();
    void qmlLoadedWindowGoesWhenClosed();

private:
    // A rich-text editor as QML makes it; the document handle the editor helpers get.
    QQuickTextDocument* makeEditor(const QString& html);
    // Engine that creates the TextEdit objects; it must outlive every document handle makeEditor
    // returns.
    QQmlEngine m_engine;
    // Holds each editor made by makeEditor so its QQuickTextDocument stays reachable for the rest
    // of the test.
    QList<QObject*> m_editors;
    // Shared scratch folder; files one test leaves here are still present for later tests in the
    // same run.
    QTemporaryDir m_dir;
};

void TestBaseUtil::formatSecs_data()
{
    QTest::addColumn<int>("secs");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "00:00:00";
    QTest::newRow("one of each") << 3661 << "01:01:01";
    // Hours are not taken modulo 24: 86400 s prints as 24:00:00, and 360000 s is 100 hours, so the
    // field grows to three digits.
    QTest::newRow("a day is not wrapped") << 86400 << "24:00:00";
    // 99*3600 + 59*60 + 59 = 359999 s, the last value that still fits in two hour digits.
    QTest::newRow("99 hours") << 99 * 3600 + 59 * 60 + 59 << "99:59:59";
    QTest::newRow("100 hours") << 360000 << "100:00:00";
}

void TestBaseUtil::formatSecs()
{
    QFETCH(int, secs);
    QFETCH(QString, text);
    QCOMPARE(BaseUtil::formatSecs(secs), text);
}

void TestBaseUtil::formatMSecs_data()
{
    QTest::addColumn<qint64>("msecs");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "00:00:00,000";
    // 3723004 ms is 3723 s plus 4 ms, i.e. 1 h, 2 min and 3 s, and the milliseconds are padded to
    // three digits after a comma.
    QTest::newRow("every field") << qint64(3723004) << "01:02:03,004";
    QTest::newRow("under a second") << qint64(999) << "00:00:00,999";
    QTest::newRow("a day is not wrapped") << qint64(86400000) << "24:00:00,000";
    QTest::newRow("just under 100 hours") << qint64(359999999) << "99:59:59,999";
    // 1000*3600*123 + 45 = 442800045 ms, which is 123 hours and 45 ms.
    QTest::newRow("past 99 hours") << qint64(1000) * 3600 * 123 + 45 << "123:00:00,045";
}

void TestBaseUtil::formatMSecs()
{
    QFETCH(qint64, msecs);
    QFETCH(QString, text);
    QCOMPARE(BaseUtil::formatMSecs(msecs), text);
}

void TestBaseUtil::fileParts_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("name");
    // Inputs mix file URLs, plain paths and bare names; fileExt returns only the text after the
    // last dot of the last segment, and fileName returns the whole last segment.
    QTest::newRow("double suffix") << "file:///a/b.tar.gz"
                                   << "gz"
                                   << "b.tar.gz";
    QTest::newRow("no suffix") << "file:///a/b"
                               << ""
                               << "b";
    // A dot inside a folder name does not make an extension for the file below it.
    QTest::newRow("dot only in a folder") << "/a.d/b"
                                          << ""
                                          << "b";
    QTest::newRow("plain path") << "/x/y/talk.MP4"
                                << "MP4"
                                << "talk.MP4";
    QTest::newRow("bare name") << "clip.wav"
                               << "wav"
                               << "clip.wav";
    // With a trailing slash the last segment is empty, so both the name and the extension are
    // empty.
    QTest::newRow("trailing slash") << "file:///a/"
                                    << ""
                                    << "";
}

void TestBaseUtil::fileParts()
{
    QFETCH(QString, url);
    QFETCH(QString, ext);
    QFETCH(QString, name);
    QCOMPARE(BaseUtil::fileExt(url), ext);
    QCOMPARE(BaseUtil::fileName(url), name);
}

void TestBaseUtil::genUUID()
{
    // Expected form is 32 lowercase hex digits with no braces or dashes; all 100 draws must be
    // distinct, checked through the set's size.
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString id = BaseUtil::genUUID();
        QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
        seen.insert(id);
    }
    QCOMPARE(seen.size(), 100);
}

void TestBaseUtil::smallConversions()
{
    // toHex works on the UTF-8 bytes, so the single character é gives the two bytes c3 a9.
    QCOMPARE(BaseUtil::toHex(QStringLiteral("abc")), QStringLiteral("616263"));
    QCOMPARE(BaseUtil::toHex(QStringLiteral("\u00e9")), QStringLiteral("c3a9"));
    // The space stays unescaped in the result; the next check reparses with QUrl, so a # must come
    // back as part of the path rather than as a fragment.
    QCOMPARE(BaseUtil::urlFromLocal(QStringLiteral("/a b/c.txt")), QStringLiteral("file:///a b/c.txt"));
    QCOMPARE(QUrl(BaseUtil::urlFromLocal(QStringLiteral("/a b/c#1.txt"))).toLocalFile(),
             QStringLiteral("/a b/c#1.txt"));
    // Only a lower bound of 64 MiB, given in bytes, is checked, since the real amount depends on
    // the machine.
    QVERIFY(BaseUtil::totalMemory() > quint64(64) * 1024 * 1024);
}

void TestBaseUtil::html2text_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    // Line breaks and paragraph boundaries each become a single newline, with no blank line
    // between paragraphs.
    QTest::newRow("line break") << "a<br/>b"
                                << "a\nb";
    QTest::newRow("paragraphs") << "<p>a</p><p>b</p>"
                                << "a\nb";
    QTest::newRow("no-break space") << "a&nbsp;b"
                                    << "a b";
    // As in HTML, a raw newline and runs of spaces collapse to one space.
    QTest::newRow("plain text collapses white space") << "a  \n  b"
                                                      << "a b";
    // Anchors are dropped and their text is kept in place.
    QTest::newRow("highlight anchor") << "x <a href=\"#hl3\">y</a> z"
                                      << "x y z";
}

void TestBaseUtil::html2text()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(BaseUtil::html2text(html), text);
}

void TestBaseUtil::htmlBody_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("body");

    // Each row gives raw input and the body expected back; htmlBody is also run on its own output
    // to check that a second pass changes nothing.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("bare text") << "hello"
                               << "hello";
    QTest::newRow("escapes and a break") << "<p>a &amp; b<br/>c</p>"
                                         << "<p>a &amp; b<br/>c</p>";
    // The five XML entities stay escaped, while numeric references (decimal and hex) are written
    // out as the characters themselves.
    QTest::newRow("entities and references") << "<p>&lt;x&gt; &quot;q&quot; &#233;&#x4E2D;</p>"
                                             << "<p>&lt;x&gt; &quot;q&quot; \u00e9\u4e2d</p>";
    QTest::newRow("attribute escapes") << "<a href=\"?a=1&amp;b=&quot;2&quot;\">l</a>"
                                       << "<a href=\"?a=1&amp;b=&quot;2&quot;\">l</a>";
    // CDATA content is emitted as escaped text, so < and & become entities.
    QTest::newRow("CDATA is text") << "<p><![CDATA[a<b & c]]></p>"
                                   << "<p>a&lt;b &amp; c</p>";
    QTest::newRow("tag case kept") << "<HTML><BODY><B>x</B></BODY></HTML>"
                                   << "<B>x</B>";
    QTest::newRow("two paragraphs") << "<p>a</p><p>b</p>"
                                    << "<p>a</p><p>b</p>";
    QTest::newRow("partly bold word") << "<p>He<b>llo</b> world</p>"
                                      << "<p>He<b>llo</b> world</p>";
    QTest::newRow("blank between elements kept") << "<p><b>a</b> <i>b</i></p>"
                                                 << "<p><b>a</b> <i>b</i></p>";
    QTest::newRow("nested") << "<div><p><span><b><i>deep</i></b> x</span></p></div>"
                            << "<div><p><span><b><i>deep</i></b> x</span></p></div>";
    // Doctype, comments and processing instructions are dropped, leaving only the body's text.
    QTest::newRow("comments, instructions, doctype") << "<!DOCTYPE html><html><!-- c --><body><?pi x?>t</body></html>"
                                                     << "t";
    // head and style are removed wherever they appear, even inside a paragraph, and attributes on
    // body do not reach the output.
    QTest::newRow("head and style dropped anywhere")
        << "<html><head><title>T</title></head><body style=\"x\"><p>a<style>p{}</style>b</p></body></html>"
        << "<p>ab</p>";
    // An empty img gets an explicit end tag, unlike br in the row below.
    QTest::newRow("picture in a link") << "<a href=\"images/p.jpg\"><img src=\"images/p.jpg\"/></a>"
                                       << "<a href=\"images/p.jpg\"><img src=\"images/p.jpg\"></img></a>";
    // Output stops at the end of body; later content is lost.
    QTest::newRow("after the body is dropped") << "<html><body><p>in</p></body><p>out</p></html>"
                                               << "<p>in</p>";
    // br is always written lower case and self-closed, and a stray end tag for it is dropped.
    QTest::newRow("br never gets an end tag") << "a<BR></BR>b"
                                              << "a<br/>b";
    // Input that fails to parse as XML comes back unchanged, as in this row and the last three.
    QTest::newRow("not XML: unclosed tag kept") << "<p>a<b>b</p>"
                                                << "<p>a<b>b</p>";
    QTest::newRow("unknown HTML entity kept") << "<p>a&nbsp;b</p>"
                                              << "<p>a&nbsp;b</p>";
    QTest::newRow("unknown HTML entity in a document")
        << "<html><head><style>p{}</style></head><body><p>a&nbsp;&copy;b</p></body></html>"
        << "<p>a&nbsp;&copy;b</p>";
    QTest::newRow("not XML: bare ampersand kept") << "fish & chips"
                                                  << "fish & chips";
}

void TestBaseUtil::htmlBody()
{
    QFETCH(QString, raw);
    QFETCH(QString, body);
    const QString out = BaseUtil::htmlBody(raw);
    QCOMPARE(out, body);
    // A second pass over the output must return the same string.
    QCOMPARE(BaseUtil::htmlBody(out), out);
}

void TestBaseUtil::htmlBodyOfEditorDocuments_data()
{
    QTest::addColumn<QString>("html");
    QTest::newRow("bold span") << "<p>Hello <b>world</b></p>";
    QTest::newRow("partly bold word") << "<p>He<b>llo</b> there</p>";
    QTest::newRow("blank between two formats") << "<p><b>one</b> <i>two</i></p>";
    QTest::newRow("markup characters and no-break space") << "<p>a &lt;b&gt; &amp; &quot;c&quot;&nbsp;d</p>";
    QTest::newRow("two paragraphs and a break") << "<p>first<br/>line</p><p>second</p>";
    QTest::newRow("highlight and picture")
        << "<p>x <a href=\"#hl7\" style=\"background-color:#A7E4FB;color:#333333;\">marked</a> "
           "<a href=\"images/0123.jpg\"><img src=\"images/0123.jpg\" width=\"20\" height=\"10\"/></a></p>";
}

// What the editor hands over: a whole document with doctype, head, style sheet and body.
void TestBaseUtil::htmlBodyOfEditorDocuments()
{
    QFETCH(QString, html);
    // QTextDocument makes the full editor-style document from a small fragment, with a head, style
    // sheet and styled paragraphs.
    QTextDocument doc;
    doc.setHtml(html);
    const QString full = doc.toHtml();
    QVERIFY(full.contains(QLatin1String("<head>")) && full.contains(QLatin1String("<style")));

    const QString body = BaseUtil::htmlBody(full);
    // Input that does not parse comes back unchanged, so an unchanged result here means parsing
    // failed.
    QVERIFY2(body != full, "the editor's document did not parse");
    for (const char* gone : {"<!DOCTYPE", "<html", "<head", "<meta", "<style", "<body", "qrichtext"})
        QVERIFY2(!body.contains(QLatin1String(gone), Qt::CaseInsensitive), gone);
    // The editor writes its paragraphs with attributes, so the body must begin with one, possibly
    // after a newline.
    QVERIFY(body.startsWith(QLatin1String("\n<p ")) || body.startsWith(QLatin1String("<p ")));

    // Stored and shown again, the text reads exactly as before: no words split, nothing lost.
    QTextDocument again;
    again.setHtml(body);
    // Comparing plain text catches words split or lost across format boundaries.
    QCOMPARE(again.toPlainText(), doc.toPlainText());
    QCOMPARE(BaseUtil::htmlBody(body), body);
    // A rewrite after another round through the editor gives the same body again.
    QCOMPARE(BaseUtil::htmlBody(again.toHtml()), body);
}

void TestBaseUtil::clipboard()
{
    // Uses the real system clipboard, so this test needs a working GUI platform.
    QClipboard* cb = QGuiApplication::clipboard();
    BaseUtil::copyText(QStringLiteral("copied text"));
    QCOMPARE(cb->text(), QStringLiteral("copied text"));
    // After copying text there is no image, and saving then returns 0x0 without making the
    // target's parent folder.
    QVERIFY(!BaseUtil::clipboardHasImage());
    const QString noImage = m_dir.filePath(QStringLiteral("none/x.jpg"));
    QCOMPARE(BaseUtil::saveClipboardImage(QUrl::fromLocalFile(noImage).toString()), QSize(0, 0));
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("none"))));

    QImage img(30, 20, QImage::Format_RGB32);
    img.fill(QColor(200, 10, 10));
    cb->setImage(img);
    QVERIFY(BaseUtil::clipboardHasImage());

    // The missing images/deep folders are created, and the pixel check at (5,5) shows the colour
    // survives the round trip.
    const QString png = m_dir.filePath(QStringLiteral("images/deep/a.png"));
    QCOMPARE(BaseUtil::saveClipboardImage(QUrl::fromLocalFile(png).toString()), QSize(30, 20));
    const QImage back(png);
    QCOMPARE(back.size(), QSize(30, 20));
    QCOMPARE(back.pixelColor(5, 5), QColor(200, 10, 10));

    const QString jpg = m_dir.filePath(QStringLiteral("images/b.jpg"));
    // The target's .jpg suffix picks the encoder, and the reader confirms JPEG from the bytes
    // themselves rather than from the name.
    QCOMPARE(BaseUtil::saveClipboardImage(QUrl::fromLocalFile(jpg).toString()), QSize(30, 20));
    QImageReader reader(jpg);
    reader.setDecideFormatFromContent(true);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
}

void TestBaseUtil::saveImg()
{
    // A .png name over text content cannot be decoded, so saving fails with 0x0 and, as checked
    // next, creates none of the target's folders.
    const QString notImage = m_dir.filePath(QStringLiteral("notes.png"));
    QFile f(notImage);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("this is plain text, not a picture\n");
    f.close();
    const QString target = m_dir.filePath(QStringLiteral("never/made/x.jpg"));
    QCOMPARE(BaseUtil::saveImg(QUrl::fromLocalFile(notImage).toString(), QUrl::fromLocalFile(target).toString()),
             QSize(0, 0));
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("never"))));
    // A source file that does not exist also gives 0x0.
    QCOMPARE(BaseUtil::saveImg(QUrl::fromLocalFile(m_dir.filePath("missing.png")).toString(),
                               QUrl::fromLocalFile(target).toString()),
             QSize(0, 0));

    // A PNG under a misleading name is still read, and re-encoded by the target's suffix.
    const QString src = m_dir.filePath(QStringLiteral("picture.dat"));
    QImage img(12, 34, QImage::Format_RGB32);
    img.fill(Qt::blue);
    // The image is written as PNG under a .dat name, so reading has to detect the format from
    // content.
    QVERIFY(img.save(src, "PNG"));
    const QString out = m_dir.filePath(QStringLiteral("proj/images/p.jpg"));
    QCOMPARE(BaseUtil::saveImg(QUrl::fromLocalFile(src).toString(), QUrl::fromLocalFile(out).toString()),
             QSize(12, 34));
    QImageReader reader(out);
    reader.setDecideFormatFromContent(true);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
}

void TestBaseUtil::saveImgOnAFullDisk()
{
    // A 256 KiB tmpfs gives a real out-of-space error; the test is skipped with the mount's own
    // reason if mounting fails.
    TmpfsMount disk(m_dir.filePath(QStringLiteral("small")), 256 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + disk.error()));
    // Noise does not compress: far more than the disk holds.
    QImage img(600, 600, QImage::Format_RGB32);
    // Mixing x and y this way makes pixels that neither PNG nor BMP packs well; 600×600 at three
    // or more bytes per pixel is over a megabyte, far beyond 256 KiB.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 256, (x * y) % 256, (x ^ y) % 256));
    // The source stays in the large scratch folder; only the target is on the small disk.
    const QString src = m_dir.filePath(QStringLiteral("noise.png"));
    QVERIFY(img.save(src));
    const QString images = QDir(disk.path()).filePath(QStringLiteral("images"));
    QCOMPARE(BaseUtil::saveImg(QUrl::fromLocalFile(src).toString(),
                               QUrl::fromLocalFile(images + QStringLiteral("/big.bmp")).toString()),
             QSize(0, 0));
    // The failure reason is kept and read through saveImageErr, which starts with a fixed prefix.
    QVERIFY2(BaseUtil::saveImageErr().startsWith(QStringLiteral("Save picture failed: ")),
             qPrintable(BaseUtil::saveImageErr()));
    // No partial file, hidden ones included, may be left behind after the failed write.
    QCOMPARE(QDir(images).entryList(QDir::Files | QDir::Hidden), QStringList());

    // One that fits is saved whole and clears the reason.
    QImage small(20, 10, QImage::Format_RGB32);
    small.fill(Qt::red);
    QVERIFY(small.save(src));
    QCOMPARE(BaseUtil::saveImg(QUrl::fromLocalFile(src).toString(),
                               QUrl::fromLocalFile(images + QStringLiteral("/small.png")).toString()),
             QSize(20, 10));
    // A successful save resets saveImageErr to an empty string, and only the new file exists in
    // the folder.
    QCOMPARE(BaseUtil::saveImageErr(), QString());
    QCOMPARE(QDir(images).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("small.png")});
}

QQuickTextDocument* TestBaseUtil::makeEditor(const QString& html)
{
    QQmlComponent component(&m_engine);
    // RichText makes the TextEdit parse the text it is given as HTML rather than show the tags.
    component.setData("import QtQuick 2.15\nTextEdit { textFormat: TextEdit.RichText }", QUrl());
    QObject* edit = component.create();
    // On failure the QML errors are logged and null is returned; callers check for null with
    // QVERIFY.
    if (!edit) {
        qWarning() << component.errors();
        return nullptr;
    }
    m_editors << edit;
    edit->setProperty("text", html);
    // The document handle comes through the textDocument property of the created TextEdit.
    return edit->property("textDocument").value<QQuickTextDocument*>();
}

void TestBaseUtil::textEditReplaceSel()
{
    QQuickTextDocument* doc0 = makeEditor(QStringLiteral("abcdef"));
    QVERIFY(doc0 && doc0->textDocument());
    QTextDocument* doc = doc0->textDocument();
    QCOMPARE(doc->toPlainText(), QStringLiteral("abcdef"));

    // Equal start and end insert at that position; the HTML is inserted as rich text, so only X
    // reaches the plain text.
    BaseUtil::textEditReplaceSel(doc0, 2, 2, QStringLiteral("<b>X</b>"));
    QCOMPARE(doc->toPlainText(), QStringLiteral("abXcdef"));
    BaseUtil::textEditReplaceSel(doc0, 5, 2, QStringLiteral("Y")); // start after end: insertion
    QCOMPARE(doc->toPlainText(), QStringLiteral("abXcdYef"));
    // Positions 0 to 3 cover abX, which the link's text Z replaces.
    BaseUtil::textEditReplaceSel(doc0, 0, 3, QStringLiteral("<a href=\"#hl1\">Z</a>"));
    QCOMPARE(doc->toPlainText(), QStringLiteral("ZcdYef"));
    // After inserting a link, the document's default style sheet removes link underlines.
    QCOMPARE(doc->defaultStyleSheet(), QStringLiteral("a {text-decoration:none;}"));

    // Refused: no document, or a range outside it; nothing changes and nothing crashes.
    BaseUtil::textEditReplaceSel(nullptr, 0, 1, QStringLiteral("bad"));
    // A negative start, an end past the text, and a start past the text are each ignored.
    BaseUtil::textEditReplaceSel(doc0, -1, 2, QStringLiteral("bad"));
    BaseUtil::textEditReplaceSel(doc0, 2, 99, QStringLiteral("bad"));
    BaseUtil::textEditReplaceSel(doc0, 99, 99, QStringLiteral("bad"));
    QCOMPARE(doc->toPlainText(), QStringLiteral("ZcdYef"));
    BaseUtil::textEditReplaceSel(doc0, 6, 6, QStringLiteral("!")); // the end is a valid position
    QCOMPARE(doc->toPlainText(), QStringLiteral("ZcdYef!"));
}

void TestBaseUtil::textEditAppendBoldFormat()
{
    QQuickTextDocument* doc0 = makeEditor(QStringLiteral("<i>abc</i>def"));
    QVERIFY(doc0 && doc0->textDocument());
    QTextDocument* doc = doc0->textDocument();
    // Each helper reads the format of the single character at pos, since a cursor reports the
    // format of the character before it.
    auto weightAt = [doc](int pos) {
        QTextCursor c(doc);
        c.setPosition(pos + 1); // the format of the character before the cursor
        return c.charFormat().fontWeight();
    };
    auto italicAt = [doc](int pos) {
        QTextCursor c(doc);
        c.setPosition(pos + 1);
        return c.charFormat().fontItalic();
    };
    const QString before = doc->toHtml();
    // An empty range (start equals end) must leave the HTML exactly as it was.
    BaseUtil::textEditAppendBoldFormat(doc0, 2, 2);
    QCOMPARE(doc->toHtml(), before);
    BaseUtil::textEditAppendBoldFormat(nullptr, 0, 2);
    // A null document and an end past the text must also change nothing.
    BaseUtil::textEditAppendBoldFormat(doc0, 1, 50);
    QCOMPARE(doc->toHtml(), before);

    // Range 1 to 4 covers b, c and d: positions 1 and 3 read weight 75 (bold), while 0 and 4
    // outside the range stay normal.
    BaseUtil::textEditAppendBoldFormat(doc0, 1, 4);
    QCOMPARE(weightAt(0), int(QFont::Normal));
    QCOMPARE(weightAt(1), 75);
    QCOMPARE(weightAt(3), 75);
    QCOMPARE(weightAt(4), int(QFont::Normal));
    QVERIFY(italicAt(1)); // merged, not replaced
    // Only formatting changes; the characters stay the same.
    QCOMPARE(doc->toPlainText(), QStringLiteral("abcdef"));
}

void TestBaseUtil::qmlEngineHelpers()
{
    QObject probe; // outlives the engine that sees it
    probe.setObjectName(QStringLiteral("published"));
    QQmlApplicationEngine engine;
    // The helpers reach the engine only through this global; it is reset to null at the end so
    // later tests never reach an engine that has been destroyed.
    gQmlEngine = &engine;
    // probeObj becomes visible by name to all QML the engine loads, which is how Extra.qml reads
    // the object's name.
    BaseUtil::qmlSetRootProperty(QStringLiteral("probeObj"), &probe);

    const QString qml = m_dir.filePath(QStringLiteral("Extra.qml"));
    QFile f(qml);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("import QtQuick 2.15\nItem { property string seen: probeObj.objectName }\n");
    f.close();
    // Loading the same file twice adds a second root object rather than reusing the first.
    BaseUtil::qmlLoad(QUrl::fromLocalFile(qml).toString());
    BaseUtil::qmlLoad(QUrl::fromLocalFile(qml).toString());
    QCOMPARE(engine.rootObjects().size(), 2);
    QCOMPARE(engine.rootObjects().at(1)->property("seen").toString(), QStringLiteral("published"));
    gQmlEngine = nullptr;
}

void TestBaseUtil::linkTarget_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("opens"); // "" refused, "=" the link itself, else a path in the project

    // Relative links resolve inside the project's images folder to a canonical local file URL.
    QTest::newRow("picture in images") << "images/a.jpg"
                                       << "images/a.jpg";
    // Percent-encoding is decoded before the file is looked up.
    QTest::newRow("percent-encoded name") << "images/b%20c.png"
                                          << "images/b c.png";
    // http and https links come back as given; the scheme is matched without regard to case.
    QTest::newRow("http") << "http://example.org/x"
                          << "=";
    QTest::newRow("https, upper-case scheme") << "HTTPS://example.org/"
                                              << "=";
    // A web link with no host, or a scheme that merely starts with http, is refused.
    QTest::newRow("http without host") << "http:foo"
                                       << "";
    QTest::newRow("scheme that only begins with http") << "httpx://example.org/"
                                                       << "";
    // Climbing out with .., even by passing through images, is refused.
    QTest::newRow("climbs out of the project") << "../secret.txt"
                                               << "";
    QTest::newRow("climbs out through images") << "images/../../secret.txt"
                                               << "";
    // Files outside images, and the images folder itself, are refused even though they exist in
    // the project.
    QTest::newRow("project file beside images") << "data"
                                                << "";
    QTest::newRow("images itself") << "images"
                                   << "";
    // images/out.jpg is a symbolic link to a file outside the project, and is refused.
    QTest::newRow("link inside images pointing out") << "images/out.jpg"
                                                     << "";
    QTest::newRow("missing picture") << "images/none.jpg"
                                     << "";
    // Absolute paths, file URLs, other schemes and network paths are refused.
    QTest::newRow("absolute path") << "/etc/passwd"
                                   << "";
    QTest::newRow("file URL") << "file:///etc/passwd"
                              << "";
    QTest::newRow("script") << "javascript:alert(1)"
                            << "";
    QTest::newRow("network path") << "//example.org/images/a.jpg"
                                  << "";
    // Neither the name nor the content alone is enough: a .desktop name over PNG content, and a
    // .png name over an executable script, are both refused.
    QTest::newRow("launcher") << "images/app.desktop"
                              << "";
    QTest::newRow("script named as a picture") << "images/run.png"
                                               << "";
    QTest::newRow("picture under a launcher's name") << "images/pic.desktop"
                                                     << "";
    // A zero-byte file and a folder carrying a picture's name are refused as well.
    QTest::newRow("empty picture file") << "images/empty.jpg"
                                        << "";
    QTest::newRow("folder named as a picture") << "images/sub.png"
                                               << "";
}

void TestBaseUtil::linkTarget()
{
    QFETCH(QString, link);
    QFETCH(QString, opens);

    const QString project = m_dir.filePath(QStringLiteral("linkproject"));
    // The fixture is rebuilt for every row; mkpath and the saves simply succeed again on later
    // rows.
    QDir().mkpath(project + QStringLiteral("/images/sub.png"));
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(project + QStringLiteral("/images/a.jpg"), "JPG"));
    QVERIFY(picture.save(project + QStringLiteral("/images/b c.png"), "PNG"));
    QVERIFY(picture.save(project + QStringLiteral("/images/pic.desktop"), "PNG"));
    const QList<QPair<QString, QByteArray>> others{
        {QStringLiteral("/data"), QByteArray()},
        {QStringLiteral("/images/empty.jpg"), QByteArray()},
        {QStringLiteral("/images/app.desktop"), "[Desktop Entry]\nType=Application\nExec=touch /tmp/ran\n"},
        {QStringLiteral("/images/run.png"), "#!/bin/sh\ntouch /tmp/ran\n"},
    };
    for (const auto& f : others) {
        QFile file(project + f.first);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(f.second);
    }
    // Owner execute permission is set on the script that carries the picture name.
    QFile::setPermissions(project + QStringLiteral("/images/run.png"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile secret(m_dir.filePath(QStringLiteral("secret.txt")));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    // The link's target lies outside the project folder; on later rows the link already exists and
    // the call just fails.
    QFile::link(secret.fileName(), project + QStringLiteral("/images/out.jpg"));

    // The project is passed as a file URL, not as a path.
    const QString got = BaseUtil::linkTarget(QUrl::fromLocalFile(project).toString(), link);
    if (opens.isEmpty())
        QCOMPARE(got, QString());
    else if (opens == QLatin1String("="))
        QCOMPARE(QUrl(got), QUrl(link));
    else
        QCOMPARE(got, QUrl::fromLocalFile(QFileInfo(project + "/" + opens).canonicalFilePath()).toString());
}

void TestBaseUtil::qmlLoadedWindowGoesWhenClosed()
{
    QQmlApplicationEngine engine;
    QVERIFY(!BaseUtil::qmlLoad(QStringLiteral("qrc:/nothing.qml"))); // no engine yet
    gQmlEngine = &engine;

    // Writes a file in the scratch folder and returns its file URL.
    const auto write = [this](const QString& name, const QByteArray& body) {
        QFile f(m_dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(body);
        return QUrl::fromLocalFile(f.fileName()).toString();
    };
    const QString broken = write(QStringLiteral("Broken.qml"), "import QtQuick 2.15\nItem { nosuch: 1 }\n");
    const QString win =
        write(QStringLiteral("Win.qml"),
              "import QtQuick 2.15\nimport QtQuick.Window 2.15\nWindow { visible: true; width: 50; height: 50 }\n");

    // A QML error makes qmlLoad return false, with a warning naming the file, and leaves no root
    // object behind.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Broken.qml"));
    QVERIFY(!BaseUtil::qmlLoad(broken));
    QVERIFY(engine.rootObjects().isEmpty());

    // Each successful load adds a new window, so two loads give two root objects.
    QVERIFY(BaseUtil::qmlLoad(win));
    QVERIFY(BaseUtil::qmlLoad(win));
    QCOMPARE(engine.rootObjects().size(), 2);
    QPointer<QObject> first = engine.rootObjects().at(0);
    QPointer<QObject> second = engine.rootObjects().at(1);
    // Closing one window must remove and destroy it while the other stays open and listed.
    QVERIFY(QMetaObject::invokeMethod(first, "close"));
    // QTRY_VERIFY keeps processing events until the object is gone, since it may be destroyed
    // after close() returns.
    QTRY_VERIFY(first.isNull());
    QCOMPARE(engine.rootObjects(), QList<QObject*>{second.data()});
    QVERIFY(second->property("visible").toBool());
    gQmlEngine = nullptr;
}

QTEST_MAIN(TestBaseUtil)
#include "tst_baseutil.moc"
