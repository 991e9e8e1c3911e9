#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class RingBuffer;
class SdlAudio;

// Live capture of 16-bit mono PCM from the microphone (the default capture
// device) or from the loopback source, into a RingBuffer. A thread of our own
// pulls SDL's capture queue a period at a time, drops periods of pure digital
// silence and puts the rest into the ring whole. One object captures one
// source for one start. init/start/stop/setPause run on the GUI thread.
class MALoopbackDevice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasErr READ hasErr WRITE setHasErr NOTIFY hasErrChanged)
    Q_PROPERTY(QString lastErr READ lastErr WRITE setLastErr NOTIFY lastErrChanged)
public:
    explicit MALoopbackDevice(QObject* parent = nullptr);
    ~MALoopbackDevice() override;

    // Prepares the device (not yet capturing); false with lastErr on failure,
    // false without touching the error when a device is already prepared.
    bool init(bool loopback, QSharedPointer<RingBuffer> ring, int sampleRate);

    bool hasErr() const { return m_hasErr; }
    void setHasErr(bool v);
    QString lastErr() const { return m_lastErr; }
    void setLastErr(const QString& v);

    // Whether a loopback capture device is present.
    static bool hasVirtualLoopBackDev();
    // True when every one of the `count` samples is 0.
    static bool isSilent(const qint16* samples, int count);
    // The rich-text message shown when no loopback device is found.
    static QString speakerAccessMessage();

public Q_SLOTS:
    bool start();
    // Releases the device. The ring must be closed first if its consumer has
    // stopped, or this waits for room for the block being put.
    void stop();
    // Never waits for the ring: a block captured before the pause may still
    // go in whole, after which the device puts nothing until resumed.
    void setPause(bool pause);

Q_SIGNALS:
    void hasErrChanged();
    void lastErrChanged();

private:
    bool fail(const QString& err);
    void pullLoop();
    void putWhole(const char* data, int bytes);
    void stopPuller();

    bool m_loopback = false;
    bool m_hasErr = false;
    QString m_lastErr;
    QSharedPointer<RingBuffer> m_ring;
    std::unique_ptr<SdlAudio> m_audio; // the capture device, from init on
    bool m_started = false;

    std::thread m_puller;
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_paused{false};
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
};
