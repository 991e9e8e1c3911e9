/*
 * Tests a byte ring buffer shared by one writer and one reader. A table of single calls fixes the
 * return values of put and get on rings that are uninitialised, closed, full, empty or about to
 * wrap. Further cases show blocking calls being woken by the opposite call or by stop. A repeated
 * race checks that stop never loses bytes already put, and a long randomized transfer checks that
 * every byte arrives once and in order. fill and drain repeat non-blocking calls, and awaitOrAbort
 * turns a waiter that never returns into a fatal error instead of a hung run.
 */
#include "speech/RingBuffer.h"

#include <QtTest>

#include <chrono>
#include <future>
#include <random>
#include <thread>

namespace {

// Fails the whole run instead of hanging when a waiter is never released.
template <typename T>
T awaitOrAbort(std::future<T>& f, const char* what, int seconds = 10)
{
    // On timeout the process ends with qFatal, because the future's destructor would otherwise
    // block on the stuck task and the run would hang.
    if (f.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready)
        qFatal("watchdog: %s did not return", what);
    // Reached only once the task has finished, so get() returns at once, or rethrows what the task
    // threw.
    return f.get();
}

// A single non-blocking put may take only part of the data, so this repeats until all of it is in.
// Example: into a fresh 100-byte ring, fill(ring, 1000) returns 100.
int fill(RingBuffer& ring, int bytes)
{
    QByteArray src(bytes, 'x');
    int done = 0;
    while (done < bytes) {
        const int n = ring.put(src.constData() + done, bytes - done, false);
        // 0 means the ring is full and -1 means it refused the call; with no reader running,
        // trying again would loop forever.
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

// Mirror of fill for get. It stops on 0 (empty) or -1 (refused), so its result is the number of
// bytes actually taken.
int drain(RingBuffer& ring, int bytes)
{
    QByteArray dst(bytes, 0);
    int done = 0;
    while (done < bytes) {
        const int n = ring.get(dst.data() + done, bytes - done, false);
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

} // namespace

class TestRingBuffer : public QObject
{
    Q_OBJECT

private slots:
    void singleThread_data();
    void singleThread();
    void initRules();
    void wrapAroundKeepsOrder();
    void blockedGetReleasedByPut();
    void blockedPutReleasedByGet();
    void blockedPutReleasedByStop();
    void stopGetRace_data();
    void stopGetRace();
    void transfer_data();
    void transfer();
};

// Each row sets up a ring state and makes exactly one call. expected -1 marks a refused call, and
// 0 marks a call that was accepted but moved nothing.
void TestRingBuffer::singleThread_data()
{
    QTest::addColumn<int>("initSize"); // 0: never initialised
    QTest::addColumn<int>("prefill");  // bytes put before the call
    QTest::addColumn<int>("predrain"); // bytes taken before the call
    QTest::addColumn<bool>("closed");  // stop() before the call
    QTest::addColumn<bool>("isPut");
    QTest::addColumn<int>("len");
    QTest::addColumn<bool>("blocking");
    QTest::addColumn<int>("expected");

    QTest::newRow("put before init") << 0 << 0 << 0 << false << true << 10 << false << -1;
    QTest::newRow("blocking put before init") << 0 << 0 << 0 << false << true << 10 << true << -1;
    QTest::newRow("get before init") << 0 << 0 << 0 << false << false << 10 << false << -1;
    QTest::newRow("blocking get before init") << 0 << 0 << 0 << false << false << 10 << true << -1;
    // A negative length is refused with -1 even when the call is blocking and data is waiting.
    QTest::newRow("put negative length") << 64000 << 0 << 0 << false << true << -1 << false << -1;
    QTest::newRow("get negative length") << 64000 << 100 << 0 << false << false << -1 << true << -1;
    QTest::newRow("put zero bytes, open") << 64000 << 0 << 0 << false << true << 0 << true << 0;
    // A zero-byte put returns 0 on an open ring but -1 on a closed one, so closing is checked
    // before the length.
    QTest::newRow("put zero bytes, closed") << 64000 << 0 << 0 << true << true << 0 << false << -1;
    QTest::newRow("blocking get of zero bytes, empty") << 64000 << 0 << 0 << false << false << 0 << true << 0;
    QTest::newRow("put on closed ring with room") << 64000 << 0 << 0 << true << true << 10 << false << -1;
    QTest::newRow("blocking put on closed full ring") << 64000 << 64000 << 0 << true << true << 10 << true << -1;
    // A put larger than the capacity is cut to the free room rather than refused.
    QTest::newRow("put more than the capacity") << 64000 << 0 << 0 << false << true << 100000 << false << 64000;
    QTest::newRow("put on full ring, non-blocking") << 64000 << 64000 << 0 << false << true << 1 << false << 0;
    QTest::newRow("get on empty ring, non-blocking") << 64000 << 0 << 0 << false << false << 10 << false << 0;
    QTest::newRow("get fewer bytes than held") << 64000 << 500 << 0 << false << false << 200 << false << 200;
    // A closed ring still hands out what it holds, blocking or not; the 100 bytes come back even
    // though 1000 were asked for.
    QTest::newRow("blocking get, closed with data") << 64000 << 100 << 0 << true << false << 1000 << true << 100;
    QTest::newRow("get, closed with data") << 64000 << 100 << 0 << true << false << 1000 << false << 100;
    // Closed and empty: a blocking get reports the end with -1, while a non-blocking one returns
    // 0.
    QTest::newRow("blocking get, closed and empty") << 64000 << 0 << 0 << true << false << 10 << true << -1;
    QTest::newRow("get, closed and empty") << 64000 << 0 << 0 << true << false << 10 << false << 0;
    // After 63000 bytes in and out, the write position sits 1000 bytes before the end of the
    // 64000-byte storage, so a put of 3000 stops there and returns 1000.
    QTest::newRow("put wraps at the physical end") << 64000 << 63000 << 63000 << false << true << 3000 << false << 1000;
}

void TestRingBuffer::singleThread()
{
    QFETCH(int, initSize);
    QFETCH(int, prefill);
    QFETCH(int, predrain);
    QFETCH(bool, closed);
    QFETCH(bool, isPut);
    QFETCH(int, len);
    QFETCH(bool, blocking);
    QFETCH(int, expected);

    // When initSize is 0 the ring is never initialised; prefill and predrain are 0 in those rows,
    // so fill and drain make no calls and the ring reaches the tested call untouched.
    RingBuffer ring;
    if (initSize > 0)
        QVERIFY(ring.init(initSize));
    QCOMPARE(fill(ring, prefill), prefill);
    QCOMPARE(drain(ring, predrain), predrain);
    if (closed)
        ring.stop();
    QCOMPARE(ring.isClosed(), closed);

    // At least one byte, so the pointer is valid even when len is 0 or negative.
    QByteArray buf(qMax(len, 1), 'y');
    const int n = isPut ? ring.put(buf.constData(), len, blocking) : ring.get(buf.data(), len, blocking);
    QCOMPARE(n, expected);
}

// init rejects a zero or negative size. A second init succeeds but keeps the first capacity.
// restart reopens a closed ring with its data, but does not make an uninitialised ring usable.
void TestRingBuffer::initRules()
{
    RingBuffer bad;
    QVERIFY(!bad.init(0));
    QVERIFY(!bad.init(-5));
    char c = 0;
    QCOMPARE(bad.put(&c, 1, false), -1);

    RingBuffer ring;
    QVERIFY(ring.init(100));
    QVERIFY(ring.init(1000)); // keeps the first capacity
    // Only 100 bytes fit, which shows the second init did not grow the storage.
    QCOMPARE(fill(ring, 1000), 100);

    // restart reopens a closed ring, with its data intact.
    ring.stop();
    QCOMPARE(ring.put(&c, 1, false), -1);
    ring.restart();
    QVERIFY(!ring.isClosed());
    QCOMPARE(drain(ring, 1000), 100);
    QCOMPARE(ring.put(&c, 1, false), 1);

    RingBuffer never;
    // restart without a prior init still leaves every get refused with -1.
    never.restart();
    QCOMPARE(never.get(&c, 1, false), -1);
}

// The bytes follow the pattern i * 7 + 3, so a chunk written to the wrong place shows in the final
// compare. Both positions start 1000 bytes before the physical end, so each first call stops at
// 1000.
void TestRingBuffer::wrapAroundKeepsOrder()
{
    RingBuffer ring;
    QVERIFY(ring.init(64000));
    QCOMPARE(fill(ring, 63000), 63000);
    QCOMPARE(drain(ring, 63000), 63000);

    QByteArray src(3000, 0);
    for (int i = 0; i < src.size(); ++i)
        src[i] = char(i * 7 + 3);
    QCOMPARE(ring.put(src.constData(), 3000, false), 1000);
    // The next call writes from the start of the storage.
    QCOMPARE(ring.put(src.constData() + 1000, 2000, false), 2000);

    QByteArray dst(3000, 0);
    QCOMPARE(ring.get(dst.data(), 3000, false), 1000);
    QCOMPARE(ring.get(dst.data() + 1000, 2000, false), 2000);
    QCOMPARE(dst, src);
    // Empty but still open, so the result is 0 and not -1.
    QCOMPARE(ring.get(dst.data(), 1, false), 0);
}

// The get starts on an empty ring and must be asleep after 50 ms. A put of 300 wakes it, and it
// returns those 300 bytes instead of waiting for all 5000.
void TestRingBuffer::blockedGetReleasedByPut()
{
    RingBuffer ring;
    QVERIFY(ring.init(64000));
    QByteArray dst(5000, 0);
    auto got = std::async(std::launch::async, [&] { return ring.get(dst.data(), dst.size(), true); });
    QVERIFY(got.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout);
    const QByteArray src(300, 'a');
    QCOMPARE(ring.put(src.constData(), src.size(), false), 300);
    // A blocking get returns as soon as any data is there, giving a partial count.
    QCOMPARE(awaitOrAbort(got, "blocking get"), 300);
    QCOMPARE(dst.left(300), src);
}

// Quarter of 1000 is 250: after 100 bytes are taken the writer still sleeps; after 150 more, 250
// are free and it wakes.
void TestRingBuffer::blockedPutReleasedByGet()
{
    RingBuffer ring;
    QVERIFY(ring.init(1000));
    QCOMPARE(fill(ring, 1000), 1000);
    const QByteArray src(400, 'b');
    auto put = std::async(std::launch::async, [&] { return ring.put(src.constData(), src.size(), true); });
    QVERIFY(put.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout);
    // A full ring's writer sleeps until a quarter of the room is free, not at each read.
    QCOMPARE(drain(ring, 100), 100);
    QVERIFY(put.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout);
    QCOMPARE(drain(ring, 150), 150);
    // It writes only the 250 bytes that fit out of its 400 and returns that partial count.
    QCOMPARE(awaitOrAbort(put, "blocking put"), 250);
}

// stop wakes a writer blocked on a full ring with -1 and does not throw away the stored bytes.
void TestRingBuffer::blockedPutReleasedByStop()
{
    RingBuffer ring;
    QVERIFY(ring.init(1000));
    QCOMPARE(fill(ring, 1000), 1000);
    const QByteArray src(10, 'c');
    auto put = std::async(std::launch::async, [&] { return ring.put(src.constData(), src.size(), true); });
    QVERIFY(put.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout);
    ring.stop();
    QCOMPARE(awaitOrAbort(put, "blocking put"), -1);
    // What was committed before the close still comes out.
    QCOMPARE(drain(ring, 2000), 1000);
}

// Row 0 stops an empty ring; row 10 puts 10 bytes right before the stop, so the consumer may be
// asleep, mid-get or not yet started.
void TestRingBuffer::stopGetRace_data()
{
    QTest::addColumn<int>("bytes");
    QTest::newRow("stop on an empty ring") << 0;
    QTest::newRow("put just before stop") << 10;
}

// Repeated 10000 times on a fresh ring to expose rare interleavings. The consumer must see exactly
// the bytes put before stop, and then -1; a lost wake-up shows as the 5-second watchdog firing.
void TestRingBuffer::stopGetRace()
{
    QFETCH(int, bytes);
    // Never empty, so constData points at real bytes even in the zero-byte row.
    const QByteArray src(qMax(bytes, 1), 'd');
    for (int i = 0; i < 10000; ++i) {
        RingBuffer ring;
        QVERIFY(ring.init(64));
        auto consumer = std::async(std::launch::async, [&] {
            char buf[64];
            int total = 0;
            for (;;) {
                const int n = ring.get(buf, sizeof buf, true);
                // -1 comes only once the ring is closed and empty, so total already counts every
                // byte taken before it.
                if (n < 0)
                    return total;
                total += n;
            }
        });
        if (bytes > 0)
            QCOMPARE(ring.put(src.constData(), bytes, false), bytes);
        ring.stop();
        const int got = awaitOrAbort(consumer, "get racing stop", 5);
        // QFAIL with the iteration number, so a rare failure says which round it was.
        if (got != bytes)
            QFAIL(qPrintable(QString("iteration %1: got %2 of %3 bytes").arg(i).arg(got).arg(bytes)));
    }
}

void TestRingBuffer::transfer_data()
{
    QTest::addColumn<int>("capacity");
    QTest::newRow("64,000-byte ring") << 64000;
    QTest::newRow("odd 4,099-byte ring") << 4099;
}

// 10 MiB pass through with random chunk sizes of 1 to 9000 bytes on both sides. Chunks larger than
// the 4099-byte ring force partial puts and gets and many wraps, and the odd capacity keeps the
// wrap points from lining up with round sizes. Fixed seeds make each run repeat the same sizes.
void TestRingBuffer::transfer()
{
    QFETCH(int, capacity);
    constexpr int total = 10 * 1024 * 1024;
    RingBuffer ring;
    QVERIFY(ring.init(capacity));

    // Content derived from the position, so any lost, doubled or reordered
    // byte shows.
    auto byteAt = [](quint64 i) { return char((i * 2654435761u) >> 13); };

    auto producer = std::async(std::launch::async, [&] {
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> size(1, 9000);
        QByteArray chunk(9000, 0);
        quint64 pos = 0;
        while (pos < total) {
            // The last chunk is clamped to what remains, so pos ends exactly at total.
            const int want = int(qMin<quint64>(size(rng), total - pos));
            for (int i = 0; i < want; ++i)
                chunk[i] = byteAt(pos + i);
            int done = 0;
            while (done < want) {
                const int n = ring.put(chunk.constData() + done, want - done, true);
                // A put returns 0 or less only on a closed or refused ring; false then fails the
                // QVERIFY below.
                if (n <= 0)
                    return false;
                done += n;
            }
            pos += want;
        }
        // Closing after the last byte is the consumer's end signal: its blocking get returns the
        // rest and then -1.
        ring.stop();
        return true;
    });

    auto consumer = std::async(std::launch::async, [&] {
        std::mt19937 rng(2);
        std::uniform_int_distribution<int> size(1, 9000);
        QByteArray buf(9000, 0);
        quint64 pos = 0;
        quint64 checksum = 0;
        for (;;) {
            // The requested size never exceeds 9000, the size of buf.
            const int n = ring.get(buf.data(), size(rng), true);
            if (n < 0)
                break;
            for (int i = 0; i < n; ++i, ++pos) {
                // -1 can never equal total, so the first wrong byte fails the comparison below.
                if (buf[i] != byteAt(pos))
                    return qint64(-1);
                checksum = checksum * 31 + quint8(buf[i]);
            }
        }
        Q_UNUSED(checksum);
        return qint64(pos);
    });

    QVERIFY(awaitOrAbort(producer, "producer", 60));
    // The consumer must report exactly total bytes, so no byte was lost or doubled.
    QCOMPARE(awaitOrAbort(consumer, "consumer", 60), qint64(total));
}

QTEST_GUILESS_MAIN(TestRingBuffer)
#include "tst_ringbuffer.moc"
