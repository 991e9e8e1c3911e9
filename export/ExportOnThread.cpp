#include "export/ExportOnThread.h"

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
    wait();
}

void ExportOnThread::start()
{
    m_thread = newTodoInThread(
        [this]() {
            const bool ok = readAndWrite();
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
    if (!exportutil::loadProject(projectDir, in.withItems, &in.segs, &in.items, &loadErr)) {
        setErr(loadErr);
        return false;
    }
    return write(in);
}

void ExportOnThread::wait()
{
    if (m_thread)
        m_thread->wait();
}

bool ExportOnThread::createOutFile(QFile& file, const QString& name)
{
    file.setFileName(outDir.absoluteFilePath(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return true;
    setErr(QStringLiteral("Create file failed. ") + file.errorString());
    return false;
}
