#include "speech/SdlAudio.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <SDL.h>

#include <cstring>

namespace {

QMutex gInitMutex;
bool gInitDone = false;
bool gInitOk = false;
QString gInitErr;

QString sdlError()
{
    return QString::fromUtf8(SDL_GetError());
}

} // namespace

SdlAudio::SdlAudio() = default;

SdlAudio::~SdlAudio()
{
    close();
}

bool SdlAudio::initAudio(QString* err)
{
    QMutexLocker lock(&gInitMutex);
    if (!gInitDone) {
        Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
        // Loopback capture on Linux comes from the sound server's monitor sources.
        SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
        // SDL would take SIGTERM and SIGINT for its own event queue; the program turns them
        // into its own quit instead.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        const QString app = QCoreApplication::applicationName();
        if (!app.isEmpty())
            SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, app.toUtf8().constData());
        gInitOk = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        gInitErr = gInitOk ? QString() : sdlError();
        // A failure leaves nothing behind, so a later call may try again
        // (a sound server started after us). Success lasts until the process ends.
        gInitDone = gInitOk;
    }
    if (err)
        *err = gInitErr;
    return gInitOk;
}

std::optional<QStringList> SdlAudio::captureDeviceNames()
{
    if (!initAudio())
        return std::nullopt;
    const int n = SDL_GetNumAudioDevices(1);
    if (n < 0)
        return std::nullopt;
    QStringList names;
    for (int i = 0; i < n; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 1);
        names << QString::fromUtf8(name ? name : "");
    }
    return names;
}

QString SdlAudio::driverName()
{
    const char* d = SDL_GetCurrentAudioDriver();
    return d ? QString::fromUtf8(d) : QString();
}

bool SdlAudio::openPlayback(int rate, int channels, int frames, Fill fill, QString* err)
{
    close(); // the old device's thread may still be calling m_fill
    m_fill = std::move(fill);
    return open(QString(), false, rate, channels, frames, err);
}

bool SdlAudio::openCapture(const QString& name, int rate, int channels, int frames, QString* err)
{
    close();
    m_fill = nullptr;
    return open(name, true, rate, channels, frames, err);
}

bool SdlAudio::open(const QString& name, bool capture, int rate, int channels, int frames, QString* err)
{
    close();
    QString initErr;
    if (!initAudio(&initErr)) {
        if (err)
            *err = initErr;
        return false;
    }
    if (rate <= 0 || channels <= 0 || frames <= 0 || frames > 0xFFFF) {
        if (err)
            *err = QStringLiteral("invalid audio format");
        return false;
    }
    SDL_AudioSpec want;
    std::memset(&want, 0, sizeof want);
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = Uint8(channels);
    want.samples = Uint16(frames);
    if (!capture) {
        want.callback = &SdlAudio::fillTrampoline;
        want.userdata = this;
    } // capture: no callback, SDL queues what it records
    SDL_AudioSpec have;
    const QByteArray utf8 = name.toUtf8();
    // No format changes allowed: SDL converts, so the caller's bytes are what it gets.
    const SDL_AudioDeviceID dev =
        SDL_OpenAudioDevice(name.isEmpty() ? nullptr : utf8.constData(), capture ? 1 : 0, &want, &have, 0);
    if (dev == 0) {
        if (err)
            *err = sdlError();
        return false;
    }
    m_dev = dev;
    m_periodBytes = int(have.size);
    if (m_periodBytes <= 0)
        m_periodBytes = frames * channels * 2;
    return true;
}

void SdlAudio::close()
{
    if (m_dev != 0) {
        SDL_CloseAudioDevice(m_dev);
        m_dev = 0;
    }
    m_periodBytes = 0;
}

void SdlAudio::setPaused(bool paused)
{
    if (m_dev != 0)
        SDL_PauseAudioDevice(m_dev, paused ? 1 : 0);
}

bool SdlAudio::isPaused() const
{
    return m_dev == 0 || SDL_GetAudioDeviceStatus(m_dev) != SDL_AUDIO_PLAYING;
}

void SdlAudio::lock()
{
    if (m_dev != 0)
        SDL_LockAudioDevice(m_dev);
}

void SdlAudio::unlock()
{
    if (m_dev != 0)
        SDL_UnlockAudioDevice(m_dev);
}

int SdlAudio::queuedBytes() const
{
    return m_dev != 0 ? int(SDL_GetQueuedAudioSize(m_dev)) : 0;
}

int SdlAudio::dequeue(void* dst, int bytes)
{
    if (m_dev == 0 || bytes <= 0)
        return 0;
    return int(SDL_DequeueAudio(m_dev, dst, Uint32(bytes)));
}

void SdlAudio::clearQueue()
{
    if (m_dev != 0)
        SDL_ClearQueuedAudio(m_dev);
}

void SdlAudio::fillTrampoline(void* self, unsigned char* out, int bytes)
{
    auto* a = static_cast<SdlAudio*>(self);
    if (a->m_fill)
        a->m_fill(out, bytes);
    else
        std::memset(out, 0, size_t(bytes));
}
