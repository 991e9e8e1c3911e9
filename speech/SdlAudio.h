#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The one place that talks to the SDL audio subsystem: process-wide start-up,
// device listing, and one open device (playback through a callback, capture
// through SDL's queue). Audio is always signed 16-bit native-endian; SDL
// converts to whatever the hardware wants. The driver is SDL's choice unless
// SDL_AUDIODRIVER names one.
class SdlAudio
{
public:
    // Fills `bytes` bytes of output; runs on SDL's audio thread under the
    // device lock, so it must not block.
    using Fill = std::function<void(unsigned char* out, int bytes)>;

    SdlAudio();
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Starts SDL audio once for the process, on the GUI thread; after a success
    // later calls return at once. Monitor sources are included in capture lists.
    static bool initAudio(QString* err = nullptr);
    // Names of the capture devices in the order the system lists them;
    // nothing when they cannot be listed.
    static std::optional<QStringList> captureDeviceNames();
    static QString driverName();

    // Opens a device, paused. `frames` is the period in sample frames.
    bool openPlayback(int rate, int channels, int frames, Fill fill, QString* err = nullptr);
    // An empty name is the default capture device.
    bool openCapture(const QString& name, int rate, int channels, int frames, QString* err = nullptr);
    // Stops the device thread and releases the device; never call it from
    // inside the fill callback or while holding lock().
    void close();
    bool isOpen() const { return m_dev != 0; }

    void setPaused(bool paused);
    bool isPaused() const;
    // Bytes of one period as SDL delivers it.
    int periodBytes() const { return m_periodBytes; }

    // Excludes the fill callback while the caller changes what it reads.
    void lock();
    void unlock();

    // Capture queue.
    int queuedBytes() const;
    int dequeue(void* dst, int bytes);
    void clearQueue();

private:
    static void fillTrampoline(void* self, unsigned char* out, int bytes);
    bool open(const QString& name, bool capture, int rate, int channels, int frames, QString* err);

    unsigned int m_dev = 0; // SDL_AudioDeviceID, 0 when closed
    int m_periodBytes = 0;
    Fill m_fill;
};
