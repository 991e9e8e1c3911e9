/*
 * Prepares a list of Initable objects one after another on a worker thread, and emits initFinished
 * once, with the first failure or with success.
 */
#include "projects/InitablesThread.h"

#include "projects/Initable.h"

#include "foundation/cryptothread.h"

#include <QMutexLocker>

InitablesThread::InitablesThread(QObject* parent)
    : QThread(parent)
{
    // started and finished come from the run's own thread; bindings must see the change on ours.
    connect(this, &QThread::started, this, &InitablesThread::runningChanged, Qt::QueuedConnection);
    connect(this, &QThread::finished, this, &InitablesThread::runningChanged, Qt::QueuedConnection);
}

InitablesThread::~InitablesThread()
{
    // Interruption is checked only between objects, so wait lasts until the current init returns.
    requestInterruption();
    wait();
}

QVariantList InitablesThread::inits() const
{
    QMutexLocker lock(&m_mutex);
    return m_inits;
}

void InitablesThread::setInits(const QVariantList& inits)
{
    {
        // The list is compared and replaced under the mutex, and the signal goes out after the
        // lock is released.
        QMutexLocker lock(&m_mutex);
        if (m_inits == inits)
            return;
        m_inits = inits;
    }
    emit initsChanged();
}

void InitablesThread::run()
{
    runInits();
    cryptothread::release();
}

void InitablesThread::runInits()
{
    // The copy is taken once, so a setInits during a run does not affect it. An interrupted run
    // emits no initFinished.
    const QVariantList list = inits();
    QString err;
    for (const QVariant& element : list) {
        if (isInterruptionRequested())
            return;
        QObject* object = element.value<QObject*>();
        Initable* initable = object ? qobject_cast<Initable*>(object) : nullptr;
        if (!initable) {
            emit initFinished(false, QStringLiteral("invalid Initable."));
            return;
        }
        if (!initable->init(err)) {
            emit initFinished(false, err);
            return;
        }
    }
    emit initFinished(true, QString());
}
