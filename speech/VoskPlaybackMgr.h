#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class SdlAudio;
class VoskPlaybackNotif;

// Plays byte ranges of a project's "data.wav" (16-bit mono PCM after a 44-byte
// header) at a relative speed; speed changes pitch, as resampling does.
// Every request carries a notifier that reports its end exactly once.
// All public calls come from the GUI thread (init also from the initialiser
// thread); the QThread itself only waits for the end of the playing stretch.
class VoskPlaybackMgr : public QThread
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxLength = 0x40000000;
    static constexpr float kMinSpeed = 0.1f;
    static constexpr float kMaxSpeed = 10.0f;

    explicit VoskPlaybackMgr(QObject* parent = nullptr);
    ~VoskPlaybackMgr() override;

    // Closes the audio file if open and remembers its path and sample rate.
    void init(const QString& path, int sampleRate);
    // Stored for the next play and applied to the playing stretch at once;
    // clamped to [kMinSpeed, kMaxSpeed].
    void setSpeed(float speed);
    float speed() const { return m_speed.load(); }

public Q_SLOTS:
    // Plays the PCM bytes [fstart, fend) of the file; ends a request still
    // playing first.
    void play(qlonglong fstart, qlonglong fend, VoskPlaybackNotif* notif);
    void stop();
    void pause();
    void resume();

protected:
    void run() override;

private:
    struct Ending
    {
        VoskPlaybackNotif* notif;
        bool hasErr;
        QString err;
    };
    using Endings = QVector<Ending>;

    // Callers hold m_mutex; the endings are sent once it is released.
    void stopLocked(Endings& endings);
    static void send(const Endings& endings);
    // SDL's audio thread, under the device lock.
    void fill(unsigned char* out, int bytes);
    void signalDrained(quint64 gen);

    QFile m_file;
    int m_rate = 16000;
    std::unique_ptr<SdlAudio> m_audio; // open while a stretch plays
    QByteArray m_image;                // header and PCM of the current stretch

    // The voice, read by fill(); written only while the device is closed.
    const qint16* m_pcm = nullptr;
    qint64 m_frames = 0;
    qint64 m_pos = 0;
    double m_frac = 0;
    bool m_dataDone = false;
    bool m_drainSignalled = false;
    quint64 m_voiceGen = 0;
    bool m_paused = false;

    std::atomic<int> m_engineInit{0};
    std::atomic<int> m_quit{0};
    std::atomic<float> m_speed{1.0f};
    VoskPlaybackNotif* m_notif = nullptr;
    quint64 m_gen = 0;
    std::mutex m_mutex;

    // The audio thread tells the watching thread that a stretch ran out; this
    // lock is never held while a device is opened or closed.
    std::mutex m_endMutex;
    std::condition_variable m_endCond;
    quint64 m_drainedGen = 0;
};
