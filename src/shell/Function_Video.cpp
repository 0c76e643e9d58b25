// The video built-ins. video_draw keeps a surface and a fixed staging buffer of the video's size
// and copies each frame through them.
#include "shell/Function_Video.h"

#include "audio/Video_Player.h"
#include "core/Console.h"
#include "data/Buffer_Table.h"
#include "data/Save_Area.h"
#include "gfx/Surface.h"
#include "vm/Builtin_Args.h"
#include "vm/Function_Math.h"

#include <strings.h>

namespace {

// What video_draw made: -4 before the first call, -1 once the video has closed.
struct VideoDrawState
{
    int32_t surface = -4;
    int32_t buffer = -4;
    int32_t width = -4;
    int32_t height = -4;
};

// Kept between calls and shared by all video_draw calls, so there is one surface and one buffer at
// a time. The width and height must match the size the buffer was made for, because the frame copy
// relies on them.
VideoDrawState s_draw;

void SetNumber(RValue& result, double value)
{
    RValue_SetReal(&result, value);
}

bool IsWebAddress(const char* path)
{
    return strncasecmp(path, "http://", 7) == 0 || strncasecmp(path, "https://", 8) == 0;
}

// Leaves the old index in s_draw.buffer, so each caller has to overwrite the field straight
// afterwards.
void DeleteStagingBuffer()
{
    if (s_draw.buffer >= 0)
        Buffer_Delete(s_draw.buffer);
}

// A file is looked for in the game's folder, then in the save area; anything else the sandbox
// refuses and no video opens.
void F_VideoOpen(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The result is 0 whether or not a video opens; it tells the script nothing about success.
    SetNumber(result, 0);
    const char* path = ZqGS(args, 0);
    if (path == nullptr)
        return;
    // A web address goes to the player as written, while a file name is first replaced by its
    // resolved path.
    if (IsWebAddress(path))
        VideoOpen(path);
    else if (ReadFileExists(path))
        VideoOpen(ResolveReadPath(path).c_str());
    else if (SaveFileExists(path))
        VideoOpen(ResolveSavePath(path).c_str());
}

void F_VideoClose(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetNumber(result, 0);
    VideoClose();
}

// Returns an array of three numbers. A closed video gives its nonzero status, -1, -1; an open one
// with no frame to show gives -1, -1, -1; a drawn frame gives 0, the surface, -1. The surface can
// change between calls, so scripts should take it from each result.
void F_VideoDraw(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const int32_t status = VideoIsClosed();
    if (status != 0) {
        if (SurfaceExists(s_draw.surface))
            SurfaceFree(s_draw.surface, true);
        DeleteStagingBuffer();
        // Forgets the released surface and buffer, so another call on the closed video does not
        // free them a second time.
        s_draw = VideoDrawState{-1, -1, -1, -1};
        CreateRealArray(&result, 3, static_cast<double>(status), -1.0, -1.0);
        return;
    }
    // True on the first call and also when the surface has been freed since the last one. Both
    // cases start again from a 1 by 1 placeholder, and its recorded size makes the check below
    // build the real one.
    if (!SurfaceExists(s_draw.surface)) {
        s_draw.surface = SurfaceCreate(1, 1, -1);
        g_pDebugConsole->Printf("Surface Created!!! %d", s_draw.surface);
        DeleteStagingBuffer();
        // Four bytes hold the single pixel of the placeholder.
        s_draw.buffer = Buffer_Create(4, eBuffer_Fixed, 1);
        g_pDebugConsole->Printf("CreateBuffer!!! %d", s_draw.buffer);
        s_draw.width = 1;
        s_draw.height = 1;
    }
    const int32_t width = VideoGetWidth(), height = VideoGetHeight();
    // A size of 0 keeps the current pair. Otherwise a change in either dimension replaces both
    // surface and buffer, so a 640 by 360 video moves on from the 1 by 1 placeholder here.
    if (width != 0 && height != 0 && (width != s_draw.width || height != s_draw.height)) {
        s_draw.width = width;
        s_draw.height = height;
        if (SurfaceExists(s_draw.surface)) {
            g_pDebugConsole->Printf("Surface Free");
            SurfaceFree(s_draw.surface, true);
        }
        if (s_draw.buffer >= 0 && Buffer_Get(s_draw.buffer) != nullptr) {
            g_pDebugConsole->Printf("Buffer delete");
            Buffer_Delete(s_draw.buffer);
        }
        // The video's surface needs no depth buffer, whatever the game's setting.
        const bool depth = g_SurfaceDepthEnabled;
        // The switch is global, so it is put back right after the one SurfaceCreate call it is
        // meant for.
        g_SurfaceDepthEnabled = false;
        s_draw.surface = SurfaceCreate(width, height, -1);
        g_SurfaceDepthEnabled = depth;
        // Four bytes per pixel, multiplied in 64 bits: 1920 by 1080 needs 8294400 bytes, while
        // 32768 by 32768 needs 4294967296, which a 32-bit int cannot hold. A size that does not
        // fit gives -1 in place of a buffer.
        const int64_t bytes = int64_t{width} * height * 4;
        s_draw.buffer = Buffer_SizeFits(bytes, 1) ? Buffer_Create(static_cast<int32_t>(bytes), eBuffer_Fixed, 1) : -1;
        const IBuffer* staging = Buffer_Get(s_draw.buffer);
        g_pDebugConsole->Printf("Surface Created!!! %d; W: %d H: %d\n", s_draw.surface, width, height);
        g_pDebugConsole->Printf("CreateBuffer!!! %d; size: %d\n", s_draw.buffer, staging != nullptr ? staging->m_Size : 0);
    }
    // Fetched again by index, since the buffer may have just been replaced.
    IBuffer* staging = Buffer_Get(s_draw.buffer);
    // The player writes the frame into the staging memory. With no buffer or no frame, the surface
    // is not touched and the script gets three times -1.
    if (staging == nullptr || !VideoDrawFrame(staging->m_pData, s_draw.width, s_draw.height)) {
        CreateRealArray(&result, 3, -1.0, -1.0, -1.0);
        return;
    }
    // Copies the staged pixels from offset 0 into the surface that is handed to the script.
    staging->SetSurface(s_draw.surface, 0);
    CreateRealArray(&result, 3, static_cast<double>(status), static_cast<double>(s_draw.surface), -1.0);
}

void F_VideoSetVolume(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, 0);
    VideoSetVolume(ZqGR(args, 0));
}

void F_VideoPause(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetNumber(result, 0);
    VideoPause();
}

void F_VideoResume(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetNumber(result, 0);
    VideoResume();
}

void F_VideoEnableLoop(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, 0);
    // The argument is passed on as a real number, not turned into a boolean first.
    VideoEnableLoop(ZqGR(args, 0));
}

void F_VideoSeekTo(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, 0);
    VideoSeek(ZqGR(args, 0));
}

void F_VideoGetDuration(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetNumber(result, VideoGetDuration());
}

void F_VideoGetPosition(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetNumber(result, VideoGetPosition());
}

void F_VideoGetStatus(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetNumber(result, VideoGetStatus());
}

void F_VideoGetFormat(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetNumber(result, VideoGetFormat());
}

void F_VideoIsLooping(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetNumber(result, VideoIsLooping());
}

void F_VideoGetVolume(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetNumber(result, VideoGetVolume());
}

// The setters and controls in this table return 0, while the getters pass on the player's own
// number.
constexpr BuiltinRoutine kRoutines[] = {
    {"video_open", F_VideoOpen},
    {"video_close", F_VideoClose},
    {"video_draw", F_VideoDraw},
    {"video_set_volume", F_VideoSetVolume},
    {"video_pause", F_VideoPause},
    {"video_resume", F_VideoResume},
    {"video_enable_loop", F_VideoEnableLoop},
    {"video_seek_to", F_VideoSeekTo},
    {"video_get_duration", F_VideoGetDuration},
    {"video_get_position", F_VideoGetPosition},
    {"video_get_status", F_VideoGetStatus},
    {"video_get_format", F_VideoGetFormat},
    {"video_is_looping", F_VideoIsLooping},
    {"video_get_volume", F_VideoGetVolume},
};

} // namespace

// Hands out the table above, which lives as long as the program.
BuiltinRoutines Video_Routines()
{
    return kRoutines;
}
