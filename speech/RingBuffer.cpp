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
    m_writePos.store(w + quint64(n), std::memory_order_release);
    m_dataMutex.lock();
    m_dataAvailable.wakeOne();
    m_dataMutex.unlock();
    return n;
}

int RingBuffer::commitGet(void* data, int n)
{
    const quint64 r = m_readPos.load(std::memory_order_relaxed);
    std::memcpy(data, m_storage.get() + (r % m_capacity), size_t(n));
    m_readPos.store(r + quint64(n), std::memory_order_release);
    m_spaceMutex.lock();
    m_spaceAvailable.wakeOne();
    m_spaceMutex.unlock();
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

    m_spaceMutex.lock();
    // Loop so a spurious wake-up is not taken for "closed".
    while (!m_closed.load() && writableStretch(len) == 0)
        m_spaceAvailable.wait(&m_spaceMutex);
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
    while (!m_closed.load() && readableStretch(len) == 0)
        m_dataAvailable.wait(&m_dataMutex);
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
