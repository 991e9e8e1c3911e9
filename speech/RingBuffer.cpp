#include "speech/RingBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

RingBuffer::RingBuffer() = default;

RingBuffer::~RingBuffer() = default;

bool RingBuffer::init(int size)
{
    if (m_initialised)
        return true;
    if (size <= 0)
        return false;
    m_closed.store(0);
    m_storage.reset(new (std::nothrow) char[size_t(size)]);
    if (!m_storage)
        return false;
    m_capacity = quint64(size);
    m_writePos.store(0);
    m_readPos.store(0);
    m_initialised = true;
    return true;
}

int RingBuffer::writableStretch(int len) const
{
    const quint64 w = m_writePos.load(std::memory_order_relaxed);
    const quint64 r = m_readPos.load(std::memory_order_acquire);
    const quint64 room = m_capacity - (w - r);
    const quint64 toEnd = m_capacity - (w % m_capacity);
    return int(std::min<quint64>({quint64(len), room, toEnd}));
}

quint64 RingBuffer::freeBytes() const
{
    return m_capacity - (m_writePos.load(std::memory_order_seq_cst) - m_readPos.load(std::memory_order_seq_cst));
}

int RingBuffer::readableStretch(int len) const
{
    const quint64 r = m_readPos.load(std::memory_order_relaxed);
    const quint64 w = m_writePos.load(std::memory_order_acquire);
    const quint64 filled = w - r;
    const quint64 toEnd = m_capacity - (r % m_capacity);
    return int(std::min<quint64>({quint64(len), filled, toEnd}));
}

int RingBuffer::commitPut(const void* data, int n)
{
    const quint64 w = m_writePos.load(std::memory_order_relaxed);
    std::memcpy(m_storage.get() + (w % m_capacity), data, size_t(n));
    // Sequentially consistent with the waiter count: either the waiting reader sees the new
    // data, or this side sees the reader and wakes it.
    m_writePos.store(w + quint64(n), std::memory_order_seq_cst);
    if (m_dataWaiters.load(std::memory_order_seq_cst) > 0) {
        m_dataMutex.lock();
        m_dataAvailable.wakeOne();
        m_dataMutex.unlock();
    }
    return n;
}

int RingBuffer::commitGet(void* data, int n)
{
    const quint64 r = m_readPos.load(std::memory_order_relaxed);
    std::memcpy(data, m_storage.get() + (r % m_capacity), size_t(n));
    m_readPos.store(r + quint64(n), std::memory_order_seq_cst);
    if (m_spaceWaiters.load(std::memory_order_seq_cst) > 0 && freeBytes() >= m_spaceWanted.load()) {
        m_spaceMutex.lock();
        m_spaceAvailable.wakeOne();
        m_spaceMutex.unlock();
    }
    return n;
}

int RingBuffer::put(const void* data, int len, bool blocking)
{
    if (!m_initialised || len < 0 || m_closed.load())
        return -1;
    if (len == 0)
        return 0;
    if (!data)
        return -1;

    int n = writableStretch(len);
    if (n > 0)
        return commitPut(data, n);
    if (!blocking)
        return 0;

    // A full ring waits for a quarter of its room (or all it asked for) rather than for the
    // next read, so a fast producer is woken once per several reads, not after each one.
    const quint64 wanted = std::min<quint64>(quint64(len), std::max<quint64>(1, m_capacity / 4));
    m_spaceMutex.lock();
    m_spaceWanted.store(wanted);
    m_spaceWaiters.fetch_add(1, std::memory_order_seq_cst);
    // Loop so a spurious wake-up is not taken for "closed".
    while (!m_closed.load() && freeBytes() < wanted)
        m_spaceAvailable.wait(&m_spaceMutex);
    m_spaceWaiters.fetch_sub(1, std::memory_order_seq_cst);
    m_spaceMutex.unlock();

    if (m_closed.load())
        return -1;
    n = writableStretch(len);
    if (n <= 0)
        return -1;
    return commitPut(data, n);
}

int RingBuffer::get(void* data, int len, bool blocking)
{
    if (!m_initialised || len < 0)
        return -1;
    // Nothing to wait for; a blocking call must not park on an empty request.
    if (len == 0)
        return 0;
    if (!data)
        return -1;

    // The closed flag is not tested first: a closed ring still gives up its data.
    int n = readableStretch(len);
    if (n > 0)
        return commitGet(data, n);
    if (!blocking)
        return 0;

    m_dataMutex.lock();
    m_dataWaiters.fetch_add(1, std::memory_order_seq_cst);
    while (!m_closed.load() && readableStretch(len) == 0)
        m_dataAvailable.wait(&m_dataMutex);
    m_dataWaiters.fetch_sub(1, std::memory_order_seq_cst);
    m_dataMutex.unlock();

    // Data committed just before the close is still delivered.
    n = readableStretch(len);
    if (n <= 0)
        return -1;
    return commitGet(data, n);
}

void RingBuffer::stop()
{
    m_closed.exchange(1);
    if (!m_initialised)
        return;
    m_spaceMutex.lock();
    m_spaceAvailable.wakeAll();
    m_spaceMutex.unlock();
    m_dataMutex.lock();
    m_dataAvailable.wakeAll();
    m_dataMutex.unlock();
}

void RingBuffer::restart()
{
    if (m_initialised)
        m_closed.store(0);
}

bool RingBuffer::isClosed() const
{
    return m_closed.load() != 0;
}
