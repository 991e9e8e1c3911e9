#include "export/PrintExec.h"

#include "export/PrintPageCore.h"

#include <QCoreApplication>

PrintExec::PrintExec(QObject* parent)
    : QObject(parent)
{}

PrintExec::~PrintExec() = default;

QPagedPaintDevice* PrintExec::printerDevice() const
{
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
    while (printNext())
        QCoreApplication::processEvents();
}

void PrintExec::setCancel()
{
    m_canceled = true;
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
    if (!m_failed && m_index < m_total) {
        if (printItem(m_index)) {
            emit updateProgress(m_index, m_total);
            ++m_index;
            return true;
        }
        m_failed = true;
        m_err = QStringLiteral("The page limit is reached.");
    }
    core().end();
    m_done = true;
    emit finished();
    return false;
}
