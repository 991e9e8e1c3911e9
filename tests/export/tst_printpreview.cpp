/*
 * Checks that the message preview and the item preview each ask for painting on a printer they
 * configure, and that a matching exec can draw into it. For each preview the test connects
 * previewPaintRequest, checks the page layout, builds and runs the exec, and closes the preview.
 * It then runs the modal exec() with a 20-second timer as a backstop.
 */
#include "export/PrintCItemExec.h"
#include "export/PrintCItemPreview.h"
#include "export/PrintMsgsExec.h"
#include "export/PrintMsgsPreview.h"

#include <QApplication>
#include <QPrinter>
#include <QtTest>

class TestPrintPreview : public QObject
{
    Q_OBJECT
private slots:
    // The preview hands out an A4 portrait printer with 20-point margins, the painters draw
    // on it, and close() ends the modal window.
    void paintsThroughThePreview()
    {
        PrintMsgsItem m;
        m.time = "00:00:01,000";
        m.html = " hello";
        PrintMsgsPreview msgs({m}, QSize(800, 600));
        PrintCItemPreview cits({{PrintCItemItem::Highlight, {}, "highlighted"}}, QSize(800, 600));
        // One loop body serves both previews; the casts give the initializer list a single element
        // type.
        for (PrintPreview* preview : {static_cast<PrintPreview*>(&msgs), static_cast<PrintPreview*>(&cits)}) {
            int requests = 0;
            int painted = 0;
            // The preview is the connection's context, so the lambda is dropped along with the
            // preview; requests counts every paint request.
            connect(preview, &PrintPreview::previewPaintRequest, preview, [&](PrintPreview* p, QPrinter* printer) {
                ++requests;
                QCOMPARE(p, preview);
                const QPageLayout l = printer->pageLayout();
                QCOMPARE(l.pageSize().id(), QPageSize::A4);
                QCOMPARE(l.orientation(), QPageLayout::Portrait);
                QCOMPARE(l.margins(QPageLayout::Point), QMarginsF(20, 20, 20, 20));
                std::unique_ptr<PrintExec> e;
                // The pointer passed back picks the exec: messages are built with both flags true,
                // items with both false, and each uses zero for the last two arguments.
                if (p == &msgs) {
                    auto x = std::make_unique<PrintMsgsExec>();
                    x->init(printer, msgs.items, true, true, 0, 0);
                    e = std::move(x);
                } else {
                    auto x = std::make_unique<PrintCItemExec>();
                    x->init(printer, cits.items, false, false, 0, 0);
                    e = std::move(x);
                }
                // Any updateProgress signal counts as proof that the exec drew at least once.
                connect(e.get(), &PrintExec::updateProgress, [&](int, int) { ++painted; });
                e->exec();
                p->close();
            });
            QTimer guard;
            guard.setSingleShot(true);
            // If the slot never closes the preview, the timer ends exec() after 20 seconds so the
            // isActive check fails instead of hanging.
            connect(&guard, &QTimer::timeout, preview, &PrintPreview::close);
            guard.start(20000);
            preview->exec();
            QVERIFY(guard.isActive()); // closed by close(), not by the guard
            QVERIFY(requests >= 1);
            QVERIFY(painted >= 1);
        }
    }
};

QTEST_MAIN(TestPrintPreview)
#include "tst_printpreview.moc"
