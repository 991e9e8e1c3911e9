/*
 * Drives a page painter through its items. beginPages opens the document and fixes the item count.
 * start() then paints one item per queued call, while exec() loops in place and runs events
 * between items. printNext paints one item and reports progress. After the last item, or on a
 * failure, it closes the document and emits finished() once.
 */
#include "export/PrintExec.h"

#include "export/PrintPageCore.h"

#include <QCoreApplication>
#include <QPointer>

PrintExec::PrintExec(QObject* parent)
    : QObject(parent)
{}

PrintExec::~PrintExec() = default;

QPagedPaintDevice* PrintExec::printerDevice() const
{
    // core() is not const, so it is reached through a const_cast.
    return const_cast<PrintExec*>(this)->core().device;
}

void PrintExec::reset()
{
    m_failed = false;
    m_done = false;
    m_err.clear();
    m_canceled = false;
}

void PrintExec::beginPages()
{
    // Even on failure the run continues into printNext, which paints nothing and emits finished()
    // with this error.
    if (!core().begin()) {
        m_failed = true;
        m_err = QStringLiteral("Create file failed. The document cannot be written.");
    }
    m_index = 0;
    m_total = itemCount();
}

void PrintExec::start()
{
    beginPages();
    QMetaObject::invokeMethod(this, "printNextContinue", Qt::QueuedConnection);
}

void PrintExec::exec()
{
    beginPages();
    QPointer<PrintExec> self(this);
    while (printNext()) {
        QCoreApplication::processEvents();
        // Pending events may delete this engine; the guard stops before it is touched again.
        if (!self)
            return;
    }
}

void PrintExec::setCancel()
{
    m_canceled = true;
    // Closes the painter at once, so the file keeps the pages painted so far.
    core().end();
}

void PrintExec::printNextContinue()
{
    if (printNext())
        QMetaObject::invokeMethod(this, "printNextContinue", Qt::QueuedConnection);
}

bool PrintExec::printNext()
{
    if (m_canceled || m_done)
        return false;
    // A receiver of the signals may cancel the export and delete this engine; after each
    // emit nothing of it is touched unless it is still there.
    QPointer<PrintExec> self(this);
    if (!m_failed && m_index < m_total) {
        if (printItem(m_index)) {
            const int painted = m_index++;
            emit updateProgress(painted, m_total);
            return self && !m_canceled;
        }
        m_failed = true;
        m_err = QStringLiteral("The page limit is reached.");
    }
    core().end();
    m_done = true;
    emit finished();
    return false;
}
