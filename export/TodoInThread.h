#pragma once

#include "foundation/cryptothread.h"

#include <QByteArray>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <utility>

// A thread over one callable returning bool. After the call it invokes the named slot of the
// receiver, queued, with the result, when both were given.
template <typename F>
class TodoInThread : public QThread
{
public:
    explicit TodoInThread(F fn, QObject* parent = nullptr, QObject* receiver = nullptr, const char* slot = nullptr)
        : QThread(parent)
        , m_fn(std::move(fn))
        , m_receiver(receiver)
        , m_slot(slot)
    {}
    ~TodoInThread() override { wait(); }

protected:
    void run() override
    {
        const bool ok = m_fn();
        cryptothread::release();
        if (m_receiver && !m_slot.isEmpty())
            QMetaObject::invokeMethod(m_receiver.data(), m_slot.constData(), Qt::QueuedConnection, Q_ARG(bool, ok));
    }

private:
    F m_fn;
    QPointer<QObject> m_receiver;
    QByteArray m_slot;
};

// Makes a TodoInThread with the callable's type deduced.
template <typename F>
TodoInThread<F>* newTodoInThread(F fn, QObject* parent = nullptr, QObject* receiver = nullptr,
                                 const char* slot = nullptr)
{
    return new TodoInThread<F>(std::move(fn), parent, receiver, slot);
}
