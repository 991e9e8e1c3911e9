#pragma once

#include "speech/VoskResult.h"

#include <QByteArray>
#include <QFile>
#include <QJsonObject>
#include <QMutex>
#include <QSharedPointer>
#include <QString>
#include <QThread>

#include <memory>

class RingBuffer;
class VoskModelContext;
struct VoskRecognizer;

// The recognition worker: takes 16-bit mono PCM from the ring, appends it to the project's
// "data.wav", feeds it to the recogniser and sends partial word lists and finished utterances.
// When the ring is closed and drained it sends the last result, fixes the header and emits atEnd.
class VoskThread : public QThread
{
    Q_OBJECT
    Q_PROPERTY(bool hasErr READ hasErr WRITE setHasErr NOTIFY hasErrChanged)
    Q_PROPERTY(QString lastErr READ lastErr WRITE setLastErr NOTIFY lastErrChanged)
public:
    static constexpr int kHeaderSize = 44;

    explicit VoskThread(QObject* parent = nullptr);
    // Closes the ring so that a running loop ends, and waits for it.
    ~VoskThread() override;

    // Opens (append: continues) the WAV file and prepares the recogniser. False with
    // hasErr/lastErr set on failure.
    bool init(QSharedPointer<VoskModelContext> ctx, QSharedPointer<RingBuffer> ring, int sampleRate,
              const QString& wavPath, bool append);

    // Seconds added to every word time; set after init, before start.
    float timeOffset = 0;

    // Bytes of PCM in the file so far: the offset of the next byte.
    qint64 position() const { return m_position; }
    // Cuts the file's PCM back to `pcmBytes` (not beyond its end), so that the run continues
    // there; after init, before start. False with hasErr/lastErr set on failure.
    bool truncateTo(qint64 pcmBytes);

    // True once a run stopped at a result it could not read: the audio from the last result sent
    // on is in the file but was not transcribed. Read after the thread has finished.
    bool lostResults() const { return m_lostResults; }

    bool hasErr() const;
    void setHasErr(bool v);
    QString lastErr() const;
    void setLastErr(const QString& v);

    // The 44-byte RIFF/WAVE header of a mono 16-bit file of fileSize bytes. Sizes beyond
    // what 32 bits hold are clamped.
    static QByteArray wavHeader(qint64 fileSize, int sampleRate, int bytesPerSample);
    // Rewrites the header of an open file from its current size and flushes it.
    static void fixWavFile(QFile& file, int sampleRate, int bytesPerSample);

signals:
    void newWords(VoskResult res);
    void partialNewWord(VoskWordList words);
    void atEnd();
    void hasErrChanged();
    void lastErrChanged();

protected:
    void run() override;

private:
    struct RecognizerFree
    {
        void operator()(VoskRecognizer* r) const;
    };

    bool fail(const QString& err);
    bool openWav(const QString& path, bool append);
    VoskWordList readWords(const QJsonObject& answer, float& tracker, bool chinese) const;

    QSharedPointer<VoskModelContext> m_ctx;
    std::unique_ptr<VoskRecognizer, RecognizerFree> m_recognizer;
    const void* m_recognizerModel = nullptr; // the model the recogniser was made from
    QSharedPointer<RingBuffer> m_ring;
    QFile m_file;
    int m_sampleRate = 16000;
    qint64 m_position = 0;
    bool m_lostResults = false;

    mutable QMutex m_errMutex;
    bool m_hasErr = false;
    QString m_lastErr;
};
