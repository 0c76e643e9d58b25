// The FFmpeg side of media playback: demuxing, decoding and converting to the two forms the
// players take (YUY2 rows and 16-bit samples).
#include "platform/video/Media_Decoder.h"

#include <algorithm>
#include <cerrno>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr AVRational kUnits = {1, 10000000};
constexpr int64_t kUnitsPerMicrosecond = 10;
// The largest frame taken, in pixels each way: a frame takes 6 bytes a pixel between its YUY2
// rows and the pixels made of them.
constexpr int kLargestSide = 8192;
// A video frame this close before the seek target is still shown: it is on screen at the target.
constexpr int64_t kVideoFrameSlack = 400000;

// The library counts in microseconds, so 1500000 (1.5 s) becomes 15000000. AV_NOPTS_VALUE, which
// means no time is known, is answered with 0 before the multiplication, which it would overflow.
int64_t ToUnits(int64_t microseconds)
{
    return microseconds == AV_NOPTS_VALUE ? 0 : microseconds * kUnitsPerMicrosecond;
}

// Leaves the choice among several streams of a type to the library's own ranking, and gives -1
// when there is none. No packet carries stream index -1, so Next can compare against it without a
// further check.
int FindStream(AVFormatContext* pFormat, AVMediaType type)
{
    const int index = av_find_best_stream(pFormat, type, -1, -1, nullptr, 0);
    if (index < 0)
        return -1;
    // A cover picture in a sound file is not a video.
    return (pFormat->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0 ? -1 : index;
}

} // namespace

// The library's free functions accept null, so this also serves a decoder whose open failed
// halfway or was never tried. The codec contexts and the format context belong to this object
// alone.
MediaDecoder::~MediaDecoder()
{
    sws_freeContext(m_pScaler);
    swr_free(&m_pResampler);
    av_frame_free(&m_pFrame);
    av_packet_free(&m_pPacket);
    avcodec_free_context(&m_pVideo);
    avcodec_free_context(&m_pAudio);
    avformat_close_input(&m_pFormat);
}

// The library calls this while it waits in a blocking operation, and a 1 makes that operation
// fail. Abort works at any time, the deadline just while Open has set it; later reads are bounded
// by the rw_timeout option instead.
int MediaDecoder::InterruptCallback(void* pDecoder)
{
    const MediaDecoder* pSelf = static_cast<MediaDecoder*>(pDecoder);
    return pSelf->m_abort || (pSelf->m_openDeadline != 0 && av_gettime_relative() > pSelf->m_openDeadline) ? 1 : 0;
}

int32_t MediaDecoder::Open(const char* url, bool wantVideo, bool wantAudio, int64_t stallLimit)
{
    // The open runs on the game's thread: a server that answers slowly or not at all must not
    // hold it, however it trickles its bytes.
    m_openDeadline = stallLimit > 0 ? av_gettime_relative() + stallLimit : 0;
    // Every way out of OpenWithin comes back here, so the deadline is cleared on failure too. Left
    // set, it would cut off reads during playing as soon as it had passed.
    const int32_t error = OpenWithin(url, wantVideo, wantAudio, stallLimit);
    m_openDeadline = 0;
    return error;
}

// Builds everything that Next relies on. A failure returns at once and leaves what was already
// allocated to the destructor, so no branch here needs its own cleanup.
int32_t MediaDecoder::OpenWithin(const char* url, bool wantVideo, bool wantAudio, int64_t stallLimit)
{
    // A file that cannot be played fails its open, which the callers report; the libraries' own
    // complaints (and those of a read cut short by a close) would only clutter the error stream.
    static const bool s_quiet = (av_log_set_level(AV_LOG_FATAL), true);
    (void)s_quiet;
    m_pFormat = avformat_alloc_context();
    m_pFrame = av_frame_alloc();
    m_pPacket = av_packet_alloc();
    if (m_pFormat == nullptr || m_pFrame == nullptr || m_pPacket == nullptr)
        return AVERROR(ENOMEM);
    // Set before the open, so that connecting and probing can already be interrupted. This object
    // has to stay at its address while the context lives, which the deleted copy operations help
    // to ensure.
    m_pFormat->interrupt_callback = AVIOInterruptCB{InterruptCallback, this};
    AVDictionary* pOptions = nullptr;
    av_dict_set(&pOptions, "protocol_whitelist", "file,http,https,tcp,tls", 0);
    // Every later read gives up too once the server has sent nothing for that long.
    if (stallLimit > 0)
        av_dict_set_int(&pOptions, "rw_timeout", stallLimit, 0);
    int error = avformat_open_input(&m_pFormat, url, nullptr, &pOptions);
    // The library leaves the options it did not use in the dictionary, so it is freed whether the
    // open succeeded or not.
    av_dict_free(&pOptions);
    if (error < 0)
        return error; // the context is freed on failure
    // Reads ahead into the file to fill in sizes, formats and times that the header may lack; on a
    // slow server this can block as well, and the open deadline covers it.
    if ((error = avformat_find_stream_info(m_pFormat, nullptr)) < 0)
        return error;
    m_videoIndex = wantVideo ? FindStream(m_pFormat, AVMEDIA_TYPE_VIDEO) : -1;
    m_audioIndex = wantAudio ? FindStream(m_pFormat, AVMEDIA_TYPE_AUDIO) : -1;
    // The demuxer drops the packets of streams marked this way, which spares Next from reading
    // them just to throw them away.
    for (unsigned i = 0; i < m_pFormat->nb_streams; ++i)
        if (static_cast<int>(i) != m_videoIndex && static_cast<int>(i) != m_audioIndex)
            m_pFormat->streams[i]->discard = AVDISCARD_ALL;
    // A wanted stream that exists but cannot be decoded fails the whole open, rather than playing
    // the other one alone. A stream that is absent is no failure as long as the other was found.
    if (m_videoIndex >= 0 && !OpenStream(m_videoIndex, &m_pVideo))
        return AVERROR_DECODER_NOT_FOUND;
    if (m_audioIndex >= 0 && !OpenStream(m_audioIndex, &m_pAudio))
        return AVERROR_DECODER_NOT_FOUND;
    if (m_pVideo == nullptr && m_pAudio == nullptr)
        return AVERROR_STREAM_NOT_FOUND;
    m_info.duration = ToUnits(m_pFormat->duration);
    // Files need not start at 0. FrameTime takes this off each stamp and Seek adds it back, so
    // callers see times that begin at 0.
    m_startTime = ToUnits(m_pFormat->start_time);
    m_info.hasVideo = m_pVideo != nullptr;
    m_info.hasAudio = m_pAudio != nullptr;
    if (m_pVideo != nullptr) {
        m_info.width = m_pVideo->width;
        m_info.height = m_pVideo->height;
        m_info.h264 = m_pVideo->codec_id == AV_CODEC_ID_H264;
        if (m_info.width < 1 || m_info.height < 1 || m_info.width > kLargestSide || m_info.height > kLargestSide)
            return AVERROR_INVALIDDATA;
        // Rows without padding until SetVideoStride asks for more: YUY2 takes 2 bytes a pixel, so
        // a width of 640 gives 1280.
        m_stride = 2 * m_info.width;
    }
    return 0;
}

// On failure *ppCodec may already hold a context; it is the member that the destructor frees.
bool MediaDecoder::OpenStream(int index, AVCodecContext** ppCodec)
{
    const AVStream* pStream = m_pFormat->streams[index];
    const AVCodec* pCodec = avcodec_find_decoder(pStream->codecpar->codec_id);
    if (pCodec == nullptr || (*ppCodec = avcodec_alloc_context3(pCodec)) == nullptr)
        return false;
    if (avcodec_parameters_to_context(*ppCodec, pStream->codecpar) < 0)
        return false;
    (*ppCodec)->pkt_timebase = pStream->time_base;
    return avcodec_open2(*ppCodec, pCodec, nullptr) >= 0;
}

// A stride below the packed row would let the scaler's rows overlap, so it is raised: at width
// 638, a request of 1000 becomes 1276 and one of 1280 stands. Frames already queued keep the
// stride they were made with.
void MediaDecoder::SetVideoStride(int32_t stride)
{
    m_stride = std::max(stride, 2 * m_info.width);
}

// Feeds packets to the decoders until one yields a unit. A packet may give none, as decoders hold
// frames back to reorder them, or several, which wait in m_ready for later calls.
MediaDecoder::Step MediaDecoder::Next(MediaUnit* pUnit)
{
    while (m_ready.empty()) {
        if (m_flushed)
            return Step::End;
        const int error = av_read_frame(m_pFormat, m_pPacket);
        // Some demuxers report a plain error when the data runs out, so an error with the input at
        // its end counts as the end too.
        if (error == AVERROR_EOF || (error < 0 && m_pFormat->pb != nullptr && avio_feof(m_pFormat->pb))) {
            // The decoders give up the frames they still hold.
            m_flushed = true;
            // A null packet puts a decoder into draining: it returns its held frames and then
            // takes no more input until Seek flushes it. The loop then hands out what came, and
            // answers End once m_ready is empty.
            for (AVCodecContext* pCodec : {m_pVideo, m_pAudio})
                if (pCodec != nullptr && avcodec_send_packet(pCodec, nullptr) >= 0 &&
                    !Drain(pCodec, pCodec == m_pVideo ? m_videoIndex : m_audioIndex))
                    return Step::Error;
            continue;
        }
        if (error < 0) {
            m_lastError = error;
            return Step::Error;
        }
        const int index = m_pPacket->stream_index;
        AVCodecContext* pCodec = index == m_videoIndex ? m_pVideo : index == m_audioIndex ? m_pAudio : nullptr;
        // A damaged packet is passed over, as a player does; the decoder picks up at the next.
        const bool sent = pCodec != nullptr && avcodec_send_packet(pCodec, m_pPacket) >= 0;
        // The packet is reused by the next av_read_frame, so its data is released here even when
        // it was not wanted or was refused.
        av_packet_unref(m_pPacket);
        if (sent && !Drain(pCodec, index))
            return Step::Error;
    }
    *pUnit = std::move(m_ready.front());
    m_ready.pop_front();
    return Step::Unit;
}

// Takes out every frame the decoder has ready, so that it can accept the next packet. Needing more
// input and being fully drained both count as success; false means that m_lastError is set.
bool MediaDecoder::Drain(AVCodecContext* pCodec, int streamIndex)
{
    for (;;) {
        const int error = avcodec_receive_frame(pCodec, m_pFrame);
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF)
            return true;
        // One damaged frame is skipped and the next one asked for, in keeping with how Next treats
        // damaged packets.
        if (error == AVERROR_INVALIDDATA)
            continue;
        if (error < 0) {
            m_lastError = error;
            return false;
        }
        const int64_t time = FrameTime(m_pFrame, streamIndex);
        const bool converted = pCodec == m_pVideo ? ConvertVideo(m_pFrame, time) : ConvertAudio(m_pFrame, time);
        av_frame_unref(m_pFrame);
        if (!converted)
            return false;
    }
}

// Rescales from the stream's own time base: stamp 90000 at 1/90000 is 10000000, less the start
// time. A frame without a stamp takes the time of the last queued unit, or 0 with none queued.
int64_t MediaDecoder::FrameTime(const AVFrame* pFrame, int streamIndex) const
{
    const int64_t stamp = pFrame->best_effort_timestamp;
    if (stamp == AV_NOPTS_VALUE)
        return m_ready.empty() ? 0 : m_ready.back().time;
    return av_rescale_q(stamp, m_pFormat->streams[streamIndex]->time_base, kUnits) - m_startTime;
}

bool MediaDecoder::ConvertVideo(AVFrame* pFrame, int64_t time)
{
    // After a seek to 10000000, a frame at 9600000 is dropped and one at 9700000 is kept. The
    // dropped frames still had to be decoded, since later ones build on them.
    if (time + kVideoFrameSlack <= m_dropBefore)
        return true;
    // Returns the same scaler while size and format stay the same and a new one when they change,
    // so a stream that switches resolution still gives frames of the size in m_info.
    m_pScaler = sws_getCachedContext(m_pScaler, pFrame->width, pFrame->height, static_cast<AVPixelFormat>(pFrame->format),
                                     m_info.width, m_info.height, AV_PIX_FMT_YUYV422, SWS_BICUBIC | SWS_ACCURATE_RND,
                                     nullptr, nullptr, nullptr);
    if (m_pScaler == nullptr) {
        m_lastError = AVERROR(EINVAL);
        return false;
    }
    // The rows stay in video range, which the frame conversion expects, whatever the input's range.
    const int* pCoefficients = sws_getCoefficients(SWS_CS_ITU601);
    const bool fullRange = pFrame->color_range == AVCOL_RANGE_JPEG;
    // 1 << 16 is 1.0 in 16.16 fixed point: contrast and saturation stay as they are, and
    // brightness is shifted by 0.
    sws_setColorspaceDetails(m_pScaler, pCoefficients, fullRange ? 1 : 0, pCoefficients, 0, 0, 1 << 16, 1 << 16);
    MediaUnit unit;
    unit.kind = MediaUnit::Kind::Video;
    unit.time = time;
    unit.bytes.resize(static_cast<size_t>(m_stride) * static_cast<size_t>(m_info.height));
    uint8_t* planes[4] = {unit.bytes.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {m_stride, 0, 0, 0};
    sws_scale(m_pScaler, pFrame->data, pFrame->linesize, 0, pFrame->height, planes, strides);
    m_ready.push_back(std::move(unit));
    return true;
}

bool MediaDecoder::ConvertAudio(AVFrame* pFrame, int64_t time)
{
    const int rate = pFrame->sample_rate;
    if (rate < 1 || pFrame->nb_samples < 1)
        return true;
    // Judged by where the stretch ends: 1024 samples at 48000 last 213333 units, so a stretch that
    // straddles the seek position is kept whole.
    if (time + int64_t{pFrame->nb_samples} * kUnits.den / rate <= m_dropBefore)
        return true;
    // Mono stays mono, and anything wider is mixed down to stereo.
    const int channels = std::clamp(pFrame->ch_layout.nb_channels, 1, 2);
    // Made at the first frame and again after a seek. Input and output rates are equal, so it
    // converts the sample format and the channels and leaves the speed alone.
    if (m_pResampler == nullptr) {
        AVChannelLayout input{};
        if (pFrame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&input, pFrame->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&input, &pFrame->ch_layout);
        AVChannelLayout output{};
        av_channel_layout_default(&output, channels);
        const int error = swr_alloc_set_opts2(&m_pResampler, &output, AV_SAMPLE_FMT_S16, rate, &input,
                                              static_cast<AVSampleFormat>(pFrame->format), rate, 0, nullptr);
        av_channel_layout_uninit(&input);
        av_channel_layout_uninit(&output);
        if (error < 0 || swr_init(m_pResampler) < 0) {
            m_lastError = error < 0 ? error : AVERROR(EINVAL);
            swr_free(&m_pResampler);
            return false;
        }
    }
    MediaUnit unit;
    unit.kind = MediaUnit::Kind::Audio;
    unit.time = time;
    unit.channels = channels;
    unit.rate = rate;
    // An upper bound that includes samples still held in the resampler; the buffer is cut to the
    // true count after the conversion.
    const int room = swr_get_out_samples(m_pResampler, pFrame->nb_samples);
    unit.bytes.resize(static_cast<size_t>(std::max(room, 0)) * static_cast<size_t>(channels) * 2);
    uint8_t* planes[1] = {unit.bytes.data()};
    const int frames = swr_convert(m_pResampler, planes, room, const_cast<const uint8_t**>(pFrame->extended_data),
                                   pFrame->nb_samples);
    if (frames < 0) {
        m_lastError = frames;
        return false;
    }
    unit.frames = frames;
    unit.bytes.resize(static_cast<size_t>(frames) * static_cast<size_t>(channels) * 2);
    if (frames > 0)
        m_ready.push_back(std::move(unit));
    return true;
}

bool MediaDecoder::Seek(int64_t position)
{
    // Back to microseconds on the container's own clock: position 50000000 with a start time of
    // 14000000 gives 6400000. As the upper limit is the target too, the library may not land after
    // it.
    const int64_t target = position / kUnitsPerMicrosecond + m_startTime / kUnitsPerMicrosecond;
    const int error = avformat_seek_file(m_pFormat, -1, INT64_MIN, target, target, 0);
    for (AVCodecContext* pCodec : {m_pVideo, m_pAudio})
        if (pCodec != nullptr)
            avcodec_flush_buffers(pCodec);
    // The resampler's held-back samples belong to the old position.
    swr_free(&m_pResampler);
    // The old units and decoder state are dropped even when the seek failed, so nothing from
    // before can come out of Next afterwards. Clearing m_flushed lets reading resume after an end.
    m_ready.clear();
    m_flushed = false;
    m_dropBefore = position;
    if (error < 0)
        m_lastError = error;
    return error >= 0;
}
