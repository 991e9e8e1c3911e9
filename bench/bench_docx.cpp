// Exports a project of 20,000 segments (8 speakers, times and names on) to DOCX through the
// export model, and compares it with pandoc turning the text export of the same project into a
// DOCX document in the same run. Prints segments per second for both and the ratio of the times.

#include "bench/common/BenchExport.h"
#include "bench/common/BenchHome.h"
#include "bench/common/BenchProject.h"
#include "foundation/FoundationSetup.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kSegs = 20000;
constexpr int kSpeakers = 8;

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "bench_docx: %s\n", qPrintable(what));
    std::exit(1);
}

// Runs one export; returns its wall time in nanoseconds and the transcript's path.
qint64 runExport(const QString& project, const QString& root, const QString& type, QString* transcript)
{
    QString err;
    const qint64 ns = benchexport::run(project, QStringLiteral("Bench"), root, type, transcript, &err);
    if (ns < 0)
        fail(err);
    return ns;
}

double perSecond(qint64 ns)
{
    return kSegs / (double(ns) / 1e9);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir tmp;
    if (!tmp.isValid())
        fail(QStringLiteral("no temporary folder"));
    benchhome::use(tmp.path());
    QCoreApplication app(argc, argv);
    FoundationSetup::useCNumbers();
    QString err;
    const QString url =
        benchproject::make(tmp.filePath(QStringLiteral("projects")), QStringLiteral("Bench"), kSegs, kSpeakers, &err);
    if (url.isEmpty())
        fail(err);
    const QString project = QUrl(url).toLocalFile();

    QString txt;
    runExport(project, tmp.filePath(QStringLiteral("txt")), QStringLiteral("Text Files(*.txt)"), &txt);
    QString docx;
    qint64 best = 0;
    for (int round = 0; round < 3; ++round) {
        const qint64 ns = runExport(project, tmp.filePath(QStringLiteral("docx%1").arg(round)),
                                    QStringLiteral("Word Files(*.docx)"), &docx);
        best = round == 0 ? ns : std::min(best, ns);
    }
    std::printf("DOCX export: %d segments in %.3f s, %.0f segments/s\n", kSegs, best / 1e9, perSecond(best));

    const QString pandoc = QStandardPaths::findExecutable(QStringLiteral("pandoc"));
    if (pandoc.isEmpty()) {
        std::printf("pandoc: not installed, no comparison\n");
        return 0;
    }
    QElapsedTimer t;
    t.start();
    const int rc = QProcess::execute(pandoc, {QStringLiteral("-f"), QStringLiteral("markdown"), txt,
                                              QStringLiteral("-o"), tmp.filePath(QStringLiteral("pandoc.docx"))});
    const qint64 pandocNs = t.nsecsElapsed();
    if (rc != 0)
        fail(QStringLiteral("pandoc failed"));
    std::printf("pandoc from the text export: %.3f s, %.0f segments/s\n", pandocNs / 1e9, perSecond(pandocNs));
    std::printf("ratio (DOCX export time / pandoc time): %.3f\n", double(best) / double(pandocNs));
    return 0;
}
