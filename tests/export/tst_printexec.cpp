/*
 * Exercises the two print engines, PrintMsgsExec with speaker bubbles and PrintCItemExec with
 * typed entries. Each paints onto an A4 QPdfWriter at 120 dpi, and the result is inspected with
 * the pdf helper tools. The engines run on the event loop: init() takes the device and the items,
 * start() begins painting, updateProgress reports item indices as they are painted, and a normal
 * run ends with one finished signal. The cases cover page numbers, progress, early stops, entries
 * split across pages, pictures and their stored sizes, and cancelling or deleting an engine from
 * inside its signals. Others call PdfTextMapDevice::mendMap and PdfContentPacker::pack directly,
 * and compare a packed file with Qt's own, pixel by pixel.
 */
#include "PdfTools.h"

#include "export/PdfContentPacker.h"
#include "export/PdfTextMapDevice.h"
#include "export/PrintCItemExec.h"
#include "export/PrintMsgsExec.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

#include <sys/resource.h>

namespace {

// A writer straight to a file path, with the layout the size checks below assume, e.g. a right
// text edge at 595.3 − 20 = 575.3 points.
std::unique_ptr<QPdfWriter> a4(const QString& path)
{
    auto w = std::make_unique<QPdfWriter>(path);
    w->setResolution(120);
    w->setPageSize(QPageSize(QPageSize::A4));
    w->setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Point);
    return w;
}

// Colour and speaker are fixed, so only the markup and the time vary between messages.
PrintMsgsItem msg(const QString& html, const QString& time = QStringLiteral("00:00:01,000"))
{
    PrintMsgsItem m;
    m.time = time;
    m.html = html;
    m.color = QStringLiteral("#0000FD");
    m.name = QStringLiteral("Speaker 2");
    return m;
}

// n words "w0001 w0002 ..." and the same as a list.
QString numberedWords(int n, const QString& prefix = QStringLiteral("w"))
{
    QStringList w;
    for (int i = 1; i <= n; ++i)
        w << prefix + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
    return w.join(QLatin1Char(' '));
}

// A PNG that says it is w x h pixels but holds almost nothing: its header is all a reader may use.
QByteArray pngHeaderOnly(quint32 w, quint32 h)
{
    // A real 1x1 PNG supplies valid chunks; only its size fields are rewritten below.
    QImage small(1, 1, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    small.save(&buf, "PNG");
    // IHDR's width and height follow the 8-byte signature and the chunk's length and type.
    auto put = [&](int at, quint32 v) {
        // Most significant byte first, as PNG stores its integers, e.g. 60000 = 0x0000EA60 is
        // written as 00 00 EA 60.
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    // Width at offset 16 and height at 20: after the 8 signature bytes come the 4-byte length and
    // the 4-byte type "IHDR".
    put(16, w);
    put(20, h);
    // The 4 type bytes and the 13 data bytes, offsets 12 to 28, which is the span the chunk CRC
    // covers.
    QByteArray ihdr = png.mid(12, 17);
    // A CRC-32 of "IHDR" and its data, as a reader checks it.
    quint32 c = 0xFFFFFFFFu;
    // Bitwise reflected CRC-32 with polynomial 0xEDB88320. 0u - (c & 1u) is all ones when the low
    // bit is set and zero otherwise, so the polynomial is applied only in that case.
    for (char ch : ihdr) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    // The final complement goes right after the 17 covered bytes, at offset 29; with the old CRC a
    // reader would reject the changed chunk.
    put(29, ~c);
    return png;
}

// A JPEG whose frame header says w x h; its data is that of a tiny picture.
QByteArray jpegHeaderOnly(quint16 w, quint16 h)
{
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray jpg;
    QBuffer buf(&jpg);
    buf.open(QIODevice::WriteOnly);
    small.save(&buf, "JPEG");
    // Baseline frame marker. If the encoder wrote another frame type, an empty array is returned.
    const int sof = jpg.indexOf("\xFF\xC0");
    if (sof < 0)
        return QByteArray();
    // After the marker come a 2-byte segment length and a 1-byte precision, so the height is at +5
    // and +6 and the width at +7 and +8, big-endian.
    jpg[sof + 5] = char(h >> 8);
    jpg[sof + 6] = char(h & 0xFF);
    jpg[sof + 7] = char(w >> 8);
    jpg[sof + 8] = char(w & 0xFF);
    return jpg;
}

long peakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // ru_maxrss is divided by 1024, reading it as kilobytes as Linux reports it, so the result is
    // in megabytes. As a peak it never falls, so a difference measures only new growth.
    return u.ru_maxrss / 1024;
}

// The columns of one pdfimages -list line: width, height, encoding.
struct ListedImage
{
    int width;
    int height;
    QString enc;
};

// Columns 3, 4 and 8 (counting from 0) of each listing line give width, height and encoding.
QList<ListedImage> listedImages(const QString& path)
{
    QList<ListedImage> out;
    QStringList lines;
    pdf::imageObjects(path, &lines);
    for (const QString& l : lines) {
        const QStringList f = pdf::words(l);
        out << ListedImage{f.at(3).toInt(), f.at(4).toInt(), f.at(8)};
    }
    return out;
}

// The box of the pixels of `color` (within a small distance) on a rendered page.
QRect colorBox(const QImage& page, const QColor& color)
{
    QRect box;
    for (int y = 0; y < page.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            const QColor c(line[x]);
            // A sum of channel differences under 30 still counts as the colour, so slightly
            // shifted shades at antialiased edges are included, e.g. (35, 96, 210) against (32,
            // 96, 208) sums to 5.
            if (qAbs(c.red() - color.red()) + qAbs(c.green() - color.green()) + qAbs(c.blue() - color.blue()) < 30)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

struct Run
{
    // Count of finished signals; a normal run gives exactly 1.
    int finished = 0;
    // Each cur value from updateProgress, in arrival order.
    QList<int> progress;
};

// Starts the engine and lets the event loop paint until it finishes.
Run paint(PrintExec& e)
{
    Run r;
    QSignalSpy fin(&e, &PrintExec::finished);
    // Records into r, which is captured by reference while this function waits.
    QObject::connect(&e, &PrintExec::updateProgress, [&](int cur, int) { r.progress << cur; });
    e.start();
    // Waits up to 60 seconds. A timeout is not reported here; it shows later as finished == 0.
    fin.wait(60000);
    // Lets events queued behind finished run before the counts are read.
    QCoreApplication::processEvents();
    r.finished = fin.count();
    return r;
}

} // namespace

class TestPrintExec : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_tmp;

    // Each test picks its own name; the files live in the temporary directory of this test object.
    QString file(const QString& name) const { return m_tmp.filePath(name + QStringLiteral(".pdf")); }

    // Paints the entries to a PDF and returns its path.
    QString citems(const QString& name, const QList<PrintCItemItem>& items)
    {
        const QString path = file(name);
        auto dev = a4(path);
        PrintCItemExec e;
        e.init(dev.get(), items, false, false, 0, 0);
        const Run r = paint(e);
        // An empty path means the engine did not finish exactly once or reported a failure;
        // callers check for it.
        return r.finished == 1 && !e.hasFailed() ? path : QString();
    }

    QString msgs(const QString& name, const QList<PrintMsgsItem>& items, bool withTime = true)
    {
        const QString path = file(name);
        auto dev = a4(path);
        PrintMsgsExec e;
        e.init(dev.get(), items, true, withTime, 0, 0);
        const Run r = paint(e);
        return r.finished == 1 && !e.hasFailed() ? path : QString();
    }

private slots:
    void initTestCase() { QVERIFY(m_tmp.isValid()); }

    void emptyListIsOneNumberedPage_data()
    {
        QTest::addColumn<bool>("highlights");
        QTest::newRow("transcript") << false;
        QTest::newRow("highlights") << true;
    }
    void emptyListIsOneNumberedPage()
    {
        QFETCH(bool, highlights);
        // The row value is part of the name, giving empty0 and empty1, so the rows do not share a
        // file.
        const QString path = file(QStringLiteral("empty%1").arg(highlights));
        auto dev = a4(path);
        std::unique_ptr<PrintExec> e;
        if (highlights) {
            auto c = std::make_unique<PrintCItemExec>();
            // An empty item list, which must still yield one page.
            c->init(dev.get(), {}, true, true, 0, 0);
            e = std::move(c);
        } else {
            auto m = std::make_unique<PrintMsgsExec>();
            m->init(dev.get(), {}, true, true, 0, 0);
            e = std::move(m);
        }
        const Run r = paint(*e);
        QCOMPARE(r.finished, 1);
        // With no items there is no progress report at all.
        QVERIFY(r.progress.isEmpty());
        QCOMPARE(pdf::pages(path), 1);
        // The page number is the only text.
        QCOMPARE(pdf::text(path).trimmed(), QString("1"));
    }

    void pagesAreNumberedAndProgressCounts()
    {
        QList<PrintMsgsItem> items;
        for (int i = 0; i < 80; ++i)
            items << msg(QStringLiteral(" message %1 ").arg(i) + numberedWords(12));
        const QString path = file("numbers");
        auto dev = a4(path);
        PrintMsgsExec e;
        e.init(dev.get(), items, true, true, 0, 0);
        const Run r = paint(e);
        QCOMPARE(r.finished, 1);
        QList<int> expected;
        for (int i = 0; i < items.size(); ++i)
            expected << i;
        // One report per item, indices 0 to 79 in order, none missing or repeated.
        QCOMPARE(r.progress, expected);

        const int n = pdf::pages(path);
        QVERIFY2(n >= 3, qPrintable(QString::number(n)));
        for (int p = 1; p <= n; ++p) {
            const QStringList lines = pdf::text(path, p).split('\n', Qt::SkipEmptyParts);
            // A line that holds only the page's number, e.g. "2" on page 2.
            QVERIFY2(lines.contains(QString::number(p)), qPrintable(QString("page %1").arg(p)));
        }
        // Every message is on some page, once.
        const QString all = pdf::text(path);
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(all.count(QRegularExpression(QStringLiteral("\\bmessage %1\\b").arg(i))), 1);
    }

    void pageLimitStopsEarly()
    {
        QList<PrintMsgsItem> items;
        for (int i = 0; i < 80; ++i)
            items << msg(numberedWords(12));
        const QString path = file("limit");
        auto dev = a4(path);
        PrintMsgsExec e;
        // With 1 and 2 as the last two arguments, the run must stop early: it fails, reports fewer
        // than 80 items and leaves a single page with a line "3".
        e.init(dev.get(), items, false, false, 1, 2);
        const Run r = paint(e);
        QCOMPARE(r.finished, 1);
        QVERIFY(e.hasFailed());
        QVERIFY(r.progress.size() < items.size());
        QCOMPARE(pdf::pages(path), 1);
        QVERIFY(pdf::text(path).split('\n').contains("3")); // 1 x 2 + 1
    }

    void highlightIsBoldAndWhole_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("bold");
        QTest::newRow("highlight") << int(PrintCItemItem::Highlight) << true;
        QTest::newRow("comment") << int(PrintCItemItem::Comment) << false;
    }
    void highlightIsBoldAndWhole()
    {
        QFETCH(int, type);
        QFETCH(bool, bold);
        // Long enough to wrap over several lines: in bold it takes more of them than in regular weight.
        const QString text = numberedWords(150, QStringLiteral("WWide"));
        // An entry of the row's type followed by a comment whose top edge bounds the entry from
        // below.
        const QString path = citems(QStringLiteral("bold%1").arg(type),
                                    {{type, {}, text}, {PrintCItemItem::Comment, {}, QStringLiteral("NEXTMARK")}});
        QVERIFY(!path.isEmpty());
        const QString fonts = pdf::run("pdffonts", {path});
        // Only the highlight row brings a bold font into the file.
        QCOMPARE(fonts.contains("Bold"), bold);

        const QStringList words = pdf::words(pdf::text(path));
        // The first 150 words read back must be exactly the entry's words, in order.
        QCOMPARE(words.mid(0, 150), pdf::words(text));
        // Nothing of the entry runs into the next one or off the page.
        const QList<pdf::Word> boxes = pdf::boxes(path);
        double next = -1;
        for (const pdf::Word& w : boxes)
            if (w.text == "NEXTMARK")
                next = w.yMin;
        QVERIFY(next > 0);
        for (const pdf::Word& w : boxes) {
            if (w.text.startsWith("WWide")) {
                // Allows 0.5 point for rounding in the extracted boxes.
                QVERIFY2(w.yMax <= next + 0.5, qPrintable(w.text));
                // 575.3 is A4's 595.3-point width less the 20-point right margin.
                QVERIFY2(w.xMax < 575.3, qPrintable(w.text));
            }
        }
    }

    void replyShowsTimeEvenWithoutText()
    {
        // Replies with a time but no text, with neither, and with markup in their text.
        const QString path =
            citems("reply", {{PrintCItemItem::Comment, {}, "a comment"},
                             {PrintCItemItem::Reply, "2026/01/02 03:04:05", ""},
                             {PrintCItemItem::Reply, "", ""},
                             {PrintCItemItem::Reply, "2026/01/02 03:04:06", "my <b>reply</b> & more"}});
        QVERIFY(!path.isEmpty());
        const QString text = pdf::text(path);
        QVERIFY(text.contains("2026/01/02 03:04:05"));
        // Reply text is printed literally: the tags and the ampersand appear as characters, not as
        // formatting.
        QVERIFY(text.contains("my <b>reply</b> & more"));
    }

    // An entry taller than a page goes on over the following pages: nothing cut off, no page without it.
    void tallEntriesContinueOnNextPages_data()
    {
        QTest::addColumn<int>("kind"); // 0 message, else the entry type
        QTest::newRow("message") << 0;
        QTest::newRow("highlight") << int(PrintCItemItem::Highlight);
        QTest::newRow("reply") << int(PrintCItemItem::Reply);
    }
    void tallEntriesContinueOnNextPages()
    {
        QFETCH(int, kind);
        // 4000 words, far more than one page holds.
        const QString text = numberedWords(4000);
        QString path;
        // A tall message sits between two short ones; for the other kinds the tall entry is
        // followed by a comment "last".
        if (kind == 0)
            path = msgs("tallmsg", {msg(" first"), msg(QLatin1Char(' ') + text), msg(" last")});
        else
            path =
                citems(QStringLiteral("tall%1").arg(kind), {{kind, {}, text}, {PrintCItemItem::Comment, {}, "last"}});
        QVERIFY(!path.isEmpty());
        const int n = pdf::pages(path);
        QVERIFY2(n >= 2, qPrintable(QString::number(n)));
        for (int p = 1; p <= n; ++p)
            QVERIFY2(pdf::words(pdf::text(path, p)).size() > 1, qPrintable(QString("page %1 is empty").arg(p)));

        QStringList found;
        for (const QString& w : pdf::words(pdf::text(path)))
            if (w.startsWith('w'))
                found << w;
        QCOMPARE(found, pdf::words(text));
        QVERIFY(pdf::text(path, n).contains("last"));
    }

    void unbreakableWordStaysInTheBubble()
    {
        // 400 x's with no point at which to break.
        const QString word = QString(400, QLatin1Char('x'));
        const QString path = msgs("longword", {msg(QLatin1Char(' ') + word)}, false);
        QVERIFY(!path.isEmpty());
        QString joined;
        for (const pdf::Word& w : pdf::boxes(path)) {
            if (!w.text.startsWith('x'))
                continue;
            joined += w.text;
            // 0.8 × 595.3 + 40 = 516.24 points is the furthest right any piece may reach.
            QVERIFY2(w.xMax < 0.8 * 595.3 + 40, qPrintable(QString::number(w.xMax)));
        }
        // The pieces joined must give back all 400 characters.
        QCOMPARE(joined, word);
    }

    void pictureIsEmbedded()
    {
        // The picture sits under out/images and baseUrl ends in out/, so the relative src resolves
        // to it.
        QDir(m_tmp.path()).mkpath("out/images");
        QImage img(80, 60, QImage::Format_RGB32);
        img.fill(QColor("#3070C0"));
        QVERIFY(img.save(m_tmp.filePath("out/images/pic.png")));
        PrintMsgsItem m =
            msg(" look <a href=\"images/pic.png\"><img src=\"images/pic.png\" width=\"80\" height=\"60\"/></a> here");
        m.baseUrl = QUrl::fromLocalFile(m_tmp.filePath("out")).toString() + QLatin1Char('/');
        PrintMsgsItem r = msg(
            " a right bubble with a <a href=\"#hl1\" style=\"background-color:#A7E4FB;color:#333333;\">highlight</a>");
        r.right = true;
        // Markup characters in a speaker name must reach the text as they are.
        r.name = "Ann & <Bob>";
        const QString path = msgs("picture", {m, msg(" a short one"), r});
        QVERIFY(!path.isEmpty());
        const QStringList list = pdf::run("pdfimages", {"-list", path}).split('\n', Qt::SkipEmptyParts);
        bool found = false;
        for (const QString& line : list)
            found |= pdf::words(line).mid(3, 2) == QStringList{"80", "60"};
        QVERIFY2(found, qPrintable(list.join('\n')));
        QVERIFY(pdf::text(path).contains("Ann & <Bob>"));
        // For looking at: the page as a reader sees it.
        const QString shots = QStringLiteral(SONAVERT_BINARY_DIR "/pdf-pages");
        QDir().mkpath(shots);
        bool ok = false;
        // Renders page 1 at 100 dpi into the build tree for viewing; only the command's success is
        // checked.
        pdf::run("pdftoppm", {"-png", "-r", "100", "-f", "1", "-l", "1", path, shots + "/painter-bubbles"}, &ok);
        QVERIFY(ok);
    }

    // Bubbles and badges are outlines, and a picture used again is the same image object.
    void pagesHoldFewImages()
    {
        QDir(m_tmp.path()).mkpath("few/images");
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(QColor("#C03070"));
        QVERIFY(img.save(m_tmp.filePath("few/images/p.png")));
        const QString base = QUrl::fromLocalFile(m_tmp.filePath("few")).toString() + QLatin1Char('/');
        QList<PrintMsgsItem> items;
        // 300 messages on alternating sides; every tenth carries the same 40 x 30 picture.
        for (int i = 0; i < 300; ++i) {
            PrintMsgsItem m = msg(numberedWords(8, QStringLiteral("s%1x").arg(i)));
            m.right = i % 2;
            if (i % 10 == 0)
                m.html += QStringLiteral(" <img src=\"images/p.png\" width=\"40\" height=\"30\"/>");
            m.baseUrl = base;
            items << m;
        }
        const QString path = msgs("few", items);
        QVERIFY(!path.isEmpty());
        const QMap<int, QSet<int>> perPage = pdf::imageObjects(path);
        QSet<int> all;
        for (auto it = perPage.begin(); it != perPage.end(); ++it) {
            // At most two image objects on any page.
            QVERIFY2(it.value().size() <= 2, qPrintable(QString::number(it.key())));
            all += it.value();
        }
        // Across the whole file there is one image object, so the repeated picture is shared.
        QCOMPARE(all.size(), 1);
        // Under 400 × 1024 = 409600 bytes for all 300 messages.
        QVERIFY2(QFileInfo(path).size() < 400 * 1024, qPrintable(QString::number(QFileInfo(path).size())));
        const QStringList words = pdf::words(pdf::text(path));
        // Samples messages 0, 37, 74 and so on up to 296 by their last word, e.g. s37x0008.
        for (int i = 0; i < 300; i += 37)
            QVERIFY2(words.contains(QStringLiteral("s%1x0008").arg(i)), qPrintable(QString::number(i)));
    }

    // A picture is shown whole at its drawn size (shrunk to the bubble when wider), and the
    // file holds it at no more than twice that size, a PNG without loss.
    void picturesAreWholeAndBounded_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QString>("attrs");
        QTest::addColumn<int>("drawnWidth"); // device pixels at 120 dpi
        QTest::addColumn<QString>("enc");
        // Rows: a 600-pixel PNG drawn at its own size, a 3000-pixel PNG with no size attributes
        // drawn 842 wide, and a 6000 x 4000 photo drawn 200 wide that keeps its JPEG encoding.
        QTest::newRow("png wider than the text")
            << QSize(600, 120) << QByteArray("png") << "width=\"600\" height=\"120\"" << 600 << "image";
        QTest::newRow("png wider than the page") << QSize(3000, 300) << QByteArray("png") << "" << 842 << "image";
        QTest::newRow("photo drawn small")
            << QSize(6000, 4000) << QByteArray("jpg") << "width=\"200\"" << 200 << "jpeg";
    }

    void picturesAreWholeAndBounded()
    {
        QFETCH(QSize, stored);
        QFETCH(QByteArray, format);
        QFETCH(QString, attrs);
        QFETCH(int, drawnWidth);
        QFETCH(QString, enc);
        // The directory name comes from the row tag with spaces turned into dashes, e.g.
        // pic-photo-drawn-small.
        const QString dir = QStringLiteral("pic-%1").arg(QTest::currentDataTag()).replace(' ', '-');
        QDir(m_tmp.path()).mkpath(dir + "/images");
        const QColor color("#2060D0");
        {
            QImage img(stored, QImage::Format_RGB32);
            img.fill(color);
            // Saved in the row's format and filled with one colour, which is later searched for on
            // the rendered page.
            QVERIFY(img.save(m_tmp.filePath(dir + "/images/p." + format), format));
        }
        PrintMsgsItem m =
            msg(QStringLiteral(" see <img src=\"images/p.%1\" %2/> end").arg(QString::fromLatin1(format), attrs));
        m.baseUrl = QUrl::fromLocalFile(m_tmp.filePath(dir)).toString() + QLatin1Char('/');
        const QString path = msgs(dir, {m}, false);
        QVERIFY(!path.isEmpty());

        const QList<ListedImage> images = listedImages(path);
        QCOMPARE(images.size(), 1);
        // e.g. the 6000-pixel photo drawn at 200 may be held at no more than 400 pixels wide.
        QVERIFY2(images.at(0).width <= 2 * drawnWidth, qPrintable(QString::number(images.at(0).width)));
        QCOMPARE(images.at(0).enc, enc);

        // Rendered at the writer's 120 dpi, the picture's colour spans its drawn width.
        const QString png = m_tmp.filePath(dir + "-page");
        bool ok = false;
        pdf::run("pdftoppm", {"-png", "-r", "120", "-singlefile", path, png}, &ok);
        QVERIFY(ok);
        const QRect box = colorBox(QImage(png + ".png").convertToFormat(QImage::Format_RGB32), color);
        // At 120 dpi one rendered pixel equals one writer pixel, so the colour's box must be
        // within 3 pixels of the drawn width.
        QVERIFY2(qAbs(box.width() - drawnWidth) <= 3, qPrintable(QString::number(box.width())));
        const QString shots = QStringLiteral(SONAVERT_BINARY_DIR "/pdf-pages");
        QDir().mkpath(shots);
        // Removed first because QFile::copy does not overwrite an existing file.
        QFile::remove(shots + "/" + dir + ".png");
        QFile::copy(png + ".png", shots + "/" + dir + ".png");
    }

    // A stored picture far larger than memory is measured by its header and never decoded.
    void hugePictureIsNotDecoded_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        // 60000 × 60000 pixels; decoded at 4 bytes per pixel, that would be 14.4 GB.
        QTest::newRow("png") << pngHeaderOnly(60000, 60000) << "big.png";
        QTest::newRow("jpeg") << jpegHeaderOnly(60000, 60000) << "big.jpg";
    }

    void hugePictureIsNotDecoded()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        const QString dir = QStringLiteral("huge-") + QTest::currentDataTag();
        QDir(m_tmp.path()).mkpath(dir + "/images");
        QFile f(m_tmp.filePath(dir + "/images/" + name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // The peak before painting; painting may raise it by less than 200 MB.
        const long before = peakRssMb();
        PrintMsgsItem m = msg(QStringLiteral(" huge <img src=\"images/%1\" width=\"200\"/> after").arg(name));
        m.baseUrl = QUrl::fromLocalFile(m_tmp.filePath(dir)).toString() + QLatin1Char('/');
        const QString path = msgs(dir, {m, msg(" next")});
        QVERIFY(!path.isEmpty());
        QVERIFY2(peakRssMb() - before < 200, qPrintable(QString::number(peakRssMb() - before)));
        const QList<ListedImage> images = listedImages(path);
        QCOMPARE(images.size(), 1);
        // Whatever the file holds is at most 16 pixels wide, far from the claimed 60000.
        QVERIFY(images.at(0).width <= 16); // the small stand-in
        // Text after the picture is still painted.
        QVERIFY(pdf::words(pdf::text(path)).contains("after"));
    }

    // Searching or copying CJK text finds the ideographs, not the radicals sharing their glyphs.
    void cjkTextKeepsItsCodePoints_data()
    {
        QTest::addColumn<QString>("text");
        // Each row is one ideograph or word, looked up in the same file.
        for (const char* t : {"很长", "一", "大", "子", "小", "文", "田", "长"})
            QTest::newRow(t) << QString::fromUtf8(t);
    }

    void cjkTextKeepsItsCodePoints()
    {
        QFETCH(QString, text);
        // Static: the first row writes the file and the later rows only read it.
        static QString path;
        if (path.isEmpty()) {
            path = file("cjk");
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // The writer paints into this device, which hands the file on to out when closed.
            PdfTextMapDevice mended(&out);
            auto dev = std::make_unique<QPdfWriter>(&mended);
            dev->setResolution(120);
            dev->setPageSize(QPageSize(QPageSize::A4));
            dev->setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Point);
            PrintMsgsExec e;
            e.init(dev.get(), {msg(QString::fromUtf8(" 他说很长 一个 大小 子女 中文 田地 长城 abc"))}, true, true, 0,
                   0);
            QCOMPARE(paint(e).finished, 1);
            // Destroying the writer finishes the PDF before the device is closed, and the device
            // is closed before the file.
            dev.reset();
            mended.close();
            out.close();
            QVERIFY(pdf::xrefPointsAtObjects(path));
            const QString check = pdf::check(path);
            QVERIFY2(check.isEmpty(), qPrintable(check));
        }
        const QString raw = pdf::rawText(path);
        QVERIFY2(raw.contains(text), qPrintable(raw));
        for (const QChar c : raw)
            QVERIFY2(c.unicode() < 0x2E80 || c.unicode() > 0x2FDF, qPrintable(QString::number(c.unicode(), 16)));
    }

    // The character map's two range forms, with and without radicals.
    void textMapRangesAreMended_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("mended");
        // "list" gives each code its own value, so each radical is replaced where it stands. In
        // "consecutive", codes 0005 and 0006 map to 2F00 and 2F01, and both change, so the range
        // becomes a list [4E00 4E28].
        QTest::newRow("list") << QByteArray("<0001> <0003> [<5F88> <2ED3> <2F00> ]")
                              << QByteArray("<0001> <0003> [<5F88> <957F> <4E00> ]");
        QTest::newRow("consecutive") << QByteArray("<0005> <0006> <2F00>")
                                     << QByteArray("<0005> <0006> [<4E00> <4E28> ]");
        // Ranges without radicals, and values beyond the BMP written as surrogate pairs, are left
        // alone.
        QTest::newRow("no radical") << QByteArray("<0001> <0004> <0041>") << QByteArray("<0001> <0004> <0041>");
        QTest::newRow("surrogates") << QByteArray("<0007> <0007> [<D83DDE00> ]")
                                    << QByteArray("<0007> <0007> [<D83DDE00> ]");
    }

    void textMapRangesAreMended()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, mended);
        // A first range with no radical, before the tested one; it stays as it is in every row.
        const QByteArray head("2 beginbfrange\n<0000> <0000> <0000>\n");
        // The glyphs that these radicals share with ideographs in some font.
        const QHash<uint, uint> shared{{0x2ED3, 0x957F}, {0x2F00, 0x4E00}, {0x2F01, 0x4E28}};
        QCOMPARE(PdfTextMapDevice::mendMap(head + line + "\nendbfrange", shared), head + mended + "\nendbfrange");
    }

    // Each thing the packer changes, and what it must leave alone.
    void pageContentIsPacked_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("packed");
        const QByteArray start("/GSa gs /CSp cs /CSp CS\n");
        // The path is moved to its first point (21, 62) by a cm wrapped in its own q ... Q: 35
        // 61.5 becomes 14 -0.5, and 369.666666 61.5 becomes 348.667 -0.5. The /CSp cs and /GSa gs
        // already set on the start line are dropped, and the colour loses its trailing zero.
        QTest::newRow("filled path from its first point")
            << start + "q\n/CSp cs 0.968627450 0.968627450 0.968627450 scn\n/GSa gs\n21 62 m\n35 61.5000000 l\n"
                       "369.666666 61.5000000 371 62.8333333 371 65.5000000 c\nh\nf*\nQ"
            << start + "q\n0.96862745 0.96862745 0.96862745 scn\nq 1 0 0 1 21 62 cm\n0 0 m\n14 -0.5 l\n"
                       "348.667 -0.5 350 0.833 350 3.5 c\nh\nf*\nQ\nQ";
        // Clip paths keep their coordinates; only 71.0000 is shortened to 71.
        QTest::newRow("clip path stays where it is")
            << start + "Q q\n45 71.0000 m\n360 71 l\nh\nW* n" << start + "Q q\n45 71 m\n360 71 l\nh\nW* n";
        // A q ... Q holding stroke colour and line settings but no stroke is dropped whole, and
        // 6.67187500 becomes 6.671875.
        QTest::newRow("unused stroke state")
            << start + "q\n0.572549019 0.572549019 0.647058823 SCN\n1 w 2 J 2 j []0  d\nQ\nq\n/CSp cs 0 0 0 scn\n"
                       "BT\n/F7 12 Tf 1 0 0 -1 0 0 Tm\n6.67187500 0 Td <0002> Tj\nET\nQ"
            << start + "q\n0 0 0 scn\nBT\n/F7 12 Tf 1 0 0 -1 0 0 Tm\n6.671875 0 Td <0002> Tj\nET\nQ";
        const QByteArray stroked = start + "q\n0.5 0.5 0.5 SCN\n1 w 2 J 2 j []0  d\n10 10 m\n20 20 l\nS\nQ";
        // When an S stroke follows, the same settings are needed, and nothing changes.
        QTest::newRow("stroke state of a stroke") << stroked << stroked;
        const QByteArray otherGs = start + "q\n/GState7 gs\n/CSp cs 0 0 0 scn\n/GSa gs\nQ";
        // A different graphics state among the operators leaves the content as it is.
        QTest::newRow("another graphics state") << otherGs << otherGs;
        const QByteArray pattern = start + "/PCSp cs /Pat1 scn\n/CSp cs 0 0 0 scn";
        // A pattern colour space leaves the content as it is.
        QTest::newRow("a pattern colour space") << pattern << pattern;
        const QByteArray noStart = "q\n/CSp cs 0 0 0 scn\n/GSa gs\nQ";
        // When the first line does not set the start state, nothing is dropped.
        QTest::newRow("state not set at the start") << noStart << noStart;
    }

    void pageContentIsPacked()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, packed);
        QCOMPARE(PdfContentPacker::pack(content), packed);
    }

    // Packed, a page of bubbles, badges, speakers, a picture and a highlight draws as before,
    // reads as before and is smaller, in a file whose table points at its objects.
    void packedPageLooksTheSame()
    {
        const QString dir = QStringLiteral("packed");
        QDir().mkpath(m_tmp.filePath(dir + QStringLiteral("/images")));
        QImage pic(120, 60, QImage::Format_RGB32);
        pic.fill(QColor(0x30, 0x80, 0xC0));
        QVERIFY(pic.save(m_tmp.filePath(dir + QStringLiteral("/images/p.png"))));
        QList<PrintMsgsItem> items;
        // 12 messages with a highlighted span, on alternating sides, with a picture in message 3.
        for (int i = 0; i < 12; ++i) {
            PrintMsgsItem m = msg(QStringLiteral(" segment %1 <span style=\"background-color:#ffeb3b\">marked</span> "
                                                 "and the rest of a longer line that wraps inside its bubble")
                                      .arg(i),
                                  QStringLiteral("00:00:%1,000").arg(i, 2, 10, QLatin1Char('0')));
            if (i == 3)
                m.html += QStringLiteral("<img src=\"images/p.png\">");
            m.right = i % 2 == 1;
            m.baseUrl = QUrl::fromLocalFile(m_tmp.filePath(dir)).toString() + QLatin1Char('/');
            items << m;
        }
        // The writer is created and destroyed inside, so the PDF is complete when the lambda
        // returns.
        auto paintTo = [&](QIODevice* out) {
            auto dev = std::make_unique<QPdfWriter>(out);
            dev->setResolution(120);
            dev->setPageSize(QPageSize(QPageSize::A4));
            dev->setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Point);
            PrintMsgsExec e;
            e.init(dev.get(), items, true, true, 0, 0);
            return paint(e).finished == 1;
        };
        const QString plain = file("plain");
        const QString packed = file("packed");
        {
            QFile out(plain);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QVERIFY(paintTo(&out));
        }
        {
            QFile out(packed);
            QVERIFY(out.open(QIODevice::WriteOnly));
            PdfTextMapDevice mended(&out);
            QVERIFY(paintTo(&mended));
            // Closed inside the scope, so the packed bytes reach the file before out closes and
            // before the checks run.
            mended.close();
        }
        QVERIFY(pdf::xrefPointsAtObjects(packed));
        const QString check = pdf::check(packed);
        QVERIFY2(check.isEmpty(), qPrintable(check));
        // Under nine tenths of the plain file's size.
        QVERIFY2(QFileInfo(packed).size() < QFileInfo(plain).size() * 9 / 10,
                 qPrintable(QStringLiteral("%1 of %2").arg(QFileInfo(packed).size()).arg(QFileInfo(plain).size())));
        QCOMPARE(pdf::rawText(packed), pdf::rawText(plain));
        QCOMPARE(pdf::pages(packed), pdf::pages(plain));
        // Each page of both files is rendered at 100 dpi, roughly 827 x 1170 pixels for A4, and
        // compared.
        for (int page = 1; page <= pdf::pages(plain); ++page) {
            QImage shots[2];
            for (int k = 0; k < 2; ++k) {
                const QString prefix = m_tmp.filePath(QStringLiteral("shot%1").arg(k));
                bool ok = false;
                pdf::run("pdftoppm",
                         {"-png", "-r", "100", "-singlefile", "-f", QString::number(page), "-l", QString::number(page),
                          k == 0 ? plain : packed, prefix},
                         &ok);
                QVERIFY(ok);
                shots[k] = QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
            }
            QCOMPARE(shots[1].size(), shots[0].size());
            int worst = 0;
            int differing = 0;
            for (int yy = 0; yy < shots[0].height(); ++yy) {
                const QRgb* a = reinterpret_cast<const QRgb*>(shots[0].constScanLine(yy));
                const QRgb* b = reinterpret_cast<const QRgb*>(shots[1].constScanLine(yy));
                for (int xx = 0; xx < shots[0].width(); ++xx) {
                    // The largest of the three channel differences at this pixel.
                    const int d =
                        std::max({std::abs(qRed(a[xx]) - qRed(b[xx])), std::abs(qGreen(a[xx]) - qGreen(b[xx])),
                                  std::abs(qBlue(a[xx]) - qBlue(b[xx]))});
                    worst = std::max(worst, d);
                    // Differences of 2 or less are not counted.
                    differing += d > 2 ? 1 : 0;
                }
            }
            // Antialiased edges may round a few levels apart; a shape moved or lost differs by far more.
            QVERIFY2(worst <= 24 && differing * 2000 < shots[0].width() * shots[0].height(),
                     qPrintable(QStringLiteral("page %1: %2 at most, %3 pixels").arg(page).arg(worst).arg(differing)));
        }
    }

    // A receiver of the engine's signals may cancel or delete it there and then.
    void stopInsideASignal_data()
    {
        QTest::addColumn<bool>("onFinished");
        QTest::addColumn<bool>("remove");
        // Cancel or delete when progress reaches item 5, or delete as finished is emitted.
        QTest::newRow("cancel on progress") << false << false;
        QTest::newRow("delete on progress") << false << true;
        QTest::newRow("delete on finished") << true << true;
    }

    void stopInsideASignal()
    {
        QFETCH(bool, onFinished);
        QFETCH(bool, remove);
        const QString path = file(QStringLiteral("stop-%1-%2").arg(onFinished).arg(remove));
        auto dev = a4(path);
        // QPointer turns null when the engine is deleted, whoever deletes it.
        QPointer<PrintMsgsExec> e = new PrintMsgsExec;
        QList<PrintMsgsItem> items;
        for (int i = 0; i < 30; ++i)
            items << msg(numberedWords(10));
        e->init(dev.get(), items, true, true, 0, 0);
        int reports = 0;
        // Either deletes the engine from inside its own signal or asks it to cancel.
        auto stop = [&]() {
            if (remove)
                delete e.data();
            else
                e->setCancel();
        };
        if (onFinished)
            connect(e.data(), &PrintExec::finished, stop);
        else
            connect(e.data(), &PrintExec::updateProgress, [&](int cur, int) {
                ++reports;
                // Reports 0 to 5 arrive, six in all, before the stop.
                if (cur == 5)
                    stop();
            });
        e->start();
        // Waits until the deletion on finished has happened, or until the sixth report has
        // arrived.
        QTRY_VERIFY(onFinished ? e.isNull() : reports == 6);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        if (!onFinished)
            QCOMPARE(reports, 6);
        // Deleting a null pointer does nothing, so this removes only an engine that was cancelled
        // rather than deleted.
        delete e.data();
        // Destroying the writer finishes the file, which must hold a page unless the engine was
        // deleted.
        dev.reset();
        QVERIFY(pdf::pages(path) >= 1 || remove);
    }

    void cancelLeavesAValidShorterFile()
    {
        QList<PrintMsgsItem> items;
        for (int i = 0; i < 400; ++i)
            items << msg(numberedWords(20));
        const QString path = file("cancel");
        auto dev = a4(path);
        auto e = std::make_unique<PrintMsgsExec>();
        e->init(dev.get(), items, true, true, 0, 0);
        QSignalSpy fin(e.get(), &PrintExec::finished);
        int painted = 0;
        // With e as the context object, the connection goes away when the engine is destroyed.
        connect(e.get(), &PrintExec::updateProgress, e.get(), [&](int cur, int) {
            painted = cur + 1;
            // Cancel after message 60, the 61st painted.
            if (cur == 60)
                e->setCancel();
        });
        e->start();
        QTRY_COMPARE(painted, 61);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(painted, 61);
        // A cancelled run emits no finished.
        QCOMPARE(fin.count(), 0);
        // The engine is destroyed first, then the writer, which completes the file.
        e.reset(); // the engine before its device
        dev.reset();
        // The file must be readable. Every message starts with w0001, so that word's count below
        // equals the number of messages painted.
        const int n = pdf::pages(path);
        QVERIFY2(n >= 1, "no valid PDF");
        // Exactly the messages painted before the cancel are in it.
        QCOMPARE(pdf::words(pdf::text(path)).count("w0001"), 61);
    }

    void deviceThatCannotOpenFails()
    {
        // The folders in this path do not exist, so the writer cannot create the file.
        auto dev = a4(m_tmp.filePath("missing/folder/x.pdf"));
        PrintCItemExec e;
        e.init(dev.get(), {{PrintCItemItem::Comment, {}, "text"}}, false, false, 0, 0);
        const Run r = paint(e);
        QCOMPARE(r.finished, 1);
        // The failure comes before any item is painted.
        QVERIFY(r.progress.isEmpty());
        QVERIFY(e.hasFailed());
        QVERIFY(e.err().startsWith("Create file failed. "));
        // No file is left behind.
        QVERIFY(!QFile::exists(m_tmp.filePath("missing/folder/x.pdf")));
    }
};

QTEST_MAIN(TestPrintExec)
#include "tst_printexec.moc"
