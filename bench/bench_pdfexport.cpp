// Exports a project of 20,000 segments (4 speakers, times and speaker names on) to PDF through
// the export model, as the export page does, and counts the pages written per second. Then the
// same project is exported as DOCX and LibreOffice converts that file to PDF headless; its pages
// per second, from the start of the DOCX export to the end of the conversion, are the reference.
// When this build has no DOCX writer, the text export turned into DOCX by pandoc stands in
// (said in the output). Prints both figures, the time ratio (target <= 1.0) and the file size
// ratio (target <= 2). Linked with the program's own resources, it paints what the program paints.

#include "bench/common/BenchHome.h"
#include "bench/common/BenchProject.h"
#include "bench/common/RunTool.h"
#include "export/ExportHandlingItemModel.h"
#include "foundation/FoundationSetup.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kSegs = 20000;
constexpr int kSpeakers = 4;

int pdfPages(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file});
    p.waitForFinished(-1);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Runs one export batch; the output folder of the one project, or empty on failure.
QString exportAs(const QString& projectDir, const QString& root, const QString& type, QString* err)
{
    ExportHandlingItemModel m;
    m.setProjectUrls({QUrl::fromLocalFile(projectDir).toString()});
    m.setSaveRootUrl(QUrl::fromLocalFile(root).toString());
    m.setExportType(type);
    m.setWithSpeaker(true);
    m.setWithTime(true);
    QDir().mkpath(root);
    QSignalSpy done(&m, &BatchHandlingItemModel::totalFinishedChanged);
    m.init();
    while (!m.totalFinished())
        done.wait(600000);
    const QVariantMap row = m.data(m.index(0, 0), BatchHandlingItemModel::DataRole).toMap();
    if (row.value(QStringLiteral("status")).toInt() != 1) {
        *err = row.value(QStringLiteral("err")).toString();
        return QString();
    }
    return QUrl(m.exportDirUrl()).toLocalFile() + QStringLiteral("/bench");
}

QString output(const QString& prog, const QStringList& args)
{
    QProcess p;
    p.start(prog, args);
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// How many segments' words pdftotext finds, in order.
int segmentsInText(const QString& file)
{
    const QString text = output(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    int found = 0;
    int from = 0;
    for (int i = 0; i < kSegs; ++i) {
        const int at = text.indexOf(QStringLiteral("segment %1 of the meeting").arg(i), from);
        if (at < 0)
            continue;
        // "and what comes next" is the segment's second line.
        if (text.indexOf(QStringLiteral("and what comes next"), at) >= 0)
            ++found;
        from = at;
    }
    return found;
}

// The most distinct image objects drawn on one page (pdfimages -list, object column).
int mostImagesOnAPage(const QString& file)
{
    QHash<int, QSet<int>> pages;
    const QStringList lines = output(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file}).split('\n');
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList f = lines.at(i).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (f.size() >= 11)
            pages[f.at(0).toInt()].insert(f.at(10).toInt());
    }
    int most = 0;
    for (const QSet<int>& objects : pages)
        most = std::max(most, objects.size());
    return most;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir tmp;
    benchhome::use(tmp.path());
    // Painting a PDF needs fonts, not a screen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    FoundationSetup::useCNumbers();

    QString err;
    const QString url =
        benchproject::make(tmp.filePath(QStringLiteral("projects")), QStringLiteral("bench"), kSegs, kSpeakers, &err);
    if (url.isEmpty()) {
        std::fprintf(stderr, "cannot make the project: %s\n", qPrintable(err));
        return 1;
    }
    const QString project = QUrl(url).toLocalFile();

    QElapsedTimer t;
    t.start();
    const QString pdfDir =
        exportAs(project, tmp.filePath(QStringLiteral("pdf")), QStringLiteral("PDF Files(*.pdf)"), &err);
    const qint64 pdfMs = t.elapsed();
    const int pdfPagesN = pdfDir.isEmpty() ? -1 : pdfPages(pdfDir + QStringLiteral("/bench.pdf"));
    if (pdfPagesN <= 0) {
        std::fprintf(stderr, "PDF export failed: %s\n", qPrintable(err));
        return 1;
    }

    // The reference: a DOCX of the same transcript converted by LibreOffice.
    t.restart();
    QString source = QStringLiteral("DOCX export");
    QString docx;
    const QString docxDir =
        exportAs(project, tmp.filePath(QStringLiteral("docx")), QStringLiteral("Word(*.docx)"), &err);
    if (!docxDir.isEmpty()) {
        docx = docxDir + QStringLiteral("/bench.docx");
    } else {
        source = QStringLiteral("text export through pandoc (no DOCX writer: %1)").arg(err);
        const QString txtDir =
            exportAs(project, tmp.filePath(QStringLiteral("txt")), QStringLiteral("Text Files(*.txt)"), &err);
        docx = tmp.filePath(QStringLiteral("bench.docx"));
        if (txtDir.isEmpty() ||
            !benchtool::run(QStringLiteral("pandoc"), {QStringLiteral("-f"), QStringLiteral("markdown"), QStringLiteral("-o"),
                                            docx, txtDir + QStringLiteral("/bench.txt")})) {
            std::fprintf(stderr, "cannot make the DOCX: %s\n", qPrintable(err));
            return 1;
        }
    }
    const QString outDir = tmp.filePath(QStringLiteral("lo"));
    const QString profile = QUrl::fromLocalFile(tmp.filePath(QStringLiteral("lo-profile"))).toString();
    if (!benchtool::run(QStringLiteral("soffice"),
             {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
              QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), outDir, docx})) {
        std::fprintf(stderr, "LibreOffice failed\n");
        return 1;
    }
    const qint64 loMs = t.elapsed();
    const int loPages = pdfPages(outDir + QStringLiteral("/bench.pdf"));
    if (loPages <= 0) {
        std::fprintf(stderr, "LibreOffice wrote no PDF\n");
        return 1;
    }

    const double pdfRate = pdfPagesN * 1000.0 / std::max<qint64>(pdfMs, 1);
    const double loRate = loPages * 1000.0 / std::max<qint64>(loMs, 1);
    const qint64 pdfBytes = QFileInfo(pdfDir + QStringLiteral("/bench.pdf")).size();
    const qint64 loBytes = QFileInfo(outDir + QStringLiteral("/bench.pdf")).size();
    // Per page, so a different page count does not count as size.
    const double pdfPerPage = double(pdfBytes) / pdfPagesN;
    const double loPerPage = double(loBytes) / loPages;
    std::printf("segments: %d\n", kSegs);
    std::printf("PDF export:            %6d pages in %7.2f s = %8.1f pages/s, %10lld bytes (%.0f per page)\n",
                pdfPagesN, pdfMs / 1000.0, pdfRate, static_cast<long long>(pdfBytes), pdfPerPage);
    std::printf("LibreOffice reference: %6d pages in %7.2f s = %8.1f pages/s, %10lld bytes (%.0f per page) (%s)\n",
                loPages, loMs / 1000.0, loRate, static_cast<long long>(loBytes), loPerPage, qPrintable(source));
    std::printf("time ratio (PDF export / LibreOffice, per page): %.2f (target <= 1.0)\n", loRate / pdfRate);
    std::printf("size ratio (PDF export / LibreOffice, whole file): %.2f (target <= 2)\n",
                double(pdfBytes) / std::max<qint64>(loBytes, 1));
    std::printf("size ratio (PDF export / LibreOffice, per page): %.2f\n", pdfPerPage / loPerPage);
    std::printf("text layer: the words of %d of %d segments\n", segmentsInText(pdfDir + QStringLiteral("/bench.pdf")),
                kSegs);
    std::printf("images: at most %d distinct image objects on a page\n",
                mostImagesOnAPage(pdfDir + QStringLiteral("/bench.pdf")));
    // For looking at the files afterwards.
    const QString keep = qEnvironmentVariable("BENCH_KEEP_DIR");
    if (!keep.isEmpty()) {
        QDir().mkpath(keep);
        QFile::remove(keep + QStringLiteral("/bench.pdf"));
        QFile::remove(keep + QStringLiteral("/libreoffice.pdf"));
        QFile::copy(pdfDir + QStringLiteral("/bench.pdf"), keep + QStringLiteral("/bench.pdf"));
        QFile::copy(outDir + QStringLiteral("/bench.pdf"), keep + QStringLiteral("/libreoffice.pdf"));
    }
    return 0;
}
