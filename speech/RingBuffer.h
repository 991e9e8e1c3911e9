#pragma once

#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <memory>

// Blocking byte queue between one audio producer and one consumer.
// The storage itself is lock-free for a single writer and a single reader;
// the mutexes only guard the waits so that no wake-up is lost.
// Each put/get moves at most one contiguous stretch of the storage, so a call
// may move fewer bytes than asked; callers loop for the rest.
class RingBuffer
{
public:
    RingBuffer();
    ~RingBuffer();
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    // Allocates `size` bytes of usable capacity. A second call returns true and
    // keeps the first capacity. False when the storage cannot be allocated.
    bool init(int size);

    // Returns the bytes written, 0 when full (non-blocking) or len is 0,
    // -1 on misuse or once the ring is closed.
    int put(const void* data, int len, bool blocking);
    // Returns the bytes read, 0 when empty (non-blocking) or len is 0,
    // -1 on misuse, or when blocking and the ring is closed and drained.
    int get(void* data, int len, bool blocking);

    // Closes the ring and releases any blocked put/get.
    void stop();
    // Reopens a closed ring (no-op before init).
    void restart();
    bool isClosed() const;

private:
    // Contiguous free / filled stretch at the current write / read position.
    int writableStretch(int len) const;
    int readableStretch(int len) const;
    quint64 freeBytes() const;
    int commitPut(const void* data, int n);
    int commitGet(void* data, int n);

    std::unique_ptr<char[]> m_storage;
    quint64 m_capacity = 0;
    // Monotonic byte counters; position in storage is counter % capacity.
    std::atomic<quint64> m_writePos{0};
    std::atomic<quint64> m_readPos{0};

    QMutex m_dataMutex;
    QWaitCondition m_dataAvailable;
    QMutex m_spaceMutex;
    QWaitCondition m_spaceAvailable;

    // Blocked callers on each side; a commit only wakes when someone waits, and a waiting
    // writer only once the room it waits for is there.
    std::atomic<int> m_dataWaiters{0};
    std::atomic<int> m_spaceWaiters{0};
    std::atomic<quint64> m_spaceWanted{1};

    bool m_initialised = false;
    std::atomic<int> m_closed{0};
};
