/*
 * Runs a writer's whole export on one worker thread. start() spawns the worker, which reads the
 * model's options, loads the project, calls write() and emits finished() whatever the result. The
 * helpers wrap ExportFile calls, set the row's error text on failure, and record committed paths
 * in written so discardOutputs can remove them.
 */
#include "export/ExportOnThread.h"

#include "export/ExportFile.h"
#include "export/ExportHandlingItemModel.h"
#include "export/TodoInThread.h"
#include "export/exportutil.h"

ExportOnThread::ExportOnThread(QDir out, QString project, ExportHandlingItemModel* model)
    : IExportHandling(model)
    , outDir(std::move(out))
    , projectDir(std::move(project))
{}

ExportOnThread::~ExportOnThread()
{
    // The worker's lambda uses this, so the object must not go before the worker ends.
    wait();
}

void ExportOnThread::start()
{
    m_thread = newTodoInThread(
        [this]() {
            const bool ok = readAndWrite();
            // Emitted from the worker thread on success, failure and cancel alike.
            emit finished();
            return ok;
        },
        this);
    m_thread->start(QThread::InheritPriority);
}

bool ExportOnThread::readAndWrite()
{
    const ExportHandlingItemModel* m = model();
    Input in;
    in.withTime = m->withTime();
    in.withSpeaker = m->withSpeaker();
    in.withItems = m->withHLCMMT();
    QString loadErr;
    // A failed load skips write(), so no output exists yet.
    if (!exportutil::loadProject(projectDir, in.withItems, &in.segs, &in.items, &loadErr)) {
        setErr(loadErr);
        return false;
    }
    const bool ok = write(in);
    // A cut-short export is no output: the batch removes its folder, and a failed row keeps nothing.
    if (!ok || isCanceled())
        discardOutputs();
    return ok;
}

void ExportOnThread::wait()
{
    // Does nothing before start().
    if (m_thread)
        m_thread->wait();
}

QString ExportOnThread::transcriptName(const QString& ext) const
{
    return QFileInfo(outDir.absolutePath()).fileName() + ext;
}

bool ExportOnThread::openOut(ExportFile& file)
{
    if (file.open())
        return true;
    setErr(QStringLiteral("Create file failed. ") + file.errorText());
    return false;
}

bool ExportOnThread::writeOut(ExportFile& file, const QByteArray& bytes)
{
    if (file.write(bytes))
        return true;
    setErr(exportutil::writeFailed(file));
    return false;
}

bool ExportOnThread::commitOut(ExportFile& file)
{
    if (!file.commit()) {
        setErr(exportutil::writeFailed(file));
        return false;
    }
    // Only committed files are recorded; opened but uncommitted ones are never in written.
    written.append(file.path());
    return true;
}

bool ExportOnThread::copyPictures()
{
    QString copyErr;
    if (exportutil::copyPictures(projectDir, outDir, &written, &copyErr))
        return true;
    setErr(copyErr);
    return false;
}
