#include "shell/Input_Recording.h"

#include "core/CommandLine_Switches.h"
#include "data/Save_Area.h"
#include "shell/IO_Input.h"

#include <bit>
#include <cstdio>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the block holds the frame state's bytes as they lie");

namespace {

FILE* s_file = nullptr;
bool s_endSeen = false;

// The block's fields in file order; reading and writing walk the same list.
template <typename Field> void VisitBlock(IO_FrameState& f, Field field)
{
    field(&f.lastChar, sizeof f.lastChar);
    field(f.keyboardString, sizeof f.keyboardString);
    field(&f.lastKey, sizeof f.lastKey);
    field(&f.currentKey, sizeof f.currentKey);
    field(f.keyDown, sizeof f.keyDown);
    field(f.keyReleased, sizeof f.keyReleased);
    field(f.keyPressed, sizeof f.keyPressed);
    field(f.lastMouseButton, sizeof f.lastMouseButton);
    field(f.mouseButton, sizeof f.mouseButton);
    field(f.mouseDown, sizeof f.mouseDown);
    field(f.mouseReleased, sizeof f.mouseReleased);
    field(f.mousePressed, sizeof f.mousePressed);
    field(f.wheelUp, sizeof f.wheelUp);
    field(f.wheelDown, sizeof f.wheelDown);
    field(&f.screenCursorX, sizeof f.screenCursorX);
    field(&f.screenCursorY, sizeof f.screenCursorY);
    field(&f.mouseX, sizeof f.mouseX);
    field(&f.mouseY, sizeof f.mouseY);
}

// A recording stops where the file does: what its last frame held is let go, quietly, so no key
// stays down for the rest of the run.
void LetGoOfHeldInput()
{
    IO_FrameState& f = g_IOFrame;
    std::memset(f.keyDown, 0, sizeof f.keyDown);
    std::memset(f.mouseDown, 0, sizeof f.mouseDown);
    std::memset(f.mouseButton, 0, sizeof f.mouseButton);
    f.currentKey = 0;
}

} // namespace

void InputRecording_Open()
{
    InputRecording_Close();
    s_endSeen = false;
    if ((!g_InputRecord && !g_InputPlayback) || g_pInputRecordFile == nullptr)
        return;
    if (g_InputPlayback)
        g_InputRecord = false;
    s_file = FOpenUtf8(g_pInputRecordFile, g_InputPlayback ? "rb" : "w+b");
    if (s_file == nullptr) {
        // Without its file the run takes its input live and records nothing.
        g_InputPlayback = g_InputRecord = false;
        return;
    }
    std::setvbuf(s_file, nullptr, _IONBF, 0);
}

void InputRecording_Close()
{
    if (s_file != nullptr)
        std::fclose(s_file);
    s_file = nullptr;
}

void InputRecording_PlayBlock()
{
    if (s_file == nullptr || s_endSeen)
        return;
    uint8_t block[INPUT_RECORD_BLOCK_SIZE];
    if (std::fread(block, 1, sizeof block, s_file) != sizeof block) {
        s_endSeen = true;
        LetGoOfHeldInput();
        return;
    }
    const uint8_t* cursor = block;
    VisitBlock(g_IOFrame, [&cursor](void* field, size_t size) {
        std::memcpy(field, cursor, size);
        cursor += size;
    });
    // The file promises no terminator; the string's readers rely on one.
    g_IOFrame.keyboardString[IO_STRING_ENTRIES - 1] = 0;
    // The block keeps the pointer as the mouse pair only, and every reader of the pointer reads
    // device 0: it is where the recorded run had it.
    g_IOFrame.deviceX[0] = g_IOFrame.mouseX;
    g_IOFrame.deviceY[0] = g_IOFrame.mouseY;
}

void InputRecording_WriteBlock()
{
    if (s_file == nullptr)
        return;
    uint8_t block[INPUT_RECORD_BLOCK_SIZE];
    uint8_t* cursor = block;
    VisitBlock(g_IOFrame, [&cursor](void* field, size_t size) {
        std::memcpy(cursor, field, size);
        cursor += size;
    });
    std::fwrite(block, 1, sizeof block, s_file);
    std::fflush(s_file);
}
