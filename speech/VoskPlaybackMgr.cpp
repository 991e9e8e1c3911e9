/*
 * Plays a byte range of the recorded WAV file through an SDL device, at a chosen speed. play()
 * reads the range under m_mutex into an in-memory WAV image and opens the device with fill() as
 * its callback. fill() runs on SDL's audio thread and copies or resamples samples without taking
 * m_mutex. Once the stretch has run out, fill() reports the stretch's generation through
 * m_endMutex and m_endCond. run() waits for that report and stops playback only if no newer play
 * or stop has happened. Notifier endings are gathered under m_mutex and sent only after it is
 * released.
 */
#include "speech/VoskPlaybackMgr.h"

#include "speech/SdlAudio.h"
#include "speech/VoskPlaybackNotif.h"
#include "speech/VoskThread.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// Offsets given to play() count from the first PCM byte, so every file seek adds the header size.
constexpr int kHeaderBytes = VoskThread::kHeaderSize;

// Band-limited interpolation: a Blackman-windowed sinc over kZeros zero
// crossings, tabulated at kRes points per crossing. Above speed 1 the kernel
// is widened so that what would fold back below the output's Nyquist is cut.
constexpr int kZeros = 8;
constexpr int kRes = 256;

// Built on first use by a thread-safe function-local static. Entry j holds the windowed sinc at u
// = j / kRes, so t[0] is 1 and t[256] is the first zero crossing. The window reaches 0 at u =
// kZeros (0.42 - 0.5 + 0.08), so the table ends without a jump.
const std::array<float, kZeros * kRes + 2>& kernelTable()
{
    static const std::array<float, kZeros* kRes + 2> table = [] {
        std::array<float, kZeros * kRes + 2> t{};
        const double pi = 3.14159265358979323846;
        for (int j = 0; j <= kZeros * kRes; ++j) {
            const double u = double(j) / kRes;
            const double sinc = j == 0 ? 1.0 : std::sin(pi * u) / (pi * u);
            const double w = 0.42 + 0.5 * std::cos(pi * u / kZeros) + 0.08 * std::cos(2 * pi * u / kZeros);
            t[size_t(j)] = float(sinc * w);
        }
        t[size_t(kZeros * kRes + 1)] = 0.0f;
        return t;
    }();
    return table;
}

// Symmetric in u and zero from kZeros on; between table points it interpolates linearly. For
// example, u = 1.002 gives x = 256.5, which yields the midpoint of t[256] and t[257].
inline float kernel(double u)
{
    u = std::fabs(u);
    if (u >= kZeros)
        return 0.0f;
    const double x = u * kRes;
    const int j = int(x);
    const float f = float(x - j);
    const auto& t = kernelTable();
    return t[size_t(j)] + (t[size_t(j) + 1] - t[size_t(j)]) * f;
}

// Weights the samples around the fractional position pos + frac by the kernel at their scaled
// distance. At speed 2 the cutoff is 0.5 and half is 16, so the taps run from pos-15 to pos+16.
// Near either end of the stretch the taps are clipped to [0, frames-1].
qint16 interpolate(const qint16* pcm, qint64 frames, qint64 pos, double frac, float speed)
{
    const double cutoff = speed > 1.0f ? 1.0 / speed : 1.0;
    const int half = int(std::ceil(kZeros / cutoff));
    double acc = 0;
    const qint64 first = std::max<qint64>(0, pos - half + 1);
    const qint64 last = std::min<qint64>(frames - 1, pos + half);
    for (qint64 i = first; i <= last; ++i)
        acc += pcm[i] * kernel(cutoff * (double(i - pos) - frac));
    // The widened kernel sums to about 1/cutoff, so this scaling brings the gain back to about 1
    // before the result is rounded and clamped to 16 bits.
    acc *= cutoff;
    return qint16(std::clamp(std::lround(acc), -32768L, 32767L));
}

// Period of about 32 ms as a power of two, so a play starts promptly.
int periodFrames(int rate)
{
    // Doubles from 64 while the double still fits in 32 ms. At 16000 Hz the limit is 512, giving
    // 512 frames; at 44100 Hz it gives 1024. Very low rates keep 64.
    int frames = 64;
    while (frames * 2 <= rate * 32 / 1000)
        frames *= 2;
    return frames;
}

} // namespace

VoskPlaybackMgr::VoskPlaybackMgr(QObject* parent)
    : QThread(parent)
{}

VoskPlaybackMgr::~VoskPlaybackMgr()
{
    {
        std::lock_guard<std::mutex> lk(m_endMutex);
        // Set under m_endMutex so that run() cannot check its predicate, miss the flag and then
        // sleep forever.
        m_quit = 1;
    }
    m_endCond.notify_all();
    wait();
    // Whoever owns the notifiers is going away with us: end silently.
    std::lock_guard<std::mutex> lk(m_mutex);
    m_notif = nullptr;
    Endings none;
    // With m_notif cleared, stopLocked adds nothing, so nothing is sent to notifiers that may
    // already be gone.
    stopLocked(none);
    m_audio.reset();
}

void VoskPlaybackMgr::init(const QString& path, int sampleRate)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    // Closing forces the next play() to reopen under the new name.
    if (m_file.isOpen())
        m_file.close();
    m_file.setFileName(path);
    m_rate = sampleRate;
}

void VoskPlaybackMgr::setSpeed(float speed)
{
    // Also catches NaN: a speed that is not positive would never advance.
    if (!(speed >= kMinSpeed))
        speed = kMinSpeed;
    if (speed > kMaxSpeed)
        speed = kMaxSpeed;
    m_speed = speed; // fill() reads it at its next period
}

void VoskPlaybackMgr::play(qlonglong fstart, qlonglong fend, VoskPlaybackNotif* notif)
{
    Endings endings;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        // Closes the device and ends the previous request (without error) before any voice field
        // is rewritten, because fill() reads those fields only while the device is open.
        stopLocked(endings);
        auto fail = [&](const QString& err) {
            if (notif)
                endings.append({notif, true, err});
        };
        // An immediately called lambda lets each check return early, while the lock is still held
        // and the endings are sent afterwards.
        [&] {
            if (!m_engineInit) {
                if (!SdlAudio::initAudio()) {
                    fail(QStringLiteral("VoskPlaybackMgr::play, player.init failed."));
                    return;
                }
                m_engineInit = 1;
            }
            if (!isRunning())
                start(QThread::InheritPriority);

            const qint64 n = fend - fstart;
            // The upper bound keeps int(n) valid for the QByteArray size.
            if (n < 1 || n > kMaxLength) {
                fail(QStringLiteral("VoskPlaybackMgr::play, invalid data length %1.").arg(n));
                return;
            }
            // A negative offset would land in the file header and play it as sound.
            if (fstart < 0) {
                fail(QStringLiteral("VoskPlaybackMgr::play, invalid start offset %1.").arg(fstart));
                return;
            }
            if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly)) {
                fail(QStringLiteral("VoskPlaybackMgr::play failed. %1").arg(m_file.errorString()));
                return;
            }
            if (!m_file.seek(fstart + kHeaderBytes)) {
                fail(QStringLiteral("VoskPlaybackMgr::play, seek failed. %1").arg(m_file.errorString()));
                return;
            }
            QByteArray pcm(int(n), Qt::Uninitialized);
            qint64 got = 0;
            while (got < n) {
                const qint64 r = m_file.read(pcm.data() + got, n - got);
                if (r <= 0)
                    break;
                got += r;
            }
            // A read that stops short (end of file) plays what was read, with an odd last byte
            // dropped. For example, 1001 bytes read become 1000.
            pcm.truncate(int(got - got % 2)); // past the end: what the file holds
            if (pcm.isEmpty()) {
                fail(QStringLiteral("VoskPlaybackMgr::play, loadMem failed"));
                return;
            }
            m_image = VoskThread::wavHeader(pcm.size() + kHeaderBytes, m_rate, 2);
            m_image.append(pcm);
            pcm.clear();

            // m_pcm points into m_image, so m_image must stay unchanged while the device is open;
            // stopLocked clears it only after close().
            m_pcm = reinterpret_cast<const qint16*>(m_image.constData() + kHeaderBytes);
            m_frames = (m_image.size() - kHeaderBytes) / 2;
            // The file holds little-endian samples; big-endian hosts swap them in place before
            // playing.
            if (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
                auto* s = reinterpret_cast<qint16*>(m_image.data() + kHeaderBytes);
                for (qint64 i = 0; i < m_frames; ++i)
                    s[i] = qFromLittleEndian(s[i]);
                m_pcm = s;
            }
            m_pos = 0;
            m_frac = 0;
            m_dataDone = false;
            m_drainSignalled = false;
            m_paused = false;
            // Tags this stretch. stopLocked increments m_gen, so a drain that fill() reports for
            // an older stretch no longer matches in run().
            m_voiceGen = ++m_gen;

            if (!m_audio)
                m_audio = std::make_unique<SdlAudio>();
            if (!m_audio->openPlayback(m_rate, 1, periodFrames(m_rate),
                                       [this](unsigned char* out, int bytes) { fill(out, bytes); })) {
                m_image.clear();
                m_pcm = nullptr;
                m_frames = 0;
                fail(QStringLiteral("VoskPlaybackMgr::play, player.init failed."));
                return;
            }
            // Stored only on success. A failed request is reported by fail() alone, so stopLocked
            // never reports it a second time.
            m_notif = notif;
            m_audio->setPaused(false);
        }();
    }
    // Sent outside m_mutex, so a directly connected slot that calls play() or stop() does not
    // block on the non-recursive mutex.
    send(endings);
}

void VoskPlaybackMgr::stop()
{
    Endings endings;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        stopLocked(endings);
    }
    send(endings);
}

void VoskPlaybackMgr::pause()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    if (m_audio && m_audio->isOpen()) {
        m_paused = true;
        m_audio->setPaused(true);
    }
}

void VoskPlaybackMgr::resume()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    // Only resumes a pause made by pause(); on a device that is not paused this does nothing.
    if (m_audio && m_audio->isOpen() && m_paused) {
        m_paused = false;
        m_audio->setPaused(false);
    }
}

void VoskPlaybackMgr::stopLocked(Endings& endings)
{
    if (m_audio)
        m_audio->close(); // waits for SDL's audio thread; fill() never takes m_mutex
    m_image.clear();
    m_pcm = nullptr;
    m_frames = 0;
    m_paused = false;
    ++m_gen; // a drain reported for the old stretch no longer applies
    if (m_notif)
        endings.append({m_notif, false, QString()});
    m_notif = nullptr;
}

void VoskPlaybackMgr::send(const Endings& endings)
{
    for (const Ending& e : endings)
        e.notif->notifyEnded(e.hasErr, e.err);
}

void VoskPlaybackMgr::run()
{
    quint64 handled = 0;
    for (;;) {
        quint64 drained = 0;
        {
            std::unique_lock<std::mutex> lk(m_endMutex);
            // handled holds the last drain generation seen, so each report wakes the loop once.
            m_endCond.wait(lk, [&] { return m_quit || m_drainedGen != handled; });
            if (m_quit)
                return;
            drained = handled = m_drainedGen;
        }
        Endings endings;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            // Example: play() finds m_gen at 4; stopLocked makes it 5 and the stretch gets 6.
            // fill() later reports 6, m_gen is still 6, and the stretch is stopped and its end
            // sent. If stop() or another play() had run in between, m_gen would differ and the
            // report would be ignored.
            if (m_gen == drained)
                stopLocked(endings);
        }
        send(endings);
    }
}

void VoskPlaybackMgr::fill(unsigned char* out, int bytes)
{
    auto* o = reinterpret_cast<qint16*>(out);
    // Mono 16-bit output: one frame is two bytes.
    const int n = bytes / 2;
    int i = 0;
    if (m_pcm && m_pos < m_frames) {
        const float sp = m_speed.load();
        if (sp == 1.0f) {
            // Normal speed copies the samples as they are; a fraction left by
            // an earlier speed is dropped (under half a sample).
            if (m_frac >= 0.5)
                ++m_pos;
            m_frac = 0;
            const qint64 k = std::min<qint64>(n, m_frames - m_pos);
            if (k > 0) {
                std::memcpy(o, m_pcm + m_pos, size_t(k) * 2);
                m_pos += k;
                i = int(k);
            }
        } else {
            // Each output sample advances the read position by the speed. At 1.5, starting at pos
            // 10 with frac 0, samples are taken at 10.0, 11.5, 13.0, and so on.
            while (i < n && m_pos < m_frames) {
                o[i++] = interpolate(m_pcm, m_frames, m_pos, m_frac, sp);
                m_frac += sp;
                const double whole = std::floor(m_frac);
                m_pos += qint64(whole);
                m_frac -= whole;
            }
        }
    }
    if (i < n)
        std::memset(o + i, 0, size_t(n - i) * 2);
    // Zeroes an odd trailing byte that no whole sample covers.
    std::memset(out + n * 2, 0, size_t(bytes - n * 2));

    if (m_pcm && m_pos >= m_frames && !m_drainSignalled) {
        // Report the end one silent period after the last sample, so that
        // sample has left for the device before it is closed.
        if (m_dataDone) {
            m_drainSignalled = true;
            signalDrained(m_voiceGen);
        } else {
            m_dataDone = true;
        }
    }
}

void VoskPlaybackMgr::signalDrained(quint64 gen)
{
    {
        std::lock_guard<std::mutex> lk(m_endMutex);
        // Written under m_endMutex to pair with run()'s predicate wait. Because m_endMutex is
        // never held around a device close, this cannot block against stopLocked waiting for this
        // callback.
        m_drainedGen = gen;
    }
    m_endCond.notify_all();
}
