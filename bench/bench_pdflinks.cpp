// Paints 12,000 bubbles of a transcript (times and speaker names on) to a PDF file through Qt's
// writer and the text-layer device, as the PDF export does, once without a link and once for each
// link address shaped like the file's own structure, placed on the second page. The device must
// not spend more on a file because of what a string in it holds: prints each time (the fastest
// of three), the file's size, whether qpdf --check passes it and the time ratio against the file
// without a link (target <= 1.2 for each). The painters
// are driven directly, so the addresses reach the file as written, whatever the rich-text filter
// makes of them. Linked with the program's own resources, it paints what the program paints.

#include "bench/common/BenchHome.h"
#include "bench/common/RunTool.h"
#include "export/PdfTextMapDevice.h"
#include "export/PrintMsgsExec.h"
#include "foundation/FoundationSetup.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVector>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kSegs = 12000;

QList<PrintMsgsItem> bubbles(const QString& href)
{
    QList<PrintMsgsItem> items;
    for (int i = 0; i < kSegs; ++i) {
        PrintMsgsItem m;
        m.time = QStringLiteral("00:%1:%2,500").arg(i / 60 % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
        m.color = QStringLiteral("#0000FD");
        m.name = QStringLiteral("Speaker %1").arg(i % 4 + 1);
        m.html = QStringLiteral(" segment %1 of the meeting, where the speaker says a few things and what comes next").arg(i);
        if (i == 20 && !href.isEmpty())
            m.html += QStringLiteral(" <a href=\"%1\">linked</a>").arg(href);
        items << m;
    }
    return items;
}

// Milliseconds to paint and write the file, -1 on failure; `closeMs`: of that, the device's close().
qint64 paint(const QString& path, const QList<PrintMsgsItem>& items, qint64* closeMs)
{
    QElapsedTimer t;
    t.start();
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return -1;
    PdfTextMapDevice dev(&out);
    {
        QPdfWriter w(&dev);
        w.setResolution(120);
        w.setPageSize(QPageSize(QPageSize::A4));
        w.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Point);
        PrintMsgsExec e;
        QSignalSpy fin(&e, &PrintExec::finished);
        e.init(&w, items, true, true, 0, 0);
        e.start();
        if (!fin.wait(600000) || e.hasFailed())
            return -1;
    }
    const qint64 painted = t.elapsed();
    dev.close();
    *closeMs = t.elapsed() - painted;
    if (dev.hasFailed() || !out.flush())
        return -1;
    return t.elapsed();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir tmp;
    benchhome::use(tmp.path());
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    FoundationSetup::useCNumbers();

    const QList<QPair<const char*, QString>> cases{
        {"no link", QString()},
        {"table start", QStringLiteral("http://a/&#10;xref&#10;0 b")},
        {"character map header",
         QStringLiteral("x&#10;&lt;&lt; /Length 5 &gt;&gt;&#10;stream&#10;/CIDInit /ProcSet findresource begin&#10;y")},
        {"page content header",
         QStringLiteral("x&#10;&lt;&lt;&#10;/Length 3 0 R&#10;/Filter /FlateDecode&#10;&gt;&gt;&#10;stream&#10;y")},
    };
    std::printf("segments: %d\n", kSegs);
    // The machine is shared: each case runs three times, interleaved, and its fastest run counts.
    QVector<qint64> best(cases.size(), -1);
    QVector<qint64> bestClose(cases.size(), -1);
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < cases.size(); ++i) {
            qint64 closeMs = 0;
            const qint64 ms =
                paint(tmp.filePath(QStringLiteral("%1.pdf").arg(i)), bubbles(cases.at(i).second), &closeMs);
            if (ms < 0) {
                std::fprintf(stderr, "%s: the export failed\n", cases.at(i).first);
                return 1;
            }
            best[i] = best[i] < 0 ? ms : std::min(best[i], ms);
            bestClose[i] = bestClose[i] < 0 ? closeMs : std::min(bestClose[i], closeMs);
        }
    int status = 0;
    for (int i = 0; i < cases.size(); ++i) {
        const QString path = tmp.filePath(QStringLiteral("%1.pdf").arg(i));
        const bool ok = benchtool::run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
        status |= ok ? 0 : 1;
        std::printf("%-22s %7.2f s (device's close %.2f s), %10lld bytes, qpdf --check %s, "
                    "ratio to no link %.2f (target <= 1.2)\n",
                    cases.at(i).first, best[i] / 1000.0, bestClose[i] / 1000.0,
                    static_cast<long long>(QFile(path).size()),
                    ok ? "passes" : "FAILS", double(best[i]) / double(std::max<qint64>(best[0], 1)));
    }
    return status;
}
