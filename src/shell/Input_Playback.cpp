/*
 * Records chosen parts of g_IOFrame into a growable buffer and later writes them back over it, one
 * frame per input step. A recording is a header (version, random generator state, frame count,
 * flags, name) followed by frame records with no marks between them. Starting writes the header,
 * each step adds a frame, and saving fills in the count, compresses the buffer and deletes it.
 * Loading inflates a file, checks the header and leaves the read position at the first frame,
 * where playing picks up. All of it shares g_InputPlaybackRecord, whose flags decide what a step
 * does.
 */
#include "shell/Input_Playback.h"

#include "core/Console.h"
#include "core/Memory_Manager.h"
#include "core/Random_Numbers.h"
#include "data/Buffer_Table.h"
#include "data/DS_Native.h"
#include "data/Save_Area.h"
#include "data/Saved_Values.h"
#include "net/Async_Events.h"
#include "shell/IO_Input.h"

#include <string>

InputPlayback g_InputPlaybackRecord;

namespace {

constexpr int32_t kSystemEventSubtype = 75;
// Playback ends once no more than this many bytes remain past the read position.
constexpr int32_t kPlayTail = 16;

// Frame records hold every value as a 32-bit integer; flag bytes come back as 1 above 0.5.
struct FrameWriter
{
    IBuffer* buffer;
    void Int(int32_t* value) const { SavedPutS32(buffer, *value); }
    void Flag(uint8_t* value) const { SavedPutS32(buffer, *value); }
};

// Has the same two methods as FrameWriter, so VisitFrame can run in either direction. Any stored
// value below 1 becomes 0, so a flag comes back as 0 or 1 whatever the file holds.
struct FrameReader
{
    SavedReader* in;
    void Int(int32_t* value) const { *value = in->S32(); }
    void Flag(uint8_t* value) const { *value = in->S32() >= 1 ? 1 : 0; }
};

// One frame record in its order: each recorded mouse device, then the keyboard.
template <typename Io> void VisitFrame(int32_t flags, const Io& io)
{
    // Records carry no field names, so writer and reader agree only through this order; changing
    // it makes files with the present version number unreadable. One device takes 21 values (84
    // bytes) and the keyboard 773 (3092 bytes), so flags 5 give 3176 bytes a frame. The typed
    // string, lastChar, mouseX, mouseY and the screen cursor aren't recorded, and playback leaves
    // them untouched.
    IO_FrameState& f = g_IOFrame;
    const int devices = (flags & INPUT_PLAYBACK_ALL_DEVICES) ? IO_MOUSE_DEVICES
                        : (flags & INPUT_PLAYBACK_DEVICE0) ? 1
                                                           : 0;
    for (int d = 0; d < devices; ++d) {
        io.Int(&f.deviceX[d]);
        io.Int(&f.deviceY[d]);
        io.Int(&f.lastMouseButton[d]);
        io.Int(&f.mouseButton[d]);
        for (int b = 0; b < IO_MOUSE_BUTTONS; ++b) {
            // The button arrays are flat, five entries per device: device 2, button 3 is entry 13.
            const int i = d * IO_MOUSE_BUTTONS + b;
            io.Flag(&f.mouseDown[i]);
            io.Flag(&f.mouseReleased[i]);
            io.Flag(&f.mousePressed[i]);
        }
        io.Flag(&f.wheelUp[d]);
        io.Flag(&f.wheelDown[d]);
    }
    if (flags & INPUT_PLAYBACK_KEYBOARD) {
        io.Int(&f.lastKey);
        io.Int(&f.currentKey);
        for (int k = 0; k < IO_KEY_COUNT; ++k) {
            io.Flag(&f.keyDown[k]);
            io.Flag(&f.keyReleased[k]);
            io.Flag(&f.keyPressed[k]);
        }
        io.Flag(&f.forcedAnyPressed);
        io.Flag(&f.forcedAnyReleased);
        io.Flag(&f.forcedAnyDown);
    }
}

void PostPlaybackStopped()
{
    // The event's map has a single entry, type, by which a script can tell this system event from
    // others.
    const int32_t map = DsMap_CreateFromPairs(1, "type", 0.0, "ReplayPlaybackStopped");
    CreateAsyncEvent(map, kSystemEventSubtype);
}

// The file's bytes inflated into a new buffer of the table; -1 when missing or not inflatable.
int32_t LoadInflated(const char* fileName)
{
    size_t length = 0;
    uint8_t* file = LoadFileFromReadPath(fileName, &length);
    // The read path comes first; the save path is tried only when it has no such file.
    if (file == nullptr)
        file = LoadFileFromSavePath(fileName, &length);
    if (file == nullptr)
        return -1;
    Buffer_Standard packed(file, static_cast<int32_t>(length), eBuffer_Grow, 1, true);
    packed.m_UsedSize = packed.m_Size;
    int32_t count = 0;
    uint8_t* block = packed.Decompress(&count);
    // A result of no bytes counts as a failure too, and the block is freed here because no table
    // buffer will take it.
    if (block == nullptr || count < 1) {
        MM_FREE(block);
        return -1;
    }
    return Buffer_CreateFromData(block, count, true, eBuffer_Grow, 1);
}

} // namespace

void InputPlayback_StartRecording(int32_t flags)
{
    InputPlayback& p = g_InputPlaybackRecord;
    if (p.playing) {
        g_pDebugConsole->Printf("Input already playing back, can't record\n");
        return;
    }
    if (p.recording) {
        g_pDebugConsole->Printf("Input already recording, can't record\n");
        return;
    }
    // A buffer is still set here when an earlier recording couldn't be compressed. It blocks a new
    // recording until a save succeeds or the buffers are forgotten.
    if (p.recordBuffer != -1) {
        g_pDebugConsole->Printf("Record buffer already set, can't record\n");
        return;
    }
    p.recordBuffer = Buffer_Create(1024, eBuffer_Grow, 1);
    IBuffer* buffer = Buffer_Get(p.recordBuffer);
    if (buffer == nullptr)
        return;
    p.recording = 1;
    p.flags = flags;
    p.frameCount = 0;
    RandomState random;
    // Taken before the first frame, so that playback starts from the same random numbers as the
    // recorded run.
    GetRandomState(&random);
    SavedPutS32(buffer, INPUT_PLAYBACK_VERSION);
    SavedPutU32(buffer, random.seed);
    SavedPutU32(buffer, random.index);
    for (uint32_t word : random.state)
        SavedPutU32(buffer, word);
    SavedPutS32(buffer, p.reserved);
    // The count isn't known yet, so a zero holds its place and its position is kept for the save.
    // Twenty 32-bit values come before it, which puts it at byte 80 of the fresh buffer.
    p.frameCountPosition = buffer->m_Cursor;
    SavedPutS32(buffer, 0);
    SavedPutS32(buffer, flags);
    SavedPutText(buffer, p.name);
}

void InputPlayback_RecordFrame()
{
    InputPlayback& p = g_InputPlaybackRecord;
    if (!p.recording) {
        g_pDebugConsole->Printf("Not recording, can't record frame\n");
        return;
    }
    IBuffer* buffer = Buffer_Get(p.recordBuffer);
    if (buffer == nullptr) {
        g_pDebugConsole->Printf("Unable to find RecordBuffer, can't record frame\n");
        return;
    }
    // Counted only once the buffer is found, so the count matches the frames written.
    ++p.frameCount;
    VisitFrame(p.flags, FrameWriter{buffer});
}

void InputPlayback_Save(const char* fileName)
{
    InputPlayback& p = g_InputPlaybackRecord;
    // Recording ends here even if a later step fails.
    p.recording = 0;
    IBuffer* buffer = Buffer_Get(p.recordBuffer);
    if (buffer == nullptr) {
        g_pDebugConsole->Printf("Unable to find RecordBuffer, can't save recording\n");
        return;
    }
    RValue count;
    RValue_SetReal(&count, p.frameCount);
    // Writes the final count over the placeholder; this must come before the compression, which
    // takes the bytes as they stand.
    buffer->Poke(p.frameCountPosition, eBuffer_S32, &count);
    int32_t size = 0;
    uint8_t* packed = buffer->Compress(0, buffer->m_UsedSize, &size);
    // The buffer and its slot are kept on this path, so the save can be tried again.
    if (packed == nullptr) {
        g_pDebugConsole->Printf("Unable to Compress buffer\n");
        return;
    }
    WriteFileUtf8(fileName, packed, static_cast<size_t>(size));
    MM_FREE(packed);
    Buffer_Delete(p.recordBuffer);
    p.recordBuffer = -1;
}

bool InputPlayback_Load(const char* fileName)
{
    InputPlayback& p = g_InputPlaybackRecord;
    const int32_t handle = LoadInflated(fileName);
    IBuffer* buffer = Buffer_Get(handle);
    if (buffer == nullptr) {
        g_pDebugConsole->Printf("Unable to load file unable to playback input %s\n", fileName != nullptr ? fileName : "");
        return false;
    }
    // A refused file changes nothing: its buffer goes again.
    SavedReader in{buffer};
    const int32_t version = in.S32();
    if (version != INPUT_PLAYBACK_VERSION) {
        g_pDebugConsole->Printf("Version mismatch in input playback %d to %d \n", version, INPUT_PLAYBACK_VERSION);
        Buffer_Delete(handle);
        return false;
    }
    // The header goes into locals first. The generator and the shared record change only after
    // every check has passed.
    RandomState random;
    random.seed = in.U32();
    random.index = in.U32();
    for (uint32_t& word : random.state)
        word = in.U32();
    // The reserved value isn't used, but it must be read to bring the position to the frame count.
    in.S32();
    const int32_t frameCount = in.S32();
    const int32_t flags = in.S32();
    const std::string name = in.Text();
    // The generator indexes its 16 words by the index; any other value would read outside them.
    if (!in.ok || random.index > 15) {
        g_pDebugConsole->Printf("Input playback %s refused: %s\n", fileName != nullptr ? fileName : "",
                                in.ok ? "its random state index is outside 0 to 15" : "its header is cut short");
        Buffer_Delete(handle);
        return false;
    }
    SetRandomState(&random);
    p.frameCount = frameCount;
    p.flags = flags;
    MM_FREE(p.name);
    p.name = MM_CopyText(name.c_str());
    // The earlier play buffer is deleted only now that its replacement is accepted.
    if (p.playBuffer != -1)
        Buffer_Delete(p.playBuffer);
    p.playBuffer = handle;
    p.playDataSize = buffer->m_UsedSize;
    // The loaded count serves this message; PlayFrame finds the end by bytes, not by counting
    // frames.
    g_pDebugConsole->Printf("Found input playback of %d frames \n", p.frameCount);
    return true;
}

// Doesn't rewind: reading goes on from the buffer's cursor. After a playback has run to its end,
// load the file again to replay it.
void InputPlayback_Play()
{
    InputPlayback& p = g_InputPlaybackRecord;
    if (p.playing)
        g_pDebugConsole->Printf("Input already playing back\n");
    else if (p.recording)
        g_pDebugConsole->Printf("Input already recording, can't playback\n");
    else
        p.playing = 1;
}

void InputPlayback_PlayFrame()
{
    InputPlayback& p = g_InputPlaybackRecord;
    if (p.recording) {
        g_pDebugConsole->Printf("Recording, can't playback frame\n");
        return;
    }
    IBuffer* buffer = Buffer_Get(p.playBuffer);
    if (buffer == nullptr) {
        g_pDebugConsole->Printf("Unable to find PlayBuffer, can't playback frame\n");
        return;
    }
    // With 1000 bytes of data a frame is read while the cursor is below 984; at 984 only 16 bytes
    // are left and playback ends. The step that finds the end reads no frame, so it leaves
    // g_IOFrame as it was.
    if (buffer->m_Cursor < p.playDataSize - kPlayTail) {
        SavedReader in{buffer};
        VisitFrame(p.flags, FrameReader{&in});
        return;
    }
    g_pDebugConsole->Printf("Ending playback as we have reached the end of the buffer %d\n", p.playDataSize);
    p.playing = 0;
    PostPlaybackStopped();
}

void InputPlayback_ForgetBuffers()
{
    InputPlayback& p = g_InputPlaybackRecord;
    // Only the slot numbers are dropped: nothing is deleted here and no stop event is posted. The
    // -1 also lets StartRecording pass its check for a leftover buffer.
    p.recordBuffer = p.playBuffer = -1;
    p.recording = p.playing = 0;
}

void InputPlayback_Step()
{
    if (g_InputPlaybackRecord.recording)
        InputPlayback_RecordFrame();
    else if (g_InputPlaybackRecord.playing)
        InputPlayback_PlayFrame();
}
