/*
 * Runs one decoding pass on the thread. run checks what init set and hands over to a DecodeRun.
 * Its exec opens the file through the file protocol and direct demuxers only, decodes the packets
 * of the first audio stream it meets, and gathers the decoded samples into chunks of up to one
 * second in the input's format. Each full chunk is resampled to the target rate and format and put
 * into the ring. A ring that takes nothing, an error or a stop request ends the pass. convertSkip
 * drops input by stream time and skipBytes drops output bytes, so that a pass can continue an
 * earlier one.
 */
#include "speech/AudioFFMpegDecodeThread.h"

#include "speech/RingBuffer.h"

#include <QByteArray>

#include <memory>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

namespace {

struct FormatCloser
{
    // Each freer lets unique_ptr release its object with the matching FFmpeg call. Those calls
    // take the pointer's address, so they get a local copy.
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct CodecFreer
{
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct SwrFreer
{
    void operator()(SwrContext* p) const { swr_free(&p); }
};
struct FrameFreer
{
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketFreer
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

// Sample planes allocated by av_samples_alloc_array_and_samples.
class SampleBuffer
{
public:
    SampleBuffer() = default;
    SampleBuffer(const SampleBuffer&) = delete;
    SampleBuffer& operator=(const SampleBuffer&) = delete;
    ~SampleBuffer() { reset(); }

    // One block holds all planes: m_data[0] is that block and m_data is the array of plane
    // pointers into it, so reset frees m_data[0] before the array.
    bool alloc(int channels, int samples, AVSampleFormat fmt)
    {
        reset();
        if (av_samples_alloc_array_and_samples(&m_data, nullptr, channels, samples, fmt, 0) < 0) {
            // Leaves the buffer empty after a failed allocation.
            m_data = nullptr;
            return false;
        }
        m_capacity = samples;
        return true;
    }
    void reset()
    {
        if (m_data) {
            av_freep(&m_data[0]);
            av_freep(&m_data);
        }
        m_capacity = 0;
    }
    // Room for `samples`, keeping the first `keep` samples held now.
    bool grow(int channels, int samples, AVSampleFormat fmt, int keep)
    {
        if (samples <= m_capacity)
            return true;
        // The larger buffer is built aside and swapped in, so a failed allocation keeps the held
        // samples. The old block is freed when bigger goes out of scope.
        SampleBuffer bigger;
        if (!bigger.alloc(channels, samples, fmt))
            return false;
        if (keep > 0)
            av_samples_copy(bigger.m_data, m_data, 0, 0, keep, channels, fmt);
        std::swap(m_data, bigger.m_data);
        std::swap(m_capacity, bigger.m_capacity);
        return true;
    }
    uint8_t** data() const { return m_data; }
    int capacity() const { return m_capacity; }

private:
    uint8_t** m_data = nullptr;
    int m_capacity = 0;
};

// Demuxers that open further files or URLs named inside the input. A user's
// file must not make the decoder read anything but itself.
bool isIndirectDemuxer(const char* name)
{
    static const char* const indirect[] = {"concat", "hls", "dash", "imf"};
    for (const char* n : indirect) {
        if (qstrcmp(name, n) == 0)
            return true;
    }
    return false;
}

const QByteArray& formatWhitelist()
{
    // Built once per process: a comma-separated list of every registered demuxer except the
    // indirect ones. It is passed as format_whitelist, so probing cannot pick the others.
    static const QByteArray list = [] {
        QByteArray out;
        void* it = nullptr;
        while (const AVInputFormat* f = av_demuxer_iterate(&it)) {
            if (isIndirectDemuxer(f->name))
                continue;
            if (!out.isEmpty())
                out += ',';
            out += f->name;
        }
        return out;
    }();
    return list;
}

// The resampler's sensible range. A header may claim any rate; one second of input at a rate
// in the hundreds of megahertz would be gigabytes of buffer.
constexpr int kMaxSampleRate = 768000;

QString unsupportedRate(int rate)
{
    return QStringLiteral("Unsupported sample rate %1 Hz.").arg(rate);
}

} // namespace

// One decoding run; owns every FFmpeg object of it.
class DecodeRun
{
public:
    // m_skipLeft starts at the thread's skipBytes and counts down as output is dropped. run has
    // already checked that m_ring is set.
    explicit DecodeRun(AudioFFMpegDecodeThread& t)
        : m_t(t)
        , m_ring(*t.m_ring)
        , m_skipLeft(t.skipBytes)
    {}
    // m_inLayout is the only member without an owning wrapper, so it is released here.
    ~DecodeRun() { av_channel_layout_uninit(&m_inLayout); }

    void exec();

private:
    // Go continues. End means the input is exhausted. Refused means the ring took no bytes. Fail
    // means hasErr and lastErr are set.
    enum class Flow { Go, End, Refused, Fail };

    Flow fail(const QString& msg)
    {
        m_t.hasErr = true;
        m_t.lastErr = msg;
        return Flow::Fail;
    }

    Flow openInput();
    Flow readLoop();
    Flow handlePacket(AVPacket* pkt);
    Flow setupDecoder();
    Flow receiveFrames();
    Flow handleFrame(AVFrame* frame);
    Flow setupResampler(const AVFrame* frame, const AVChannelLayout& layout);
    Flow flushChunk();
    Flow drainResampler();
    Flow convertAndPut(const uint8_t** in, int count);
    Flow putAll(const uint8_t* data, int bytes);
    // Silent while output is still being dropped, except for the report at the end.
    void emitProgress(bool atEnd = false)
    {
        if (m_skipLeft <= 0 || atEnd)
            emit m_t.progress(m_cur, m_total, m_totalMsecs);
    }

    AudioFFMpegDecodeThread& m_t;
    RingBuffer& m_ring;

    FormatPtr m_fmt;
    CodecPtr m_dec;
    SwrPtr m_swr;
    FramePtr m_frame;
    PacketPtr m_pkt;
    AVStream* m_stream = nullptr;

    // Input chunk: one second of input in the decoder's own format.
    SampleBuffer m_ibuf;
    int m_ibufCount = 0;
    AVSampleFormat m_inFmt = AV_SAMPLE_FMT_NONE;
    int m_inRate = 0;
    AVChannelLayout m_inLayout{};

    SampleBuffer m_obuf;

    qint64 m_skipLeft = 0;
    qint64 m_cur = 0;
    qint64 m_total = 0;
    qint64 m_totalMsecs = 0;
};

DecodeRun::Flow DecodeRun::openInput()
{
    const QByteArray path = m_t.m_filePath.toUtf8();
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    av_dict_set(&opts, "format_whitelist", formatWhitelist().constData(), 0);

    AVFormatContext* raw = nullptr;
    int ret = avformat_open_input(&raw, path.constData(), nullptr, &opts);
    // avformat_open_input removes the options it used from opts, and whatever remains is freed
    // here.
    av_dict_free(&opts);
    if (ret < 0)
        return fail(QStringLiteral("avformat_open_input failed, return %1.").arg(ret));
    // The context is owned only after a successful open; a failed open leaves raw null.
    m_fmt.reset(raw);

    ret = avformat_find_stream_info(m_fmt.get(), nullptr);
    if (ret < 0)
        return fail(QStringLiteral("avformat_find_stream_info failed, return %1.").arg(ret));

    // The container's duration is in microseconds. Example: 90,000,000 gives 90,000 ms.
    if (m_fmt->duration != AV_NOPTS_VALUE && m_fmt->duration > 0)
        m_totalMsecs = m_fmt->duration / 1000;
    return Flow::Go;
}

DecodeRun::Flow DecodeRun::setupDecoder()
{
    const int rate = m_stream->codecpar->sample_rate;
    // Rejects a rate the header claims outside 1 to 768000 before any decoder is made.
    if (rate <= 0 || rate > kMaxSampleRate)
        return fail(unsupportedRate(rate));
    const AVCodec* codec = avcodec_find_decoder(m_stream->codecpar->codec_id);
    if (!codec)
        return fail(QStringLiteral("avcodec_find_decoder failed."));
    m_dec.reset(avcodec_alloc_context3(codec));
    if (!m_dec || avcodec_parameters_to_context(m_dec.get(), m_stream->codecpar) < 0)
        return fail(QStringLiteral("Failed to copy in_stream codecpar to codec context."));
    // Lets the decoder read packet timestamps in the stream's time base.
    m_dec->pkt_timebase = m_stream->time_base;
    if (avcodec_open2(m_dec.get(), codec, nullptr) != 0)
        return fail(QStringLiteral("avcodec_open2 failed."));
    return Flow::Go;
}

DecodeRun::Flow DecodeRun::setupResampler(const AVFrame* frame, const AVChannelLayout& layout)
{
    // Runs for the first frame and after each format change. The old resampler, chunk and layout
    // go before the new ones are made. Example of the chunk size: 1152-sample frames at 44100 Hz
    // start it at 1152 samples, and it never grows past 44356.
    m_swr.reset();
    m_ibuf.reset();
    m_ibufCount = 0;
    av_channel_layout_uninit(&m_inLayout);

    m_inFmt = AVSampleFormat(frame->format);
    m_inRate = frame->sample_rate;
    if (m_inRate <= 0 || m_inRate > kMaxSampleRate)
        return fail(unsupportedRate(m_inRate));
    // Sized by the frames it takes, up to one second: a short file never needs a whole second.
    if (av_channel_layout_copy(&m_inLayout, &layout) < 0 ||
        !m_ibuf.alloc(m_inLayout.nb_channels, qMin(qMax(frame->nb_samples, 256), m_inRate + 256), m_inFmt))
        return fail(QStringLiteral("ibuf alloc failed."));

    AVChannelLayout outLayout;
    // The output layout is the default for m_channels, which init sets to 1.
    av_channel_layout_default(&outLayout, m_t.m_channels);
    SwrContext* swr = nullptr;
    const int ret = swr_alloc_set_opts2(&swr, &outLayout, m_t.m_sampleFmt, m_t.m_sampleRate, &m_inLayout, m_inFmt,
                                        m_inRate, 0, nullptr);
    av_channel_layout_uninit(&outLayout);
    // Taken into ownership even when ret is negative, so any context that was allocated is still
    // freed.
    m_swr.reset(swr);
    if (ret < 0)
        return fail(QStringLiteral("swr_alloc_set_opts2 return %1.").arg(ret));
    if (!m_swr || swr_init(m_swr.get()) < 0)
        return fail(QStringLiteral("swr_init failed."));
    return Flow::Go;
}

DecodeRun::Flow DecodeRun::putAll(const uint8_t* data, int bytes)
{
    // Output is dropped before it reaches the ring. Example: with skipBytes 40000 and 32000-byte
    // chunks, the first chunk is dropped whole and the second loses its first 8000 bytes.
    if (m_skipLeft > 0) {
        const int n = int(qMin<qint64>(m_skipLeft, bytes));
        m_skipLeft -= n;
        data += n;
        bytes -= n;
    }
    while (bytes > 0) {
        // A put may take fewer bytes than offered, so the rest is offered again. A put that takes
        // nothing ends the pass as Refused.
        const int n = m_ring.put(data, bytes, true);
        if (n <= 0)
            return Flow::Refused;
        data += n;
        bytes -= n;
    }
    return Flow::Go;
}

DecodeRun::Flow DecodeRun::convertAndPut(const uint8_t** in, int count)
{
    // swr_get_out_samples bounds what count input samples plus the resampler's buffered samples
    // can yield, so one swr_convert call writes everything.
    const int need = swr_get_out_samples(m_swr.get(), count);
    if (need < 0)
        return fail(QStringLiteral("swr_convert return %1.").arg(need));
    // Even a zero estimate gets room for one sample, so a flush is never skipped.
    const int want = qMax(need, 1);
    // m_obuf only grows. alloc discards its content, which is harmless because each call empties
    // the buffer into the ring before it returns.
    if (want > m_obuf.capacity() && !m_obuf.alloc(m_t.m_channels, want, m_t.m_sampleFmt))
        return fail(QStringLiteral("obuf alloc failed."));
    const int n = swr_convert(m_swr.get(), m_obuf.data(), m_obuf.capacity(), in, count);
    if (n < 0)
        return fail(QStringLiteral("swr_convert return %1.").arg(n));
    // Example: 16000 mono samples of 2-byte s16 give 32000 bytes. Plane 0 holds them all because
    // the output has one channel.
    const int bytes = n * m_t.m_channels * av_get_bytes_per_sample(m_t.m_sampleFmt);
    return putAll(m_obuf.data()[0], bytes);
}

DecodeRun::Flow DecodeRun::flushChunk()
{
    if (!m_swr || m_ibufCount == 0)
        return Flow::Go;
    const int count = m_ibufCount;
    // The count is cleared before the conversion, so the chunk counts as used whatever the
    // outcome.
    m_ibufCount = 0;
    return convertAndPut(const_cast<const uint8_t**>(m_ibuf.data()), count);
}

DecodeRun::Flow DecodeRun::drainResampler()
{
    if (!m_swr)
        return Flow::Go;
    // A null input with count 0 makes swr_convert return the samples it still buffers.
    return convertAndPut(nullptr, 0);
}

DecodeRun::Flow DecodeRun::handleFrame(AVFrame* frame)
{
    // The position advances by each frame's duration in the stream's time base. Without a duration
    // it comes from the sample count: for example, 1152 samples at 44100 Hz with time base 1/44100
    // give 1152.
    qint64 dur = frame->pkt_duration;
    if (dur <= 0 && frame->sample_rate > 0)
        dur = av_rescale_q(frame->nb_samples, AVRational{1, frame->sample_rate}, m_stream->time_base);
    if (dur > 0)
        m_cur += dur;
    // Input an earlier run already converted.
    if (m_t.convertSkip > 0 && m_cur <= m_t.convertSkip)
        return Flow::Go;
    if (frame->nb_samples <= 0)
        return Flow::Go;

    AVChannelLayout layout{};
    // An unspecified order gets the default layout for its channel count, so the comparison with
    // m_inLayout works on a real layout.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&layout, &frame->ch_layout) < 0)
        return fail(QStringLiteral("ibuf alloc failed."));

    Flow f = Flow::Go;
    if (!m_swr) {
        f = setupResampler(frame, layout);
    } else if (frame->format != m_inFmt || frame->sample_rate != m_inRate ||
               av_channel_layout_compare(&layout, &m_inLayout) != 0) {
        // The stream changed its format mid-way: finish the old one first.
        f = flushChunk();
        if (f == Flow::Go)
            f = drainResampler();
        if (f == Flow::Go)
            f = setupResampler(frame, layout);
    }
    // This copy is freed on every path that reaches here; m_inLayout keeps its own copy.
    av_channel_layout_uninit(&layout);
    if (f != Flow::Go)
        return f;

    // Fill one-second chunks; a frame longer than the rest of a chunk
    // spills into the next ones.
    const int channels = m_inLayout.nb_channels;
    int offset = 0;
    while (offset < frame->nb_samples) {
        // n is what still fits in the current one-second chunk. Example: at 44100 Hz with 44000
        // samples held, a 1152-sample frame puts 100 here and flushes, then puts the other 1052
        // into the next chunk.
        const int n = qMin(m_inRate - m_ibufCount, frame->nb_samples - offset);
        // The buffer doubles as needed, never beyond one second plus 256 samples.
        if (m_ibufCount + n > m_ibuf.capacity() &&
            !m_ibuf.grow(channels, qMin(qMax(2 * m_ibuf.capacity(), m_ibufCount + n), m_inRate + 256), m_inFmt,
                         m_ibufCount))
            return fail(QStringLiteral("ibuf alloc failed."));
        av_samples_copy(m_ibuf.data(), frame->extended_data, m_ibufCount, offset, n, channels, m_inFmt);
        m_ibufCount += n;
        offset += n;
        // A chunk short of a full second waits for later frames; only full chunks flush here.
        if (m_ibufCount < m_inRate)
            break;
        f = flushChunk();
        if (f != Flow::Go)
            return f;
        emitProgress();
    }
    return Flow::Go;
}

DecodeRun::Flow DecodeRun::receiveFrames()
{
    for (;;) {
        // Takes every frame the decoder holds. EAGAIN means it needs another packet, and EOF means
        // it has been drained.
        const int ret = avcodec_receive_frame(m_dec.get(), m_frame.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return Flow::Go;
        if (ret < 0)
            return fail(QStringLiteral("avcodec_receive_frame return %1.").arg(ret));
        const Flow f = handleFrame(m_frame.get());
        // Unreferenced before any return, so the frame can be reused by the next receive.
        av_frame_unref(m_frame.get());
        if (f != Flow::Go)
            return f;
    }
}

DecodeRun::Flow DecodeRun::handlePacket(AVPacket* pkt)
{
    // The first audio packet read fixes the stream; packets of other streams before it are
    // skipped.
    if (!m_stream) {
        AVStream* st = m_fmt->streams[pkt->stream_index];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            return Flow::Go;
        m_stream = st;
        // The total is in the stream's time base. It comes from the stream, or else from the
        // container's microseconds rescaled, and is 0 when unknown.
        m_total = st->duration;
        if (m_total == AV_NOPTS_VALUE) {
            m_total =
                m_fmt->duration != AV_NOPTS_VALUE ? av_rescale_q(m_fmt->duration, AV_TIME_BASE_Q, st->time_base) : 0;
        }
        if (m_total < 0)
            m_total = 0;
    }
    if (pkt->stream_index != m_stream->index)
        return Flow::Go;

    if (!m_dec) {
        const Flow f = setupDecoder();
        if (f != Flow::Go)
            return f;
    }

    const int ret = avcodec_send_packet(m_dec.get(), pkt);
    // A damaged packet is skipped instead of ending the pass.
    if (ret == AVERROR_INVALIDDATA)
        return Flow::Go;
    if (ret < 0)
        return fail(QStringLiteral("avcodec_send_packet failed. return %1.").arg(ret));
    return receiveFrames();
}

DecodeRun::Flow DecodeRun::readLoop()
{
    for (;;) {
        // End of file and read errors both end the input.
        if (av_read_frame(m_fmt.get(), m_pkt.get()) != 0)
            return Flow::End;
        const Flow f = handlePacket(m_pkt.get());
        av_packet_unref(m_pkt.get());
        if (f != Flow::Go)
            return f;
        // A stop returns Go, so exec does not take it for the end of the input.
        if (m_t.stopRequested.load())
            return Flow::Go;
    }
}

void DecodeRun::exec()
{
    if (openInput() != Flow::Go)
        return;

    bool atEnd = false;

    // With a stop already requested, nothing is read and no resampler exists, so only the checks
    // below remain.
    if (!m_t.stopRequested.load()) {
        m_frame.reset(av_frame_alloc());
        m_pkt.reset(av_packet_alloc());
        if (!m_frame || !m_pkt) {
            fail(QStringLiteral("ibuf alloc failed."));
            return;
        }
        Flow f = readLoop();
        atEnd = f == Flow::End;
        if (f == Flow::End && m_dec) {
            // Take the frames the decoder still holds.
            const int ret = avcodec_send_packet(m_dec.get(), nullptr);
            f = ret < 0 ? Flow::Go : receiveFrames();
        }
        // A stop leaves f at Go, so the final report and flush below still run.
        if (f == Flow::Fail || f == Flow::Refused)
            return;
    }

    if (m_swr) {
        // Packet durations rarely add up to the stream's length (MP3, Ogg, Matroska), and an
        // estimated length may fall short: a file decoded to its end reports cur equal to total.
        if (atEnd && !m_t.stopRequested.load()) {
            // Example: total 1000 with cur 980 reports 1000 of 1000, while cur 1020 raises the
            // total to 1020.
            if (m_total > m_cur)
                m_cur = m_total;
            else
                m_total = m_cur;
        }
        emitProgress(true);
        // A refused put here only skips to the next step.
        if (flushChunk() == Flow::Fail || drainResampler() == Flow::Fail)
            return;
    }
    // Without a stop, reaching here means the whole input was read.
    if (!m_t.stopRequested.load())
        m_t.reachedEnd = true;
}

AudioFFMpegDecodeThread::AudioFFMpegDecodeThread(QObject* parent)
    : QThread(parent)
{}

AudioFFMpegDecodeThread::~AudioFFMpegDecodeThread()
{
    if (isRunning()) {
        stopRequested = 1;
        // Release a put blocked on a full ring nobody drains any more.
        if (m_ring)
            m_ring->stop();
        // Waits for run to return, so the DecodeRun never outlives the object it refers to.
        wait();
    }
}

void AudioFFMpegDecodeThread::init(QSharedPointer<RingBuffer> ring, const QString& filePath, int sampleRate,
                                   AVSampleFormat sampleFmt)
{
    m_ring = std::move(ring);
    m_filePath = filePath;
    m_sampleRate = sampleRate;
    m_sampleFmt = sampleFmt;
    // Output is always mono.
    m_channels = 1;
}

void AudioFFMpegDecodeThread::run()
{
    // Each start clears the outcome, so a restarted thread does not report the previous pass.
    reachedEnd = false;
    hasErr = false;
    lastErr.clear();
    if (!m_ring || m_sampleRate <= 0 || m_sampleFmt == AV_SAMPLE_FMT_NONE) {
        hasErr = true;
        lastErr = QStringLiteral("Decoder not initialised.");
        return;
    }
    // The temporary owns every FFmpeg object of the pass and frees them as run returns.
    DecodeRun(*this).exec();
}
