#pragma once
// Opens a media file or web address, demuxes it and decodes its first video and first audio
// stream, one unit at a time in file order: video frames as YUY2 rows (Y0, U, Y1, V) of a chosen
// stride, sound as interleaved 16-bit samples at the stream's own rate. Times are in 100-ns units
// from the start of the presentation.
#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

struct MediaInfo
{
    int64_t duration = 0; // 100-ns units; 0 when the container does not say
    bool hasVideo = false;
    bool hasAudio = false;
    int32_t width = 0;
    int32_t height = 0;
    bool h264 = false; // the video's codec is H.264, whose decoders pad rows to 16 pixels
};

struct MediaUnit
{
    enum class Kind { Video, Audio };
    Kind kind = Kind::Video;
    int64_t time = 0;
    std::vector<uint8_t> bytes; // YUY2 rows, or 16-bit samples
    int32_t frames = 0;         // sound frames
    int32_t channels = 0;
    int32_t rate = 0;
};

class MediaDecoder
{
public:
    enum class Step { Unit, End, Error };

    MediaDecoder() = default;
    ~MediaDecoder();
    MediaDecoder(const MediaDecoder&) = delete;
    MediaDecoder& operator=(const MediaDecoder&) = delete;

    // Only the file, http and https protocols (with tcp and tls under them) are reachable, so a
    // script cannot name a pipe or chain files together. A stream that is neither video nor sound
    // is skipped, and so are the kinds not wanted. With a stall limit (microseconds; 0 for none)
    // the open gives up once it has taken that long, and every read, then or later, once nothing
    // has come for that long. Answers 0 or a negative error code.
    int32_t Open(const char* url, bool wantVideo, bool wantAudio, int64_t stallLimit);
    const MediaInfo& Info() const { return m_info; }
    // The bytes per YUY2 row of the video frames, at least 2 x width.
    void SetVideoStride(int32_t stride);
    // The next unit in file order; End once everything is out; Error when the data is broken.
    Step Next(MediaUnit* pUnit);
    // Goes back to the key frame at or before position; units before position are dropped.
    // False when the file cannot be repositioned (a stream that is only read forwards).
    bool Seek(int64_t position);
    // Makes a blocked network read give up (any thread).
    void Abort() { m_abort = true; }
    int32_t LastError() const { return m_lastError; }

private:
    static int InterruptCallback(void* pDecoder);
    int32_t OpenWithin(const char* url, bool wantVideo, bool wantAudio, int64_t stallLimit);
    bool OpenStream(int index, AVCodecContext** ppCodec);
    bool Drain(AVCodecContext* pCodec, int streamIndex);
    bool ConvertVideo(AVFrame* pFrame, int64_t time);
    bool ConvertAudio(AVFrame* pFrame, int64_t time);
    int64_t FrameTime(const AVFrame* pFrame, int streamIndex) const;

    AVFormatContext* m_pFormat = nullptr;
    AVCodecContext* m_pVideo = nullptr;
    AVCodecContext* m_pAudio = nullptr;
    AVFrame* m_pFrame = nullptr;
    AVPacket* m_pPacket = nullptr;
    SwsContext* m_pScaler = nullptr;
    SwrContext* m_pResampler = nullptr;
    int m_videoIndex = -1;
    int m_audioIndex = -1;
    int32_t m_stride = 0;
    int64_t m_startTime = 0; // the container's first time, 100-ns units
    int64_t m_dropBefore = 0;
    bool m_flushed = false;
    int32_t m_lastError = 0;
    std::atomic<bool> m_abort = false;
    int64_t m_openDeadline = 0; // the library's microsecond clock; 0 outside the open
    MediaInfo m_info;
    std::deque<MediaUnit> m_ready;
};
