// Exports a project of 20,000 segments (4 speakers, times and speaker names on) to PDF through
// the export model, as the export page does, and counts the pages written per second. Then the
// same project is exported as DOCX and LibreOffice converts that file to PDF headless; its pages
// per second, from the start of the DOCX export to the end of the conversion, are the reference.
// When this build has no DOCX writer, the text export turned into DOCX by pandoc stands in
// (said in the output). Prints both figures and the ratio (target >= 1).

#include "bench/common/BenchHome.h"
#include "bench/common/BenchProject.h"
#include "export/ExportHandlingItemModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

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

bool run(const QString& prog, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(prog, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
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
            !run(QStringLiteral("pandoc"), {QStringLiteral("-f"), QStringLiteral("markdown"), QStringLiteral("-o"),
                                            docx, txtDir + QStringLiteral("/bench.txt")})) {
            std::fprintf(stderr, "cannot make the DOCX: %s\n", qPrintable(err));
            return 1;
        }
    }
    const QString outDir = tmp.filePath(QStringLiteral("lo"));
    const QString profile = QUrl::fromLocalFile(tmp.filePath(QStringLiteral("lo-profile"))).toString();
    if (!run(QStringLiteral("soffice"),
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
    std::printf("segments: %d\n", kSegs);
    std::printf("PDF export:            %6d pages in %7.2f s = %8.1f pages/s\n", pdfPagesN, pdfMs / 1000.0, pdfRate);
    std::printf("LibreOffice reference: %6d pages in %7.2f s = %8.1f pages/s (%s)\n", loPages, loMs / 1000.0, loRate,
                qPrintable(source));
    std::printf("ratio (PDF export / LibreOffice): %.2f (target >= 1)\n", pdfRate / loRate);
    return 0;
}
