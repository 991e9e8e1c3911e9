#include "PdfTools.h"

#include "export/PrintCItemExec.h"
#include "export/PrintMsgsExec.h"

#include <QDir>
#include <QImage>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

std::unique_ptr<QPdfWriter> a4(const QString& path)
{
    auto w = std::make_unique<QPdfWriter>(path);
    w->setResolution(120);
    w->setPageSize(QPageSize(QPageSize::A4));
    w->setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Point);
    return w;
}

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

struct Run
{
    int finished = 0;
    QList<int> progress;
};

// Starts the engine and lets the event loop paint until it finishes.
Run paint(PrintExec& e)
{
    Run r;
    QSignalSpy fin(&e, &PrintExec::finished);
    QObject::connect(&e, &PrintExec::updateProgress, [&](int cur, int) { r.progress << cur; });
    e.start();
    fin.wait(60000);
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

    QString file(const QString& name) const { return m_tmp.filePath(name + QStringLiteral(".pdf")); }

    // Paints the entries to a PDF and returns its path.
    QString citems(const QString& name, const QList<PrintCItemItem>& items)
    {
        const QString path = file(name);
        auto dev = a4(path);
        PrintCItemExec e;
        e.init(dev.get(), items, false, false, 0, 0);
        const Run r = paint(e);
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
        const QString path = file(QStringLiteral("empty%1").arg(highlights));
        auto dev = a4(path);
        std::unique_ptr<PrintExec> e;
        if (highlights) {
            auto c = std::make_unique<PrintCItemExec>();
            c->init(dev.get(), {}, true, true, 0, 0);
            e = std::move(c);
        } else {
            auto m = std::make_unique<PrintMsgsExec>();
            m->init(dev.get(), {}, true, true, 0, 0);
            e = std::move(m);
        }
        const Run r = paint(*e);
        QCOMPARE(r.finished, 1);
        QVERIFY(r.progress.isEmpty());
        QCOMPARE(pdf::pages(path), 1);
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
        QCOMPARE(r.progress, expected);

        const int n = pdf::pages(path);
        QVERIFY2(n >= 3, qPrintable(QString::number(n)));
        for (int p = 1; p <= n; ++p) {
            const QStringList lines = pdf::text(path, p).split('\n', Qt::SkipEmptyParts);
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
        const QString path = citems(QStringLiteral("bold%1").arg(type),
                                    {{type, {}, text}, {PrintCItemItem::Comment, {}, QStringLiteral("NEXTMARK")}});
        QVERIFY(!path.isEmpty());
        const QString fonts = pdf::run("pdffonts", {path});
        QCOMPARE(fonts.contains("Bold"), bold);

        const QStringList words = pdf::words(pdf::text(path));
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
                QVERIFY2(w.yMax <= next + 0.5, qPrintable(w.text));
                QVERIFY2(w.xMax < 575.3, qPrintable(w.text));
            }
        }
    }

    void replyShowsTimeEvenWithoutText()
    {
        const QString path =
            citems("reply", {{PrintCItemItem::Comment, {}, "a comment"},
                             {PrintCItemItem::Reply, "2026/01/02 03:04:05", ""},
                             {PrintCItemItem::Reply, "", ""},
                             {PrintCItemItem::Reply, "2026/01/02 03:04:06", "my <b>reply</b> & more"}});
        QVERIFY(!path.isEmpty());
        const QString text = pdf::text(path);
        QVERIFY(text.contains("2026/01/02 03:04:05"));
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
        const QString text = numberedWords(4000);
        QString path;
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
        const QString word = QString(400, QLatin1Char('x'));
        const QString path = msgs("longword", {msg(QLatin1Char(' ') + word)}, false);
        QVERIFY(!path.isEmpty());
        QString joined;
        for (const pdf::Word& w : pdf::boxes(path)) {
            if (!w.text.startsWith('x'))
                continue;
            joined += w.text;
            QVERIFY2(w.xMax < 0.8 * 595.3 + 40, qPrintable(QString::number(w.xMax)));
        }
        QCOMPARE(joined, word);
    }

    void pictureIsEmbedded()
    {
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
        pdf::run("pdftoppm", {"-png", "-r", "100", "-f", "1", "-l", "1", path, shots + "/painter-bubbles"}, &ok);
        QVERIFY(ok);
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
        connect(e.get(), &PrintExec::updateProgress, e.get(), [&](int cur, int) {
            painted = cur + 1;
            if (cur == 60)
                e->setCancel();
        });
        e->start();
        QTRY_COMPARE(painted, 61);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(painted, 61);
        QCOMPARE(fin.count(), 0);
        e.reset(); // the engine before its device
        dev.reset();
        const int n = pdf::pages(path);
        QVERIFY2(n >= 1, "no valid PDF");
        // Exactly the messages painted before the cancel are in it.
        QCOMPARE(pdf::words(pdf::text(path)).count("w0001"), 61);
    }

    void deviceThatCannotOpenFails()
    {
        auto dev = a4(m_tmp.filePath("missing/folder/x.pdf"));
        PrintCItemExec e;
        e.init(dev.get(), {{PrintCItemItem::Comment, {}, "text"}}, false, false, 0, 0);
        const Run r = paint(e);
        QCOMPARE(r.finished, 1);
        QVERIFY(r.progress.isEmpty());
        QVERIFY(e.hasFailed());
        QVERIFY(e.err().startsWith("Create file failed. "));
        QVERIFY(!QFile::exists(m_tmp.filePath("missing/folder/x.pdf")));
    }
};

QTEST_MAIN(TestPrintExec)
#include "tst_printexec.moc"
