// Exports a project of 20,000 segments (4 speakers, times and speaker names on) to TXT and to
// HTML through the export model, as the export page does. Times are the best of three; prints
// segments per second and the peak memory of each type.
//
// Usage: bench_exporttext [segments]

#include "bench/common/BenchExport.h"
#include "bench/common/BenchHome.h"
#include "bench/common/BenchProject.h"
#include "bench/common/PeakMemory.h"
#include "foundation/FoundationSetup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kRounds = 3;
constexpr int kSpeakers = 4;

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "bench_exporttext: %s\n", qPrintable(what));
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    // A count of 0, a negative one or text that atoi reads as 0 still gives at least 1 segment;
    // with no argument the project has 20000.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    QTemporaryDir tmp;
    if (!tmp.isValid())
        fail(QStringLiteral("no temporary folder"));
    benchhome::use(tmp.path());
    QCoreApplication app(argc, argv);
    FoundationSetup::useCNumbers();

    QString err;
    const QString url =
        benchproject::make(tmp.filePath(QStringLiteral("projects")), QStringLiteral("Bench"), count, kSpeakers, &err);
    if (url.isEmpty())
        fail(err);

    std::printf("segments: %d\n", count);
    const QStringList types = {QStringLiteral("Text Files(*.txt)"), QStringLiteral("HTML Files(*.html)")};
    for (const QString& type : types) {
        const QString ext = ExportHandlingItemModel::extension(ExportHandlingItemModel::typeOf(type));
        // The peak is reset for each export type, so each type's reported peak is its own; baseKb
        // is the memory in use right after the reset.
        peakmem::resetPeak();
        const long baseKb = peakmem::currentKb();
        qint64 best = -1, bytes = 0;
        for (int round = 0; round < kRounds; ++round) {
            QString file;
            // Each round writes into its own folder, named after the extension and the round
            // number, so no round overwrites another's file.
            const qint64 ns =
                benchexport::run(QUrl(url).toLocalFile(), QStringLiteral("Bench"),
                                 tmp.filePath(QStringLiteral("%1-%2").arg(ext).arg(round)), type, &file, &err);
            if (ns < 0)
                fail(err);
            // The file size comes from the last round; every round exports the same project.
            bytes = QFileInfo(file).size();
            // best starts at -1 to mean no round measured yet; after that it keeps the smallest
            // time.
            best = best < 0 ? ns : std::min(best, ns);
        }
        const long peakKb = peakmem::peakKb();
        // best is in nanoseconds: 20000 segments in 500000000 ns print as 500.0 ms and 40000
        // segments/s.
        std::printf("%-4s export: %8.1f ms, %9.0f segments/s, %6.1f MB file, peak %.1f MB (%.1f MB above the start)\n",
                    qPrintable(ext.toUpper()), best / 1e6, count / (best / 1e9), bytes / 1048576.0, peakmem::mb(peakKb),
                    peakmem::mb(peakKb - baseKb));
    }
    return 0;
}
