#include "export/ExportOnThread.h"

#include "export/TodoInThread.h"

ExportOnThread::ExportOnThread(QDir out, QString project, ExportHandlingItemModel* model)
    : IExportHandling(model)
    , outDir(std::move(out))
    , projectDir(std::move(project))
{
}

ExportOnThread::~ExportOnThread()
{
    wait();
}

void ExportOnThread::start()
{
    m_thread = newTodoInThread(
        [this]() {
            const bool ok = write();
            emit finished();
            return ok;
        },
        this);
    m_thread->start(QThread::InheritPriority);
}

void ExportOnThread::wait()
{
    if (m_thread)
        m_thread->wait();
}
