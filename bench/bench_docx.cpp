// Exports a project of 20,000 segments (8 speakers, times and names on) to DOCX through the
// export model, and compares it with pandoc turning the text export of the same project into a
// DOCX document in the same run. Prints segments per second for both and the ratio of the times.

#include "bench/common/BenchExport.h"
#include "projects/ProjectMainController.h"
#include "projects/ProjectsMgr.h"
#include "projects/VoskProDb.h"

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

QString makeProject(const QString& root)
{
    ProjectsMgr* mgr = ProjectsMgr::instance();
    const QString url = mgr->createProject(QStringLiteral("Bench"), QUrl::fromLocalFile(root).toString(),
                                           QStringLiteral("en-s"), 0.5, true);
    if (url.isEmpty() || !mgr->enterProject(url))
        fail(QStringLiteral("cannot create the project"));
    ProjectMainController* cp = mgr->cp();
    QString err;
    if (!cp->init(err))
        fail(err);
    const QString dir = cp->projectDir().absolutePath();
    QSharedPointer<VoskProDb> db = cp->database();
    QList<qint64> speakers;
    for (int s = 0; s < kSpeakers; ++s) {
        VoskSpk v(128, 0.0f);
        v[s] = 10.0f;
        speakers << db->findOrNewSpeaker(v, 1000, 0).id;
    }
    for (int i = 0; i < kSegs; ++i) {
        VoskProSeg seg;
        seg.device = 2;
        seg.start = float(i) * 2.0f;
        seg.end = seg.start + 1.8f;
        seg.fstart = qint64(i) * 64000;
        seg.fend = seg.fstart + 57600;
        seg.spk_id = speakers.at(i % kSpeakers);
        seg.html = QStringLiteral(" the quick brown fox<br/> jumps over the lazy dog %1").arg(i);
        if (!db->insertSeg(seg, QStringLiteral("[]"), 0))
            fail(db->lastErr);
    }
    mgr->existProject();
    return dir;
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
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid())
        fail(QStringLiteral("no temporary folder"));
    const QString project = makeProject(tmp.filePath(QStringLiteral("projects")));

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
