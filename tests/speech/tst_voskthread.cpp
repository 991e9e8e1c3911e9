// The recognition loop on the real library and the generated test models:
// recognition quality, word times and byte ranges, speaker vectors, and "data.wav".

#include "speech/RingBuffer.h"
#include "speech/SpeechSetup.h"
#include "speech/VoskApi.h"
#include "speech/VoskModelContext.h"
#include "speech/VoskThread.h"

#include "CommaNumbers.h"
#include "SpeechSynth.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <thread>

namespace {
// Vocabulary that recognisesUnseenSpeech draws its random sentences from.
const QStringList kWords = {"zero", "one",   "two",   "three", "four",  "five",
                            "six",  "seven", "eight", "nine",  "hello", "world"};
// 16 kHz, 16-bit mono.
constexpr int kBytesPerSec = 32000;

// The size is rounded down to an even byte count so the silence ends on a whole sample; 0.3 s
// gives 9600 bytes.
QByteArray silence(double secs)
{
    return QByteArray(int(secs * kBytesPerSec) & ~1, '\0');
}

// bounded() excludes its upper limit, hence the +1: with 3 and 6 a sentence has 3 to 6 words.
QString sentence(QRandomGenerator& rng, int minWords, int maxWords)
{
    QStringList words;
    const int n = rng.bounded(minWords, maxWords + 1);
    for (int i = 0; i < n; ++i)
        words << kWords[rng.bounded(kWords.size())];
    return words.join(' ');
}

// Word-level Levenshtein distance with two rolling rows; insert, delete and substitute each cost
// 1. For example, {one, two} against {one, three, two} gives 1.
int editDistance(const QStringList& a, const QStringList& b)
{
    QVector<int> prev(b.size() + 1), cur(b.size() + 1);
    for (int j = 0; j <= b.size(); ++j)
        prev[j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (int j = 1; j <= b.size(); ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        // After the swap, prev holds the row just built, which is why the answer is read from
        // prev.
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

// Compares only the common length of the two vectors.
double cosine(const VoskSpk& a, const VoskSpk& b)
{
    double ab = 0, aa = 0, bb = 0;
    for (int i = 0; i < std::min(a.size(), b.size()); ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

// Reads the little-endian header fields that the tests compare.
quint32 u32At(const QByteArray& d, int off)
{
    return qFromLittleEndian<quint32>(d.constData() + off);
}
quint16 u16At(const QByteArray& d, int off)
{
    return qFromLittleEndian<quint16>(d.constData() + off);
}
} // namespace

// Receives the thread's signals on the test's thread, through queued connections as the
// controller does, and keeps their order.
class Collector : public QObject
{
    Q_OBJECT
public:
    // One signal as received; a partial result is stored in a VoskResult carrying only its words.
    struct Event
    {
        bool partial;
        VoskResult res; // for a partial only `words` is set
    };
    // Partials and finals in arrival order, which the partial-before-final check relies on.
    QVector<Event> events;
    bool ended = false;

    // Final results only, in order.
    QVector<VoskResult> results() const
    {
        QVector<VoskResult> out;
        for (const Event& e : events)
            if (!e.partial)
                out << e.res;
        return out;
    }
    // All words of all final results, flattened for the edit distance.
    QStringList finalWords() const
    {
        QStringList out;
        for (const VoskResult& r : results())
            for (const VoskWord& w : r.words)
                out << w.word;
        return out;
    }

public slots:
    void onNewWords(VoskResult res) { events.append({false, res}); }
    void onPartial(VoskWordList words)
    {
        VoskResult r;
        r.words = words;
        events.append({true, r});
    }
    void onAtEnd() { ended = true; }
};

// Exercises VoskThread with the real recognition library: a producer thread feeds PCM through a
// RingBuffer, and the collected results, positions, errors and the WAV file it writes are checked.
class TestVoskThread : public QObject
{
    Q_OBJECT

    struct Run
    {
        // Result of init(); if it is false, only the error fields are filled.
        bool inited = false;
        // Byte offset in the audio data where the run begins, read before start.
        qint64 startPosition = 0;
        // Byte offset after the thread has finished.
        qint64 endPosition = 0;
        bool hasErr = false;
        QString lastErr;
        bool lostResults = false;
    };

    // Models are loaded once in initTestCase and shared by every run.
    QSharedPointer<VoskModelContext> ctx;
    QTemporaryDir tmp;

    QString wavPath(const QString& name) const { return tmp.filePath(name); }

    // Feeds pcm through a ring into a new VoskThread, as the decoder does, and waits for atEnd.
    Run recognise(const QByteArray& pcm, const QString& wav, Collector& c, float timeOffset = 0, bool append = true,
                  std::function<void(VoskThread&)> hook = {})
    {
        Run run;
        // 64000 bytes is two seconds of audio.
        auto ring = QSharedPointer<RingBuffer>::create();
        ring->init(64000);
        VoskThread td;
        connect(&td, &VoskThread::newWords, &c, &Collector::onNewWords, Qt::QueuedConnection);
        connect(&td, &VoskThread::partialNewWord, &c, &Collector::onPartial, Qt::QueuedConnection);
        connect(&td, &VoskThread::atEnd, &c, &Collector::onAtEnd, Qt::QueuedConnection);
        run.inited = td.init(ctx, ring, 16000, wav, append);
        if (!run.inited) {
            run.hasErr = td.hasErr();
            run.lastErr = td.lastErr();
            return run;
        }
        // The hook runs after init and before start, so connections it makes see the first
        // signals.
        if (hook)
            hook(td);
        // Set before start so every word time of the run is shifted by it.
        td.timeOffset = timeOffset;
        run.startPosition = td.position();
        td.start(QThread::LowPriority);
        std::thread producer([&] {
            for (int off = 0; off < pcm.size();) {
                // Pieces of at most 4000 bytes (125 ms); a negative return ends the feeding early.
                const int n = ring->put(pcm.constData() + off, std::min(4000, int(pcm.size()) - off), true);
                if (n < 0)
                    break;
                off += n;
            }
            // Marks the end of input, so the thread finishes after draining the ring.
            ring->stop();
        });
        // The QTRY macros use a plain return on failure, which needs a void function; the lambda
        // lets recognise go on to clean up.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(c.ended, 120000); }();
        ring->stop(); // a timed-out wait must not leave the thread running
        // The thread is joined before the producer, and the stop above frees a producer still
        // waiting on the ring.
        td.wait();
        producer.join();
        QCoreApplication::processEvents(); // deliver whatever was queued before atEnd
        // Read only after wait(), when the thread no longer moves it.
        run.endPosition = td.position();
        run.hasErr = td.hasErr();
        run.lastErr = td.lastErr();
        run.lostResults = td.lostResults();
        return run;
    }

private slots:
    void initTestCase()
    {
        // The queued connections in recognise carry the result types between threads, so the types
        // are registered first.
        SpeechSetup::registerMetaTypes();
        // Silences the library's own logging.
        vosk_set_log_level(-1);
        QVERIFY(tmp.isValid());
        ctx.reset(new VoskModelContext);
        QSignalSpy done(ctx.data(), &VoskModelContext::initEnd);
        ctx->beginInit(SONAVERT_TESTMODEL_DIR "/en-s", SONAVERT_TESTMODEL_DIR "/spkm");
        // Initialisation may already have ended when beginInit returns, so the count is checked
        // before waiting.
        QVERIFY(done.count() == 1 || done.wait(60000));
        QCOMPARE(done.first().at(0).toBool(), true);
    }

    void wavHeader_data()
    {
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<int>("rate");
        QTest::addColumn<quint32>("riffSize");
        QTest::addColumn<quint32>("dataSize");
        // riffSize is the file size minus 8 and dataSize the file size minus 44. A 10-byte file
        // gives 2 and 0; sizes past 32 bits saturate at 0xFFFFFFFF, while 3000000044 still fits.
        QTest::newRow("header only") << qint64(44) << 16000 << 36u << 0u;
        QTest::newRow("one second") << qint64(44 + 32000) << 16000 << 32036u << 32000u;
        QTest::newRow("other rate") << qint64(44 + 44100 * 2) << 44100 << 88236u << 88200u;
        QTest::newRow("shorter than a header") << qint64(10) << 16000 << 2u << 0u;
        QTest::newRow("beyond 32 bits") << qint64(5000000000LL) << 16000 << 0xFFFFFFFFu << 0xFFFFFFFFu;
        QTest::newRow("between 2 and 4 GiB") << qint64(3000000044LL) << 16000 << 3000000036u << 3000000000u;
    }
    void wavHeader()
    {
        QFETCH(qint64, fileSize);
        QFETCH(int, rate);
        QFETCH(quint32, riffSize);
        QFETCH(quint32, dataSize);
        const QByteArray h = VoskThread::wavHeader(fileSize, rate, 2);
        QCOMPARE(h.size(), 44);
        QCOMPARE(h.mid(0, 4), QByteArray("RIFF"));
        QCOMPARE(u32At(h, 4), riffSize);
        QCOMPARE(h.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(u32At(h, 16), 16u);
        QCOMPARE(u16At(h, 20), quint16(1));
        QCOMPARE(u16At(h, 22), quint16(1));
        QCOMPARE(u32At(h, 24), quint32(rate));
        QCOMPARE(u32At(h, 28), quint32(rate * 2));
        QCOMPARE(u16At(h, 32), quint16(2));
        QCOMPARE(u16At(h, 34), quint16(16));
        QCOMPARE(h.mid(36, 4), QByteArray("data"));
        QCOMPARE(u32At(h, 40), dataSize);
    }

    // Fresh sentences by voices and speeds the models were not trained on, in one stream with
    // pauses, as a file conversion feeds them.
    void recognisesUnseenSpeech()
    {
        // A fixed seed gives the same sentences on every run.
        QRandomGenerator rng(20240611);
        const QStringList voices = {"en-gb-x-rp", "en+m5", "en-us-nyc", "en-us+f5"};
        // Four voices, three speeds and two sentences each give 24 sentences.
        const QList<int> speeds = {150, 180, 215};
        QStringList spoken;
        QByteArray pcm = silence(0.3);
        int sentences = 0;
        for (const QString& voice : voices) {
            for (int speed : speeds) {
                for (int k = 0; k < 2; ++k) {
                    const QString text = sentence(rng, 3, 6);
                    spoken << text.split(' ');
                    const QByteArray audio = synth::speakPcm(text, voice, speed);
                    // Anything under half a second means the synthesiser failed for that voice.
                    QVERIFY2(audio.size() > kBytesPerSec / 2, qPrintable(voice + ": no audio"));
                    pcm += audio + silence(1.2);
                    ++sentences;
                }
            }
        }
        QVERIFY(sentences >= 20);

        Collector c;
        const float offset = 3.25f;
        // Not appending, so the run starts at byte 0.
        const Run run = recognise(pcm, wavPath("unseen.wav"), c, offset, false);
        QVERIFY(run.inited);
        QVERIFY(!run.hasErr);
        QCOMPARE(run.startPosition, qint64(0));
        QCOMPARE(run.endPosition, qint64(pcm.size()));

        const QStringList heard = c.finalWords();
        const int errors = editDistance(spoken, heard);
        qInfo("%d word errors in %d words", errors, int(spoken.size()));
        // At most one word error per ten spoken words, so 100 words allow 10 errors.
        QVERIFY2(errors * 10 <= spoken.size(),
                 qPrintable("spoken: " + spoken.join(' ') + "\nheard: " + heard.join(' ')));

        const QVector<VoskResult> results = c.results();
        // Pauses of 1.2 s should split the stream into results at least half as often as there are
        // sentences.
        QVERIFY(results.size() >= sentences / 2);
        // The last moment of audio in run time, offset included.
        const double endSecs = offset + double(pcm.size()) / kBytesPerSec;
        float prevEnd = 0;
        qint64 prevEndPos = 0;
        bool first = true;
        for (const VoskResult& r : results) {
            // Byte ranges follow one another without gap from the run's start.
            QCOMPARE(r.startPos, prevEndPos);
            QVERIFY(r.endPos > r.startPos);
            QVERIFY(r.endPos <= pcm.size());
            QCOMPARE(r.endPos % 2, 0);
            prevEndPos = r.endPos;
            for (const VoskWord& w : r.words) {
                QVERIFY(w.start >= offset);
                QVERIFY(w.end <= endSecs);
                QVERIFY(w.start < w.end);
                // 1 ms of slack for float rounding.
                QVERIFY(w.start >= prevEnd - 0.001f);
                // pre chains across results; the run's first word has none.
                QCOMPARE(w.pre, first ? 0.f : w.start - prevEnd);
                first = false;
                prevEnd = w.end;
                // The utterance's bytes hold its words (times are in 30 ms steps).
                const qint64 startByte = qint64((w.start - offset) * kBytesPerSec);
                const qint64 endByte = qint64((w.end - offset) * kBytesPerSec);
                QVERIFY2(startByte >= r.startPos - 1000 && endByte <= r.endPos + 1000,
                         qPrintable(QString("%1 at %2..%3 outside %4..%5")
                                        .arg(w.word)
                                        .arg(startByte)
                                        .arg(endByte)
                                        .arg(r.startPos)
                                        .arg(r.endPos)));
            }
        }

        // Each final result is preceded by partial results of the same utterance.
        int partialsSinceFinal = 0;
        int finalsWithPartials = 0;
        for (const Collector::Event& e : c.events) {
            if (e.partial) {
                ++partialsSinceFinal;
                QVERIFY(!e.res.words.isEmpty());
                QVERIFY(e.res.words.first().start >= offset);
            } else {
                finalsWithPartials += partialsSinceFinal > 0 ? 1 : 0;
                partialsSinceFinal = 0;
            }
        }
        // At least nine in ten final results must have had a partial before them.
        QVERIFY2(finalsWithPartials * 10 >= results.size() * 9,
                 qPrintable(QString("%1 of %2").arg(finalsWithPartials).arg(results.size())));
    }

    // The same audio at offsets 0 and 12.5 must give the same words and byte ranges, with every
    // time moved by exactly 12.5 s and every gap unchanged.
    void timeOffsetShiftsWords()
    {
        const QByteArray pcm =
            silence(0.25) + synth::speakPcm("seven two hello nine", "en-gb-x-rp", 170) + silence(0.6);
        Collector plain, shifted;
        QVERIFY(recognise(pcm, wavPath("offset0.wav"), plain, 0, false).inited);
        QVERIFY(recognise(pcm, wavPath("offset1.wav"), shifted, 12.5f, false).inited);
        const QVector<VoskResult> a = plain.results(), b = shifted.results();
        QVERIFY(!a.isEmpty());
        QCOMPARE(a.size(), b.size());
        for (int i = 0; i < a.size(); ++i) {
            QCOMPARE(a[i].words.size(), b[i].words.size());
            QCOMPARE(a[i].startPos, b[i].startPos);
            QCOMPARE(a[i].endPos, b[i].endPos);
            for (int j = 0; j < a[i].words.size(); ++j) {
                QCOMPARE(b[i].words[j].word, a[i].words[j].word);
                QVERIFY(qAbs(b[i].words[j].start - a[i].words[j].start - 12.5f) < 1e-4f);
                QVERIFY(qAbs(b[i].words[j].end - a[i].words[j].end - 12.5f) < 1e-4f);
                QVERIFY(qAbs(b[i].words[j].pre - a[i].words[j].pre) < 1e-4f);
            }
        }
    }

    // Each voice pair is run in both roles.
    void speakerVectors_data()
    {
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("other");
        QTest::newRow("en / en+f3") << "en"
                                    << "en+f3";
        QTest::newRow("en+f3 / en") << "en+f3"
                                    << "en";
        QTest::newRow("en-gb-x-rp / en+f3") << "en-gb-x-rp"
                                            << "en+f3";
    }
    // Two texts are spoken by one voice and a third by another. The two same-voice 8-value speaker
    // vectors must be closer by cosine than either is to the other voice.
    void speakerVectors()
    {
        QFETCH(QString, voice);
        QFETCH(QString, other);
        const QStringList texts = {"one two three four five six", "hello seven world eight nine zero",
                                   "six five hello four two world"};
        QVector<VoskSpk> vecs;
        const QStringList voices = {voice, voice, other};
        for (int i = 0; i < 3; ++i) {
            Collector c;
            const QByteArray pcm = silence(0.25) + synth::speakPcm(texts[i], voices[i], 170) + silence(0.6);
            // Each run overwrites the same file, since it does not append.
            QVERIFY(recognise(pcm, wavPath("spk.wav"), c, 0, false).inited);
            const QVector<VoskResult> r = c.results();
            QCOMPARE(r.size(), 1);
            QCOMPARE(r[0].spk.size(), 8);
            QVERIFY(r[0].spkFrames > 0);
            vecs << r[0].spk;
        }
        const double same = cosine(vecs[0], vecs[1]);
        qInfo("same voice %.3f, other voice %.3f / %.3f", same, cosine(vecs[0], vecs[2]), cosine(vecs[1], vecs[2]));
        QVERIFY(same > cosine(vecs[0], vecs[2]));
        QVERIFY(same > cosine(vecs[1], vecs[2]));
    }

    // "data.wav" is a WAV file sox reads, grows by exactly the input, and continues on append;
    // the header on disk lags the audio by about a second at most.
    void wavFileAndAppend()
    {
        const QString wav = wavPath("data.wav");
        // Removed so the first run starts at byte 0.
        QFile::remove(wav);
        const QByteArray first = silence(0.3) + synth::speakPcm("hello world three four", "en", 175) + silence(0.9) +
                                 synth::speakPcm("five six seven", "en", 175) + silence(0.7);
        qint64 worstLag = 0;
        Collector c1;
        const Run r1 = recognise(first, wav, c1, 0, true, [&](VoskThread& td) {
            // The direct connection runs on the recognition thread. Once more than a second of
            // audio is on disk, it records how far the header's data size trails the file.
            connect(
                &td, &VoskThread::partialNewWord, &td,
                [&, wav] {
                    // Direct: runs on the recognition thread right after a read was written.
                    QFile f(wav);
                    if (!f.open(QIODevice::ReadOnly))
                        return;
                    const QByteArray h = f.read(44);
                    if (f.size() - 44 > kBytesPerSec)
                        worstLag = std::max(worstLag, f.size() - 44 - qint64(u32At(h, 40)));
                },
                Qt::DirectConnection);
        });
        QVERIFY(r1.inited);
        QCOMPARE(r1.startPosition, qint64(0));
        QCOMPARE(QFileInfo(wav).size(), qint64(44 + first.size()));
        QVERIFY(worstLag > 0);
        // The header may trail the file by at most one second plus 3200 bytes.
        QVERIFY2(worstLag <= kBytesPerSec + 3200, qPrintable(QString::number(worstLag)));
        QVERIFY(!c1.results().isEmpty());
        QCOMPARE(c1.results().first().startPos, qint64(0));

        const QByteArray second = silence(0.2) + synth::speakPcm("nine eight two", "en+f3", 175) + silence(0.8);
        Collector c2;
        // Appends by default, so this run must continue after the first run's bytes.
        const Run r2 = recognise(second, wav, c2, 5.0f);
        QVERIFY(r2.inited);
        QCOMPARE(r2.startPosition, qint64(first.size()));
        QCOMPARE(r2.endPosition, qint64(first.size() + second.size()));
        QVERIFY(!c2.results().isEmpty());
        QCOMPARE(c2.results().first().startPos, qint64(first.size()));
        QCOMPARE(c2.results().last().endPos, qint64(first.size() + second.size()));
        QCOMPARE(c2.results().first().words.first().pre, 0.f); // a new run starts its own chain

        QFile f(wav);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        QCOMPARE(all.size(), 44 + first.size() + second.size());
        // After both runs, the header matches one freshly built for the full size.
        QCOMPARE(all.left(44), VoskThread::wavHeader(all.size(), 16000, 2));
        QCOMPARE(all.mid(44, first.size()), first);
        QCOMPARE(all.mid(44 + first.size()), second);

        // What sox itself makes of the file.
        const QList<QPair<QString, QString>> expected = {{"-r", "16000"},
                                                         {"-c", "1"},
                                                         {"-b", "16"},
                                                         {"-s", QString::number((first.size() + second.size()) / 2)},
                                                         {"-e", "Signed Integer PCM"}};
        // Each sox --i query prints one property; -s gives the sample count, which is bytes / 2.
        for (const auto& [flag, value] : expected) {
            QProcess sox;
            sox.start("sox", {"--i", flag, wav});
            QVERIFY(sox.waitForFinished(10000));
            QCOMPARE(sox.exitCode(), 0);
            QCOMPARE(QString::fromUtf8(sox.readAllStandardOutput()).trimmed(), value);
        }
    }

    // What an existing file holds decides where a run continues.
    void appendStart_data()
    {
        // An existing file shorter than a header, or holding a header only, restarts at 0. A
        // trailing odd byte is dropped, so 32001 data bytes resume at 32000. Not appending always
        // starts at 0.
        QTest::addColumn<int>("existing"); // -1: no file
        QTest::addColumn<bool>("append");
        QTest::addColumn<qint64>("position");
        QTest::newRow("no file") << -1 << true << qint64(0);
        QTest::newRow("10-byte file") << 10 << true << qint64(0);
        QTest::newRow("header only") << 44 << true << qint64(0);
        QTest::newRow("earlier run") << 44 + 320000 << true << qint64(320000);
        QTest::newRow("odd length after a crash") << 44 + 32001 << true << qint64(32000);
        QTest::newRow("overwrite") << 44 + 320000 << false << qint64(0);
    }
    void appendStart()
    {
        QFETCH(int, existing);
        QFETCH(bool, append);
        QFETCH(qint64, position);
        const QString wav = wavPath("start.wav");
        QFile::remove(wav);
        if (existing >= 0) {
            QFile f(wav);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Filled with 0x11 so the kept part of the old data can be recognised.
            QByteArray content(existing, '\x11');
            if (existing >= 44)
                content.replace(0, 44, VoskThread::wavHeader(existing, 16000, 2));
            f.write(content);
        }
        // 0.2 s of silence, which should give no results.
        const QByteArray more(6400, '\0');
        Collector c;
        const Run r = recognise(more, wav, c, 0, append);
        QVERIFY(r.inited);
        QCOMPARE(r.startPosition, position);
        QCOMPARE(r.endPosition, position + more.size());
        QFile f(wav);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        QCOMPARE(qint64(all.size()), 44 + position + more.size());
        QCOMPARE(all.left(44), VoskThread::wavHeader(all.size(), 16000, 2));
        // The old data is kept exactly up to the start position; anything past it is replaced.
        QCOMPARE(all.mid(44, int(position)), QByteArray(int(position), '\x11'));
        QVERIFY(c.results().isEmpty());
    }

    void emptyRingEndsAtOnce()
    {
        const QString wav = wavPath("empty.wav");
        QFile::remove(wav);
        Collector c;
        // With no input, the run must end with no events and leave a file holding just a header
        // for 44 bytes.
        const Run r = recognise(QByteArray(), wav, c, 0, true);
        QVERIFY(r.inited);
        QVERIFY(c.ended);
        QVERIFY(c.events.isEmpty());
        QFile f(wav);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), VoskThread::wavHeader(44, 16000, 2));
    }

    void initFailures_data()
    {
        QTest::addColumn<bool>("withCtx");
        QTest::addColumn<bool>("withRing");
        QTest::addColumn<QString>("path");
        // Rows for a missing folder or a folder as path give no text, so only a non-empty error is
        // required.
        QTest::addColumn<QString>("err"); // empty: the file's own error text
        QTest::newRow("no models") << false << true << "ok.wav"
                                   << "invalid vosk models.";
        QTest::newRow("no ring") << true << false << "ok.wav"
                                 << "invalid ring-buffer.";
        QTest::newRow("folder missing") << true << true << "missing/data.wav"
                                        << "";
        QTest::newRow("path is a folder") << true << true << "."
                                          << "";
    }
    void initFailures()
    {
        QFETCH(bool, withCtx);
        QFETCH(bool, withRing);
        QFETCH(QString, path);
        QFETCH(QString, err);
        auto ring = QSharedPointer<RingBuffer>::create();
        ring->init(64000);
        VoskThread td;
        QSignalSpy hasErrSpy(&td, &VoskThread::hasErrChanged);
        QSignalSpy lastErrSpy(&td, &VoskThread::lastErrChanged);
        QVERIFY(!td.init(withCtx ? ctx : QSharedPointer<VoskModelContext>(),
                         withRing ? ring : QSharedPointer<RingBuffer>(), 16000, wavPath(path), true));
        QVERIFY(td.hasErr());
        // Both error signals are emitted exactly once for a failed init.
        QCOMPARE(hasErrSpy.count(), 1);
        QCOMPARE(lastErrSpy.count(), 1);
        if (err.isEmpty())
            QVERIFY(!td.lastErr().isEmpty());
        else
            QCOMPARE(td.lastErr(), err);
    }

    // A full disk (here: a file-size limit) ends the run cleanly, with the file, the header and
    // the offsets in step, and without leaving the producer blocked.
    void writeFailureEndsRun()
    {
        const QString wav = wavPath("full.wav");
        QFile::remove(wav);
        // 48000 data bytes (1.5 s) plus 1234, so the limit falls inside a write.
        const qint64 limit = 44 + 48000 + 1234; // mid-read, not on a read boundary
        struct rlimit old;
        QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
        struct rlimit lim = old;
        lim.rlim_cur = rlim_t(limit);
        // Ignoring SIGXFSZ makes writes past the limit fail instead of killing the process. Both
        // the limit and the handler are restored right after the run.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QVERIFY(setrlimit(RLIMIT_FSIZE, &lim) == 0);
        const QByteArray pcm = silence(0.2) + synth::speakPcm("one two three", "en", 175) + silence(0.4) +
                               synth::speakPcm("four five six seven eight", "en", 175) + silence(3.0);
        Collector c;
        Run r = recognise(pcm, wav, c, 0, false);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(r.inited);
        QVERIFY(c.ended);
        QVERIFY(r.hasErr);
        QVERIFY(!r.lastErr.isEmpty());
        QVERIFY(r.endPosition < pcm.size());
        QVERIFY(r.endPosition <= limit - 44);
        QFile f(wav);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        // File size, header and endPosition agree, and the data on disk is exactly the start of
        // the input.
        QCOMPARE(qint64(all.size()), 44 + r.endPosition);
        QCOMPARE(all.left(44), VoskThread::wavHeader(all.size(), 16000, 2));
        QCOMPARE(all.mid(44), pcm.left(int(r.endPosition)));
        // No result may point past the bytes actually written.
        for (const VoskResult& res : c.results())
            QVERIFY(res.endPos <= r.endPosition);
    }

    // Under a decimal-comma locale the library writes "conf" : 1,000000, which is no JSON: the
    // run ends at the first such result with the error, sends no words it could not read, marks
    // its results as lost and does not leave the producer blocked.
    void unreadableResultEndsRun()
    {
        const QString wav = wavPath("unreadable.wav");
        QFile::remove(wav);
        const QByteArray pcm = silence(0.2) + synth::speakPcm("one two three", "en", 175) + silence(1.5) +
                               synth::speakPcm("four five six", "en", 175) + silence(1.5);
        Collector c;
        Run r;
        {
            // The block limits CommaNumbers to the first run; the second run happens after it is
            // destroyed.
            CommaNumbers comma;
            QVERIFY2(comma.active(), "no decimal-comma locale in " SONAVERT_LOCALE_DIR);
            r = recognise(pcm, wav, c, 0, false);
        }
        QVERIFY(r.inited);
        QVERIFY(c.ended);
        QVERIFY(r.hasErr);
        QVERIFY2(r.lastErr.startsWith("Failed to read a recognition result: "), qPrintable(r.lastErr));
        QVERIFY(r.lostResults);
        // Not even partials are sent once results cannot be read.
        QVERIFY(c.events.isEmpty());
        QVERIFY(r.endPosition < pcm.size());

        // The same audio under the C convention: read in full, nothing lost.
        Collector again;
        const Run ok = recognise(pcm, wav, again, 0, false);
        QVERIFY(!ok.hasErr);
        QVERIFY(!ok.lostResults);
        // Without the comma locale, all six words come through in order.
        QCOMPARE(again.finalWords(), QString("one two three four five six").split(' '));
    }
};

QTEST_GUILESS_MAIN(TestVoskThread)
#include "tst_voskthread.moc"
