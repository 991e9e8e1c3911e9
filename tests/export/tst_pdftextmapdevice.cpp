/*
 * Checks PdfTextMapDevice, an output device placed between QPdfWriter and a final target. The same
 * bubbles are painted once straight into a buffer and once through the device, and the two results
 * are compared with the pdf helper tools. Results are only checked after close(), since the tests
 * expect nothing at the target before then. The cases cover link addresses that imitate the file's
 * own structure, files whose cross-reference table does not match their objects and must pass
 * through byte for byte, a target that refuses writes, and CJK text whose characters must read
 * back unchanged in each font.
 */
#include "PdfTools.h"

#include "export/PdfTextMapDevice.h"
#include "export/PrintMsgsExec.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <memory>

namespace {

// Both paints in a comparison use this setup, so the plain file and the device's file differ only
// by what the device does: 120 dpi, A4 and 20-point margins.
void setUp(QPdfWriter& w)
{
    w.setResolution(120);
    w.setPageSize(QPageSize(QPageSize::A4));
    w.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Point);
}

// Bubbles of numbered words ("s07w3"), one of them with a link to `href` (HTML-escaped).
QList<PrintMsgsItem> bubbles(int n, int linkAt, const QString& href)
{
    QList<PrintMsgsItem> items;
    for (int i = 0; i < n; ++i) {
        PrintMsgsItem m;
        // Seconds wrap at 60 and are padded to two digits, so i = 7 and i = 67 both give
        // 00:00:07,000.
        m.time = QStringLiteral("00:00:%1,000").arg(i % 60, 2, 10, QLatin1Char('0'));
        m.color = QStringLiteral("#0000FD");
        m.name = QStringLiteral("Speaker 2");
        QStringList words;
        for (int k = 0; k < 12; ++k)
            words << QStringLiteral("s%1w%2").arg(i, 2, 10, QLatin1Char('0')).arg(k);
        m.html = QLatin1Char(' ') + words.join(QLatin1Char(' '));
        // A negative linkAt never equals i, so no bubble gets a link.
        if (i == linkAt)
            m.html += QStringLiteral(" <a href=\"%1\">linked</a> after").arg(href);
        items << m;
    }
    return items;
}

// Qt's writer painting the bubbles into `out`.
bool paint(QIODevice* out, const QList<PrintMsgsItem>& items)
{
    QPdfWriter w(out);
    setUp(w);
    PrintMsgsExec e;
    QSignalSpy fin(&e, &PrintExec::finished);
    e.init(&w, items, true, true, 0, 0);
    e.start();
    // True only when finished arrives within 60 seconds and the engine reports no failure; a
    // timeout counts as a failure.
    return fin.wait(60000) && !e.hasFailed();
}

bool save(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Fails on an open error and also on a short write.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestPdfTextMapDevice : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_tmp;

    QString file(const QString& name) const { return m_tmp.filePath(name + QStringLiteral(".pdf")); }

    // Qt's own bytes for the bubbles, and the same through the device.
    static bool both(const QList<PrintMsgsItem>& items, QByteArray* plain, QByteArray* mended, QString* err)
    {
        // plain receives Qt's bytes directly, and mended receives what the device passes on.
        QBuffer raw(plain);
        raw.open(QIODevice::WriteOnly);
        QBuffer out(mended);
        out.open(QIODevice::WriteOnly);
        PdfTextMapDevice dev(&out);
        // If the direct paint fails, && skips the paint through the device, but the device is
        // still closed below and its error text is still taken.
        const bool ok = paint(&raw, items) && paint(&dev, items);
        dev.close();
        *err = dev.errorText();
        // Both paints must succeed, and the device must not have failed while closing.
        return ok && !dev.hasFailed();
    }

private slots:
    void initTestCase() { QVERIFY(m_tmp.isValid()); }

    // Addresses shaped like the file's own structure, on a later page: the file stays sound, reads
    // as Qt's own does, and is still packed (the rewrite was not given up).
    void hostileLinkAddresses_data()
    {
        QTest::addColumn<QString>("href");  // as written in the markup
        QTest::addColumn<QByteArray>("raw"); // what reaches the file
        // Each row gives the href as markup and the bytes it must become. &#10; is a newline and
        // &lt; and &gt; are angle brackets, so the address carries lines that look like a
        // cross-reference table, a stream header or the end of a file.
        QTest::newRow("table start") << "http://a/&#10;xref&#10;0 b" << QByteArray("http://a/\nxref\n0 b");
        QTest::newRow("character map header")
            << "x&#10;&lt;&lt; /Length 5 &gt;&gt;&#10;stream&#10;/CIDInit /ProcSet findresource begin&#10;y"
            << QByteArray("x\n<< /Length 5 >>\nstream\n/CIDInit /ProcSet findresource begin\ny");
        QTest::newRow("page content header")
            << "x&#10;&lt;&lt;&#10;/Length 3 0 R&#10;/Filter /FlateDecode&#10;&gt;&gt;&#10;stream&#10;y"
            << QByteArray("x\n<<\n/Length 3 0 R\n/Filter /FlateDecode\n>>\nstream\ny");
        QTest::newRow("object ends and file end")
            << "x&#10;endstream&#10;endobj&#10;9 0 obj&#10;12&#10;endobj&#10;trailer&#10;startxref&#10;7&#10;%%EOF&#10;"
            << QByteArray("x\nendstream\nendobj\n9 0 obj\n12\nendobj\ntrailer\nstartxref\n7\n%%EOF\n");
    }

    void hostileLinkAddresses()
    {
        QFETCH(QString, href);
        QFETCH(QByteArray, raw);
        QByteArray plain;
        QByteArray mended;
        QString err;
        // 40 bubbles with the link on bubble 30, far enough down that the link lands after the
        // first page.
        QVERIFY2(both(bubbles(40, 30, href), &plain, &mended, &err), qPrintable(err));
        // The address must appear verbatim right after "/URI (", newlines and all.
        QVERIFY2(mended.contains("/URI (" + raw), "the address did not reach the file as it is");
        const QString path = file(QStringLiteral("link-") + QTest::currentDataTag());
        const QString qtPath = file(QStringLiteral("qt-") + QTest::currentDataTag());
        QVERIFY(save(path, mended) && save(qtPath, plain));
        const QString check = pdf::check(path);
        QVERIFY2(check.isEmpty(), qPrintable(check));
        QVERIFY(pdf::xrefPointsAtObjects(path));
        // At least two pages are needed for the link to sit on a later one.
        QVERIFY(pdf::pages(path) >= 2);
        QVERIFY(pdf::text(path, 1).indexOf(QLatin1String("linked")) < 0); // the link is on a later page
        const QStringList words = pdf::words(pdf::text(path));
        // All 40 × 12 = 480 numbered words must survive, including s30w0 to s30w11 in the linked
        // bubble.
        for (int i = 0; i < 40; ++i)
            for (int k = 0; k < 12; ++k)
                QVERIFY2(words.contains(QStringLiteral("s%1w%2").arg(i, 2, 10, QLatin1Char('0')).arg(k)),
                         qPrintable(QStringLiteral("segment %1 word %2").arg(i).arg(k)));
        QVERIFY(words.contains(QStringLiteral("after")));
        // Text extraction must give exactly what it gives for the file Qt wrote without the
        // device.
        QCOMPARE(pdf::rawText(path), pdf::rawText(qtPath));
        // Packed means under nine tenths of Qt's size, e.g. fewer than 90000 bytes for a
        // 100000-byte plain file; if the rewrite had been given up, the sizes would be equal and
        // this would fail.
        QVERIFY2(mended.size() < plain.size() * 9 / 10, qPrintable(QStringLiteral("%1 of %2").arg(mended.size()).arg(plain.size())));
    }

    // A file whose table does not agree with its objects is not rewritten: the bytes Qt wrote go on.
    void unsureStructureIsPassedOnUnchanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("cut before its table") << "cut";
        QTest::newRow("entry pointing into an object") << "entry";
        QTest::newRow("bytes after the end") << "after";
        QTest::newRow("end cut off") << "end";
        QTest::newRow("two tables") << "twice";
    }

    void unsureStructureIsPassedOnUnchanged()
    {
        QFETCH(QString, change);
        QByteArray plain;
        QByteArray mended;
        QString err;
        // 12 bubbles and no link. The intact output must differ from Qt's, so an unchanged result
        // after an alteration below shows that the device declined to rewrite.
        QVERIFY(both(bubbles(12, -1, QString()), &plain, &mended, &err));
        QVERIFY(mended != plain); // intact, the file is rewritten
        QByteArray in = plain;
        // Index just past the newline before the last "xref" keyword, where the final table
        // begins.
        const int xref = in.lastIndexOf("\nxref\n") + 1;
        if (change == "cut") {
            // Keeps everything before the table, and drops the table and all that follows it.
            in.truncate(xref);
        } else if (change == "entry") {
            // The first in-use entry after the table start; its 10-digit offset ends right before
            // " 00000 n".
            const int entry = in.indexOf(" 00000 n", xref) - 10;
            // The offset plus one, padded back to 10 digits, e.g. 0000000015 becomes 0000000016.
            // The entry then points one byte inside its object, and the file length stays the
            // same.
            const QByteArray moved = QByteArray::number(in.mid(entry, 10).toLongLong() + 1).rightJustified(10, '0');
            in.replace(entry, 10, moved);
        } else if (change == "after") {
            in += "1 0 obj\n<< >>\nendobj\n";
        } else if (change == "end") {
            // Drops the last 8 bytes of the file.
            in.chop(8);
        } else if (change == "twice") {
            // A second table with a single free entry, inserted in front of the real one.
            in.insert(xref, "xref\n0 1\n0000000000 65535 f \n");
        }
        QByteArray out;
        QBuffer target(&out);
        target.open(QIODevice::WriteOnly);
        PdfTextMapDevice dev(&target);
        // Fed in 1000-byte pieces, as a writer streams it. Each write must report its full length
        // even though the device has not decided yet what to pass on.
        for (int at = 0; at < in.size(); at += 1000)
            QCOMPARE(dev.write(in.mid(at, 1000)), qint64(in.mid(at, 1000).size()));
        dev.close();
        QVERIFY(!dev.hasFailed());
        // The length is compared first, then the content; the output must equal the altered input
        // exactly.
        QCOMPARE(out.size(), in.size());
        QVERIFY(out == in);
    }

    // A target that cannot take the file makes close() fail with the system's reason.
    void targetFailureIsReported()
    {
        QFile full(QStringLiteral("/dev/full"));
        // Unbuffered, so each write goes straight to the device and its error is seen at once.
        if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            QSKIP("no /dev/full");
        PdfTextMapDevice dev(&full);
        // Painting into the device succeeds even though the target cannot take a single byte.
        QVERIFY(paint(&dev, bubbles(3, -1, QString())));
        QVERIFY(!dev.hasFailed()); // nothing has gone to the target yet
        dev.close();
        QVERIFY(dev.hasFailed());
        // The system's message for a full device, passed on unchanged.
        QCOMPARE(dev.errorText(), QStringLiteral("No space left on device"));
    }

    // Each font's text reads back as written: ideographs that share a glyph with a radical in that
    // font, and radicals that have a glyph of their own there.
    void cjkTextReadsBackAsWritten_data()
    {
        QTest::addColumn<QStringList>("families");
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        // Wraps the text in a span that selects the given font family.
        auto in = [](const char* family, const char* text) {
            return QStringLiteral("<span style=\"font-family:'%1'\">%2</span>")
                .arg(QLatin1String(family), QString::fromUtf8(text));
        };
        QTest::newRow("simplified") << QStringList{"Noto Sans CJK SC"} << in("Noto Sans CJK SC", "用户 客户 账户 户口 一 长")
                                    << QString::fromUtf8("用户 客户 账户 户口 一 长");
        QTest::newRow("traditional") << QStringList{"Noto Sans CJK TC"} << in("Noto Sans CJK TC", "戶 用戶 帳戶 戶口")
                                     << QString::fromUtf8("戶 用戶 帳戶 戶口");
        QTest::newRow("hong kong") << QStringList{"Noto Sans CJK HK"} << in("Noto Sans CJK HK", "戶 客戶")
                                   << QString::fromUtf8("戶 客戶");
        QTest::newRow("korean") << QStringList{"Noto Sans CJK KR"} << in("Noto Sans CJK KR", "戶 一")
                                << QString::fromUtf8("戶 一");
        QTest::newRow("japanese") << QStringList{"Noto Sans CJK JP"} << in("Noto Sans CJK JP", "戸 一")
                                  << QString::fromUtf8("戸 一");
        QTest::newRow("serif simplified") << QStringList{"Noto Serif CJK SC"} << in("Noto Serif CJK SC", "用户 户口")
                                          << QString::fromUtf8("用户 户口");
        // Two families in one document, so the file carries two fonts, and text in each must read
        // back.
        QTest::newRow("two fonts in one file")
            << QStringList{"Noto Sans CJK SC", "Noto Sans CJK TC"}
            << in("Noto Sans CJK SC", "客户 ") + in("Noto Sans CJK TC", "客戶") << QString::fromUtf8("客户 客戶");
        // Radicals with their own glyph in these fonts (sharing one with an ideograph elsewhere).
        QTest::newRow("radicals of their own, simplified")
            << QStringList{"Noto Sans CJK SC"} << in("Noto Sans CJK SC", "⺎ ⼹ ⾓ ⻄") << QString::fromUtf8("⺎ ⼹ ⾓ ⻄");
        QTest::newRow("radicals of their own, traditional")
            << QStringList{"Noto Sans CJK TC"} << in("Noto Sans CJK TC", "⺛ ⽈ ⽻") << QString::fromUtf8("⺛ ⽈ ⽻");
    }

    void cjkTextReadsBackAsWritten()
    {
        QFETCH(QStringList, families);
        QFETCH(QString, html);
        QFETCH(QString, text);
        const QStringList installed = QFontDatabase().families();
        // Any missing family skips the whole row, so no fallback font is tested in its place.
        for (const QString& f : families)
            if (!installed.contains(f))
                QSKIP(qPrintable(f + QStringLiteral(" is not installed")));
        // Counts across rows so that each row writes its own file: cjk1, cjk2 and so on.
        static int run = 0;
        const QString path = file(QStringLiteral("cjk%1").arg(++run));
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            PdfTextMapDevice dev(&out);
            {
                // Inner scope: the painter ends first, then the writer is destroyed and finishes
                // the PDF, all before the device is closed.
                QPdfWriter w(&dev);
                setUp(w);
                QPainter p(&w);
                QTextDocument doc;
                doc.setHtml(html);
                doc.drawContents(&p);
            }
            dev.close();
            QVERIFY2(!dev.hasFailed(), qPrintable(dev.errorText()));
        }
        const QString check = pdf::check(path);
        QVERIFY2(check.isEmpty(), qPrintable(check));
        // pdftotext may join ideographs that stand a space apart.
        QCOMPARE(pdf::rawText(path).remove(QRegularExpression(QStringLiteral("\\s"))), QString(text).remove(QLatin1Char(' ')));
    }
};

QTEST_MAIN(TestPdfTextMapDevice)
#include "tst_pdftextmapdevice.moc"
