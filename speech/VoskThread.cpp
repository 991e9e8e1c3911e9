/*
 * Records and recognises live speech. init() opens or continues the WAV file and creates or resets
 * a recogniser for the current model. Optional truncateTo() and timeOffset settings come next,
 * then start(). run() takes PCM from the ring, appends it to the file and feeds whole samples to
 * the recogniser. It turns the recogniser's JSON into word lists, emitting partial words and
 * finished utterances with their byte ranges in the file. The header is rewritten as the file
 * grows and once more when the ring ends. The error state is kept under m_errMutex so that other
 * threads can read it.
 */
#include "speech/VoskThread.h"

#include "foundation/ChineseConverter.h"
#include "speech/RingBuffer.h"
#include "speech/VoskApi.h"
#include "speech/VoskModelContext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>

#include <cstring>
#include <mutex>

namespace {
constexpr int kReadBytes = 3200; // 100 ms at 16 kHz

// One converter for the whole process; the converter locks itself.
ChineseConverter& s2twConverter()
{
    static ChineseConverter converter;
    static std::once_flag once;
    // call_once runs init exactly once, even when several threads ask for the converter first.
    std::call_once(once, [] { converter.init(QStringLiteral("s2tw.json")); });
    return converter;
}

quint32 clampU32(qint64 v)
{
    // Keeps header fields within 32 bits. A size of -8 becomes 0; a size above 4 GiB becomes the
    // maximum.
    if (v <= 0)
        return 0;
    return v >= qint64(0xFFFFFFFFu) ? 0xFFFFFFFFu : quint32(v);
}

void putU32(char* p, quint32 v)
{
    // Little-endian, as RIFF requires: 0x12345678 is stored as the bytes 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

void putU16(char* p, quint16 v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

// False with `err` set when the text is no JSON object.
bool parseObject(const char* text, QJsonObject& out, QString& err)
{
    QJsonParseError parseErr{};
    // A null text is parsed as an empty array, which fails and takes the error path.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text ? text : ""), &parseErr);
    if (!doc.isObject()) {
        // Valid JSON that is not an object leaves parseErr at NoError, whose message would say
        // nothing; this case gets its own text.
        err = QStringLiteral("Failed to read a recognition result: %1.")
                  .arg(parseErr.error != QJsonParseError::NoError ? parseErr.errorString()
                                                                  : QStringLiteral("not an object"));
        return false;
    }
    out = doc.object();
    return true;
}
} // namespace

void VoskThread::RecognizerFree::operator()(VoskRecognizer* r) const
{
    vosk_recognizer_free(r);
}

VoskThread::VoskThread(QObject* parent)
    : QThread(parent)
{}

VoskThread::~VoskThread()
{
    if (isRunning() && m_ring)
        m_ring->stop();
    wait();
}

bool VoskThread::hasErr() const
{
    QMutexLocker lock(&m_errMutex);
    return m_hasErr;
}

void VoskThread::setHasErr(bool v)
{
    {
        QMutexLocker lock(&m_errMutex);
        if (m_hasErr == v)
            return;
        m_hasErr = v;
    }
    // Emitted outside the lock, so a slot that reads hasErr() does not block on the non-recursive
    // mutex.
    emit hasErrChanged();
}

QString VoskThread::lastErr() const
{
    QMutexLocker lock(&m_errMutex);
    return m_lastErr;
}

void VoskThread::setLastErr(const QString& v)
{
    {
        QMutexLocker lock(&m_errMutex);
        if (m_lastErr == v)
            return;
        m_lastErr = v;
    }
    emit lastErrChanged();
}

bool VoskThread::fail(const QString& err)
{
    setHasErr(true);
    setLastErr(err);
    // Returns false so that callers can write `return fail(...)`.
    return false;
}

QByteArray VoskThread::wavHeader(qint64 fileSize, int sampleRate, int bytesPerSample)
{
    char p[kHeaderSize] = {};
    std::memcpy(p, "RIFF", 4);
    // Example at 16 kHz with 32000 PCM bytes (a 32044-byte file): the RIFF size is 32036, the byte
    // rate 32000 and the data size 32000.
    putU32(p + 4, clampU32(fileSize - 8));
    std::memcpy(p + 8, "WAVE", 4);
    std::memcpy(p + 12, "fmt ", 4);
    putU32(p + 16, 16);
    putU16(p + 20, 1); // PCM
    putU16(p + 22, 1); // mono
    putU32(p + 24, clampU32(sampleRate));
    putU32(p + 28, clampU32(qint64(sampleRate) * bytesPerSample));
    putU16(p + 32, 2);
    putU16(p + 34, 16);
    std::memcpy(p + 36, "data", 4);
    putU32(p + 40, clampU32(fileSize - kHeaderSize));
    return QByteArray(p, kHeaderSize);
}

void VoskThread::fixWavFile(QFile& file, int sampleRate, int bytesPerSample)
{
    // The write position is saved and restored, so later appends continue at the end of the file.
    const qint64 pos = file.pos();
    if (!file.seek(0))
        return;
    file.write(wavHeader(file.size(), sampleRate, bytesPerSample));
    file.seek(pos);
    // Playback opens the file on its own: it must see the header and audio written so far.
    file.flush();
}

bool VoskThread::openWav(const QString& path, bool append)
{
    m_file.close();
    m_file.setFileName(path);
    m_position = 0;
    // Unbuffered: a failed or short write shows at once, not at some later flush.
    if (append && m_file.exists()) {
        if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
            return fail(m_file.errorString());
        const qint64 size = m_file.size();
        if (size >= kHeaderSize) {
            // An interrupted run can leave half a sample; later audio must stay sample-aligned.
            const qint64 pcm = (size - kHeaderSize) & ~qint64(1);
            if (kHeaderSize + pcm != size && !m_file.resize(kHeaderSize + pcm))
                return fail(m_file.errorString());
            if (!m_file.seek(kHeaderSize + pcm))
                return fail(m_file.errorString());
            // Offsets of later results continue from the existing PCM.
            m_position = pcm;
            return true;
        }
        // Too short to hold a header: start the file afresh.
        m_file.close();
    }
    // A fresh file starts with a header whose data size is 0.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return fail(m_file.errorString());
    if (m_file.write(wavHeader(kHeaderSize, m_sampleRate, 2)) != kHeaderSize) {
        const QString err = m_file.errorString();
        m_file.close();
        return fail(err);
    }
    return true;
}

bool VoskThread::truncateTo(qint64 pcmBytes)
{
    // Only shortens: a target beyond the PCM written so far, or below zero, is refused.
    if (!m_file.isOpen() || pcmBytes < 0 || pcmBytes > m_position)
        return fail(QStringLiteral("Failed to cut %1 back to %2 bytes.").arg(m_file.fileName()).arg(pcmBytes));
    if (!m_file.resize(kHeaderSize + pcmBytes) || !m_file.seek(kHeaderSize + pcmBytes))
        return fail(m_file.errorString());
    m_position = pcmBytes;
    // The header is rewritten at once so that playback sees the new size.
    fixWavFile(m_file, m_sampleRate, 2);
    return true;
}

bool VoskThread::init(QSharedPointer<VoskModelContext> ctx, QSharedPointer<RingBuffer> ring, int sampleRate,
                      const QString& wavPath, bool append)
{
    m_ctx = ctx;
    m_ring = ring;
    m_sampleRate = sampleRate;
    // Reset on each init, so that only the coming run sets it.
    m_lostResults = false;
    if (!openWav(wavPath, append))
        return false;
    if (!m_ctx)
        return fail(QStringLiteral("invalid vosk models."));
    if (!m_ring)
        return fail(QStringLiteral("invalid ring-buffer."));

    VoskModel* model = m_ctx->model();
    VoskSpkModel* spk = m_ctx->spkModel();
    // For the same model the recogniser is reset rather than rebuilt, which keeps its setup and
    // drops the old utterance.
    if (m_recognizer && m_recognizerModel == model) {
        vosk_recognizer_reset(m_recognizer.get());
    } else {
        // The library dereferences both models unchecked.
        m_recognizer.reset(model && spk ? vosk_recognizer_new_spk(model, float(sampleRate), spk) : nullptr);
        m_recognizerModel = model;
        if (!m_recognizer)
            return fail(QStringLiteral("Failed to initialize recognizer."));
    }
    // Set after a reset as well, so every result carries per-word times, which readWords needs.
    vosk_recognizer_set_words(m_recognizer.get(), 1);
    vosk_recognizer_set_partial_words(m_recognizer.get(), 1);
    return true;
}

VoskWordList VoskThread::readWords(const QJsonObject& answer, float& tracker, bool chinese) const
{
    VoskWordList words;
    // Partial answers list their words under "partial_result", finished ones under "result".
    const QJsonValue list = answer.contains(QLatin1String("partial_result"))
                                ? answer.value(QLatin1String("partial_result"))
                                : answer.value(QLatin1String("result"));
    if (!list.isArray())
        return words;
    const QJsonArray array = list.toArray();
    for (const QJsonValue& v : array) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        VoskWord w;
        w.start = float(o.value(QLatin1String("start")).toDouble() + timeOffset);
        w.end = float(o.value(QLatin1String("end")).toDouble() + timeOffset);
        w.conf = float(o.value(QLatin1String("conf")).toDouble());
        w.word = o.value(QLatin1String("word")).toString();
        if (chinese)
            w.word = s2twConverter().convert(w.word);
        // A tracker of 0 marks the first word of a run. Example: tracker 1.20 and a start of 1.50
        // give pre 0.30, and the tracker moves on to this word's end.
        w.pre = tracker == 0 ? 0 : w.start - tracker;
        tracker = w.end;
        words.append(w);
    }
    return words;
}

void VoskThread::run()
{
    if (!m_recognizer || !m_ring || !m_ctx || !m_file.isOpen()) {
        // Emitted even when nothing can run, so whoever waits for the end is not left waiting.
        emit atEnd();
        return;
    }
    VoskRecognizer* rec = m_recognizer.get();
    const bool chinese = m_ctx->isChinese();
    // 16000 Hz mono 16-bit gives 32 bytes per millisecond.
    const qint64 bytesPerMs = 2 * m_sampleRate / 1000;
    qint64 lastFix = m_position;
    qint64 uttStart = m_position;
    float finalTracker = 0;
    float partialTracker = 0;

    auto emitResult = [&](const QJsonObject& answer, const VoskWordList& words) {
        VoskResult res;
        res.words = words;
        const QJsonValue spk = answer.value(QLatin1String("spk"));
        if (spk.isArray()) {
            const QJsonArray a = spk.toArray();
            res.spk.reserve(a.size());
            for (const QJsonValue& x : a)
                res.spk.append(float(x.toDouble()));
        }
        res.spkFrames = answer.value(QLatin1String("spk_frames")).toInt();
        res.startPos = uttStart;
        // The range runs from the end of the previous sent result to the bytes read so far.
        // Utterances without words send nothing, so their bytes fall into the next result's range.
        res.endPos = m_position;
        emit newWords(res);
        uttStart = m_position;
    };

    // One spare byte: the recogniser takes whole samples only, an odd byte waits for the next read.
    QByteArray buffer(kReadBytes + 1, Qt::Uninitialized);
    int carry = 0;
    QByteArray lastPartial;
    for (;;) {
        // New data goes after a byte carried from the previous read; a return of 0 or less ends
        // the loop.
        const int n = m_ring->get(buffer.data() + carry, kReadBytes, true);
        if (n <= 0)
            break;

        // Only the n new bytes are written; the carried byte is already in the file.
        const qint64 written = m_file.write(buffer.constData() + carry, n);
        if (written != n) {
            // Keep the file and the offsets in step: drop what made it only in part, and stop
            // as if the input had ended.
            const QString err = m_file.error() != QFileDevice::NoError
                                    ? m_file.errorString()
                                    : QStringLiteral("Failed to write %1.").arg(m_file.fileName());
            // Cuts off any partial write, so the file ends exactly at m_position.
            m_file.resize(kHeaderSize + m_position);
            m_file.seek(kHeaderSize + m_position);
            fail(err);
            m_ring->stop(); // releases a producer blocked on a full ring
            break;
        }
        // Refreshes the header about once per second of audio (32000 bytes at 16 kHz), so the file
        // stays playable while it grows.
        if (m_position - lastFix >= 1000 * bytesPerMs) {
            fixWavFile(m_file, m_sampleRate, 2);
            lastFix = m_position;
        }
        m_position += n;

        const int have = carry + n;
        const int whole = have & ~1;
        // Example: a carry of 1 and n of 3200 give have 3201 and whole 3200. The odd byte at index
        // 3200 moves to index 0 for the next read.
        const int rc = vosk_recognizer_accept_waveform(rec, buffer.constData(), whole);
        carry = have - whole;
        if (carry)
            buffer[0] = buffer[whole];

        const bool partial = rc == 0;
        // A return of 0 means the utterance goes on, so only the partial text is read; any other
        // return reads the finished result.
        const char* json = partial ? vosk_recognizer_partial_result(rec) : vosk_recognizer_result(rec);
        // Most reads leave the partial text as it was; parsing and sending it again would change nothing.
        if (partial) {
            if (lastPartial == json)
                continue;
            lastPartial = json;
        } else {
            // Cleared after a finished result, so the next partial is always sent even if its text
            // repeats.
            lastPartial.clear();
        }
        QJsonObject answer;
        QString parseErr;
        if (!parseObject(json, answer, parseErr)) {
            // Going on would drop the words of this stretch without a trace: the run ends here,
            // its audio from the last sent result on untranscribed.
            m_lostResults = true;
            fail(parseErr);
            m_ring->stop(); // releases a producer blocked on a full ring
            break;
        }
        // Partial gaps are measured from the last finished word each time, not from the previous
        // partial.
        partialTracker = finalTracker;
        const VoskWordList words = readWords(answer, partial ? partialTracker : finalTracker, chinese);
        if (words.isEmpty())
            continue;
        if (partial)
            emit partialNewWord(words);
        else
            emitResult(answer, words);
    }

    // Flushes the words still in the recogniser, unless a result has already been lost; this also
    // runs after a write failure.
    if (!m_lostResults) {
        QJsonObject answer;
        QString parseErr;
        if (parseObject(vosk_recognizer_final_result(rec), answer, parseErr)) {
            const VoskWordList words = readWords(answer, finalTracker, chinese);
            if (!words.isEmpty())
                emitResult(answer, words);
        } else {
            m_lostResults = true;
            // Keeps the first error when one is already set.
            if (!hasErr())
                fail(parseErr);
        }
    }
    // The final header matches everything written, including the last read.
    fixWavFile(m_file, m_sampleRate, 2);
    emit atEnd();
}
