#include "speech/MALoopbackDevice.h"

#include "speech/DevsLooper.h"
#include "speech/RingBuffer.h"
#include "speech/SdlAudio.h"

#include <QByteArray>

#include <chrono>

namespace {
// Live transcription feeds one ring from two devices in turn. Whole blocks go
// in one at a time, so the ring keeps a single producer and a block that was
// captured just before a switch is not interleaved with the next source's.
std::mutex& blockMutex()
{
    static std::mutex m;
    return m;
}
} // namespace

MALoopbackDevice::MALoopbackDevice(QObject* parent)
    : QObject(parent)
{}

MALoopbackDevice::~MALoopbackDevice()
{
    stopPuller();
    m_audio.reset();
}

void MALoopbackDevice::setHasErr(bool v)
{
    if (m_hasErr == v)
        return;
    m_hasErr = v;
    Q_EMIT hasErrChanged();
}

void MALoopbackDevice::setLastErr(const QString& v)
{
    if (m_lastErr == v)
        return;
    m_lastErr = v;
    Q_EMIT lastErrChanged();
}

bool MALoopbackDevice::fail(const QString& err)
{
    setHasErr(true);
    setLastErr(err);
    return false;
}

QString MALoopbackDevice::speakerAccessMessage()
{
    return tr("To get data from the speaker, please refer to <a href=\"%1\">Here</a> to enable the settings on Mac.")
        .arg(QStringLiteral(SONAVERT_WEBSITE "/tutorial/allow-speaker-access-on-mac.html"));
}

bool MALoopbackDevice::isSilent(const qint16* samples, int count)
{
    for (int i = 0; i < count; ++i) {
        if (samples[i] != 0)
            return false;
    }
    return true;
}

bool MALoopbackDevice::hasVirtualLoopBackDev()
{
    if (!SdlAudio::initAudio())
        return false;
    DevsLooper looper;
    return looper.listed() && looper.virtualLoopBackDev().has_value();
}

bool MALoopbackDevice::init(bool loopback, QSharedPointer<RingBuffer> ring, int sampleRate)
{
    if (m_audio)
        return false;
    setHasErr(false);
    setLastErr(QString());
    m_loopback = loopback;
    m_ring = ring;

    const QString initFailed = loopback ? QStringLiteral("Failed to initialize loopback device.")
                                        : QStringLiteral("Failed to initialize capture device.");
    if (!SdlAudio::initAudio())
        return fail(initFailed);

    QString name; // empty: the default input
    if (loopback) {
        DevsLooper looper;
        if (!looper.listed())
            return fail(QStringLiteral("ma_context_get_devices failed."));
        const auto dev = looper.virtualLoopBackDev();
        if (!dev)
            return fail(speakerAccessMessage());
        name = *dev;
    }

    // One period is one second of audio.
    auto audio = std::make_unique<SdlAudio>();
    if (!audio->openCapture(name, sampleRate, 1, sampleRate))
        return fail(initFailed);
    m_audio = std::move(audio);
    return true;
}

bool MALoopbackDevice::start()
{
    if (!m_audio || !m_audio->isOpen())
        return false;
    if (!m_ring) {
        fail(m_loopback ? QStringLiteral("Failed to start loopback device.")
                        : QStringLiteral("Failed to start capture device."));
        return false;
    }
    if (!m_started) {
        m_quit = false;
        m_paused = false;
        try {
            m_puller = std::thread(&MALoopbackDevice::pullLoop, this);
        } catch (const std::system_error&) {
            fail(m_loopback ? QStringLiteral("Failed to start loopback device.")
                            : QStringLiteral("Failed to start capture device."));
            return false;
        }
        m_started = true;
    }
    m_audio->setPaused(false);
    return true;
}

void MALoopbackDevice::stop()
{
    stopPuller();
    if (m_audio)
        m_audio->close();
}

void MALoopbackDevice::setPause(bool pause)
{
    if (!m_audio || !m_audio->isOpen() || !m_started)
        return;
    if (pause) {
        // The GUI thread must not wait for room in the ring: a block that is
        // being put finishes on the capture thread.
        m_paused = true;
        m_audio->setPaused(true);
        m_audio->clearQueue();
    } else if (m_paused) {
        // A period that was being recorded as the pause came is stale now.
        m_audio->clearQueue();
        m_paused = false;
        m_audio->setPaused(false);
    }
}

void MALoopbackDevice::stopPuller()
{
    if (!m_puller.joinable())
        return;
    {
        std::lock_guard<std::mutex> lk(m_wakeMutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_puller.join();
    m_started = false;
}

void MALoopbackDevice::pullLoop()
{
    const int block = m_audio->periodBytes();
    QByteArray buf(block, Qt::Uninitialized);
    // SDL's queue gives no notice of new data: look a few times per period.
    const auto interval = std::chrono::milliseconds(50);
    for (;;) {
        {
            std::unique_lock<std::mutex> lk(m_wakeMutex);
            m_wake.wait_for(lk, interval, [this] { return m_quit.load(); });
            if (m_quit)
                return;
        }
        while (!m_quit && !m_paused && m_audio->queuedBytes() >= block) {
            if (m_audio->dequeue(buf.data(), block) != block)
                break;
            if (!isSilent(reinterpret_cast<const qint16*>(buf.constData()), block / 2)) {
                std::lock_guard<std::mutex> g(blockMutex());
                putWhole(buf.constData(), block);
            }
        }
    }
}

void MALoopbackDevice::putWhole(const char* data, int bytes)
{
    // A put takes one contiguous stretch at most: go on until the block is
    // in, so a lagging consumer slows us down instead of losing audio.
    int off = 0;
    while (off < bytes) {
        const int r = m_ring->put(data + off, bytes - off, true);
        if (r <= 0)
            return; // closed
        off += r;
    }
}
