#pragma once

#include <QSharedPointer>
#include <QString>
#include <QThread>

#include <atomic>

extern "C" {
#include <libavutil/samplefmt.h>
}

class RingBuffer;

// Decodes the first audio stream of a media file to mono PCM at the given
// rate and sample format and feeds it, one second of input at a time, into a
// RingBuffer. Positions are reported in the audio stream's time base so that
// an interrupted conversion can resume (convertSkip).
class AudioFFMpegDecodeThread : public QThread
{
    Q_OBJECT
public:
    explicit AudioFFMpegDecodeThread(QObject* parent = nullptr);
    ~AudioFFMpegDecodeThread() override;

    void init(QSharedPointer<RingBuffer> ring, const QString& filePath, int sampleRate, AVSampleFormat sampleFmt);

    // Outcome of a run; read only after the thread has finished.
    bool hasErr = false;
    QString lastErr;
    // Set to 1 from another thread to end decoding.
    std::atomic<int> stopRequested{0};
    // True when the input was decoded to its end without a stop request.
    std::atomic<bool> reachedEnd{false};
    // Resume point in the audio stream's time base: input up to it is dropped.
    qint64 convertSkip = 0;
    // Resume point in output bytes: the first bytes of the converted PCM are dropped, so that the
    // rest continues an earlier run's output exactly. No progress is reported while dropping.
    qint64 skipBytes = 0;

signals:
    void progress(qlonglong cur, qlonglong total, qlonglong totalmsecs);

protected:
    void run() override;

private:
    friend class DecodeRun;

    QSharedPointer<RingBuffer> m_ring;
    QString m_filePath;
    int m_sampleRate = 0;
    int m_channels = 0;
    AVSampleFormat m_sampleFmt = AV_SAMPLE_FMT_NONE;
};
