/*
 * Turns touches into keyboard and mouse state through a fixed table of rectangles. Each input step
 * tests the touch records against the slots in use, compares the hits with those of the step
 * before, and adds pressed, held or released flags to g_IOFrame. Drawing, saving and loading work
 * on the same table. VirtualKeys_Init has to run before slots can be filled; without a table the
 * step and the drawing do nothing, while a load that succeeds makes one itself.
 */
#include "shell/Virtual_Keys.h"

#include "data/Buffer_Class.h"
#include "data/Saved_Values.h"
#include "game/Screen_Overlay.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_Vertex.h"
#include "gfx/Vertex_Builder.h"
#include "shell/Function_Device_Mouse.h"
#include "shell/Graphics_Window.h"
#include "shell/IO_Input.h"

#include <bitset>
#include <memory>

namespace {

// Written first and compared on loading. If the slot layout in WriteSlot changes, this has to
// change too, or older blocks would be read into the wrong fields.
constexpr int32_t kSavedVersion = 852;

// Null before VirtualKeys_Init and after VirtualKeys_Free. HitsOfTouches does not test it and
// relies on its caller for that.
std::unique_ptr<VirtualKey[]> s_table;
// Last frame's hits, one bit per slot.
std::bitset<VIRTUAL_KEY_SLOTS> s_previousHits;

bool InUse(const VirtualKey& slot)
{
    return (slot.flags & VIRTUAL_KEY_IN_USE) != 0;
}

std::bitset<VIRTUAL_KEY_SLOTS> HitsOfTouches()
{
    std::bitset<VIRTUAL_KEY_SLOTS> hits;
    for (TouchRecord& touch : g_TouchRecords) {
        if ((touch.flags & TOUCH_DOWN) == 0)
            continue;
        float guiX = 0.0f, guiY = 0.0f;
        WindowToGui(float(touch.x), float(touch.y), &guiX, &guiY);
        // The casts cut toward zero, so 30.9 is tested as 30.
        const int32_t x = int32_t(guiX), y = int32_t(guiY);
        for (int i = 0; i < VIRTUAL_KEY_SLOTS; ++i) {
            const VirtualKey& slot = s_table[i];
            // Right and bottom are exclusive: with left 10 and width 20, x from 10 to 29 hits and
            // 30 does not, so keys that share an edge never both hit there. Overlapping keys each
            // get their own bit.
            if (InUse(slot) && slot.left <= x && x < slot.right && slot.top <= y && y < slot.bottom)
                hits.set(i);
        }
        // The record is used up here. A finger that stays down counts as held only if TOUCH_DOWN
        // is set again before the next step; otherwise that step sees a release.
        touch.flags = 0;
    }
    return hits;
}

// Sets a flag of the key or the device-0 button of a slot; flags are never cleared here, so the
// keyboard and mouse add to them.
void SetFlag(const VirtualKey& slot, uint8_t* keys, uint8_t* buttons)
{
    // A nonzero key takes precedence over the button, and one outside the key array sets nothing
    // rather than falling through to the button.
    if (slot.key != 0) {
        if (slot.key > 0 && slot.key < IO_KEY_COUNT)
            keys[slot.key] = 1;
    } else if (slot.button >= 1 && slot.button <= IO_MOUSE_BUTTONS) {
        // Buttons count from 1 and the array from 0, so button 1 sets entry 0.
        buttons[slot.button - 1] = 1;
    }
}

// The window position x of a total extent in the letterboxed back buffer.
float ToBackBuffer(int32_t x, int windowExtent, int backExtent, int letterbox)
{
    // The letterbox is the bar on one side and is taken off twice. With a window of 640, a back
    // buffer of 1920 and bars of 240, x = 320 gives 0.5 * 1440 + 240 = 960.
    return float(x) / float(windowExtent) * float(backExtent - 2 * letterbox) + float(letterbox);
}

void WriteSlot(IBuffer* buffer, const VirtualKey& slot)
{
    RValue v;
    RValue_SetReal(&v, slot.flags);
    buffer->Write(eBuffer_S16, &v);
    RValue_SetReal(&v, slot.index);
    buffer->Write(eBuffer_S16, &v);
    // IO_LoadState reads the words back in this same order, so both lists must change together.
    for (int32_t word : {slot.left, slot.top, slot.right, slot.bottom, slot.width, slot.height, slot.unused7,
                         slot.unused8, slot.key, slot.button})
        SavedPutS32(buffer, word);
}

// A 16-bit value of the block; clears ok when it is not there whole.
uint16_t Read16(SavedReader& in)
{
    // A failed read leaves ok false, so later calls also return 0 and the caller can check once
    // after its loop.
    if (!in.ok || in.Left() < 2) {
        in.ok = false;
        return 0;
    }
    RValue v;
    RValue_SetUndefined(&v);
    in.buffer->Read(eBuffer_S16, &v);
    return uint16_t(v.v32);
}

} // namespace

void VirtualKeys_Init()
{
    s_table = std::make_unique<VirtualKey[]>(VIRTUAL_KEY_SLOTS);
    for (int i = 0; i < VIRTUAL_KEY_SLOTS; ++i)
        s_table[i] = VirtualKey{0, uint16_t(i), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    s_previousHits.reset();
}

void VirtualKeys_Free()
{
    s_table.reset();
    s_previousHits.reset();
}

VirtualKey* VirtualKey_Get(int index)
{
    // The table and range tests live here, so the fill, delete and visibility functions need only
    // a null check.
    return s_table && index >= 0 && index < VIRTUAL_KEY_SLOTS ? &s_table[index] : nullptr;
}

int VirtualKey_FindFree()
{
    // The search reserves nothing: two calls without a VirtualKey_Fill between them return the
    // same slot.
    for (int i = 0; s_table && i < VIRTUAL_KEY_SLOTS; ++i)
        if (s_table[i].flags == 0)
            return i;
    return -1;
}

void VirtualKey_Fill(int index, int32_t x, int32_t y, int32_t width, int32_t height, int32_t key)
{
    VirtualKey* slot = VirtualKey_Get(index);
    if (slot == nullptr)
        return;
    slot->left = x;
    slot->top = y;
    slot->width = width;
    slot->height = height;
    // The edges are stored beside the size because the hit test and the drawing read only edges. A
    // width or height of zero or less makes a rectangle that no touch can hit.
    slot->right = x + width;
    slot->bottom = y + height;
    slot->key = key;
    slot->unused7 = slot->unused8 = 0;
    // Clears the button of the slot's earlier use. For a mouse button, key is 0 and the caller
    // stores the button after this call.
    slot->button = 0;
    // Assigned, not combined, so refilling a visible slot hides it.
    slot->flags = VIRTUAL_KEY_IN_USE;
}

void VirtualKey_Delete(int index)
{
    if (VirtualKey* slot = VirtualKey_Get(index))
        slot->flags = 0;
}

void VirtualKey_SetVisible(int index, bool visible)
{
    if (VirtualKey* slot = VirtualKey_Get(index))
        slot->flags = visible ? uint16_t(slot->flags | VIRTUAL_KEY_VISIBLE) : uint16_t(slot->flags & ~VIRTUAL_KEY_VISIBLE);
}

void VirtualKey_ClearAll()
{
    for (int i = 0; s_table && i < VIRTUAL_KEY_SLOTS; ++i)
        s_table[i].flags = 0;
}

void IO_ProcessVirtualKeys()
{
    if (!s_table)
        return;
    const std::bitset<VIRTUAL_KEY_SLOTS> hits = HitsOfTouches();
    // A bit is set where the two steps differ: a new hit is pressed, a repeated hit is held, and a
    // lost hit is released. The step of the press sets only the pressed flag; held starts with the
    // next one.
    const std::bitset<VIRTUAL_KEY_SLOTS> changed = hits ^ s_previousHits;
    IO_FrameState& f = g_IOFrame;
    for (int i = 0; i < VIRTUAL_KEY_SLOTS; ++i) {
        const VirtualKey& slot = s_table[i];
        if (!InUse(slot))
            continue;
        if (hits[i] && changed[i])
            SetFlag(slot, f.keyPressed, f.mousePressed);
        else if (hits[i])
            SetFlag(slot, f.keyDown, f.mouseDown);
        else if (changed[i])
            SetFlag(slot, f.keyReleased, f.mouseReleased);
    }
    // Stored only after the comparison, which would otherwise find no change.
    s_previousHits = hits;
}

void IO_DrawVirtualKeys()
{
    if (!s_table)
        return;
    int visible = 0;
    for (int i = 0; i < VIRTUAL_KEY_SLOTS; ++i)
        visible += (s_table[i].flags & VIRTUAL_KEY_VISIBLE) ? 1 : 0;
    // Asked only now: a device that waits for its first use comes up for something to draw.
    if (visible == 0 || !GraphicsHasDevice())
        return;
    const int backWidth = GetBackBufferWidth(), backHeight = GetBackBufferHeight();
    int windowWidth = WindowGetWidth(), windowHeight = WindowGetHeight();
    // Without a usable window size the back buffer's own size is used, which also keeps a zero
    // window size out of the division in ToBackBuffer.
    if (windowWidth <= 0 || windowHeight <= 0) {
        windowWidth = backWidth;
        windowHeight = backHeight;
    }
    int left = 0, top = 0, right = 0, bottom = 0;
    GetLetterboxRect(&left, &top, &right, &bottom);
    ScreenOverlay_Begin();
    // Six vertices for each slot counted above. The loop below must pick slots by the same flag,
    // or it would write more or fewer than were reserved.
    auto* v = static_cast<GR_Vertex24*>(AllocVerts(PRIM_TRIANGLELIST, nullptr, sizeof(GR_Vertex24), visible * 6));
    for (int i = 0; i < VIRTUAL_KEY_SLOTS; ++i) {
        const VirtualKey& slot = s_table[i];
        if ((slot.flags & VIRTUAL_KEY_VISIBLE) == 0)
            continue;
        const float x0 = ToBackBuffer(slot.left, windowWidth, backWidth, left);
        const float x1 = ToBackBuffer(slot.right, windowWidth, backWidth, left);
        const float y0 = ToBackBuffer(slot.top, windowHeight, backHeight, top);
        const float y1 = ToBackBuffer(slot.bottom, windowHeight, backHeight, top);
        // Two triangles that share the diagonal from x0, y0 to x1, y1.
        const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
        for (const auto& corner : corners)
            *v++ = GR_Vertex24{0.0f, 0.0f, 0xFFFFFFFFu, corner[0], corner[1], 0.5f};
    }
    ScreenOverlay_End();
}

void IO_SaveState(IBuffer* buffer)
{
    SavedPutS32(buffer, kSavedVersion);
    // Without a table the count is 0 and no slots follow; loading accepts that as an empty table.
    SavedPutS32(buffer, s_table ? VIRTUAL_KEY_SLOTS : 0);
    for (int i = 0; s_table && i < VIRTUAL_KEY_SLOTS; ++i)
        WriteSlot(buffer, s_table[i]);
}

bool IO_LoadState(IBuffer* buffer)
{
    SavedReader in{buffer};
    if (in.S32() != kSavedVersion)
        return false;
    // One saved slot takes 44 bytes: two 16-bit values and ten 32-bit words.
    const int32_t count = in.Count(2 * 2 + 10 * 4);
    if (!in.ok || count > VIRTUAL_KEY_SLOTS)
        return false;
    // Read whole before anything changes; slots past the block's count held no key when saved.
    VirtualKey loaded[VIRTUAL_KEY_SLOTS] = {};
    for (int i = 0; i < count; ++i) {
        VirtualKey& slot = loaded[i];
        slot.flags = Read16(in);
        Read16(in); // the slot's own index stays as the table was made
        for (int32_t* word : {&slot.left, &slot.top, &slot.right, &slot.bottom, &slot.width, &slot.height,
                              &slot.unused7, &slot.unused8, &slot.key, &slot.button})
            *word = in.S32();
    }
    if (!in.ok)
        return false;
    // Made only once the whole block has been accepted, so a refused load does not create a table.
    if (!s_table)
        VirtualKeys_Init();
    for (int i = 0; i < VIRTUAL_KEY_SLOTS; ++i) {
        // Slots past the saved count are zeroed, so without this they would all carry index 0.
        loaded[i].index = uint16_t(i);
        s_table[i] = loaded[i];
    }
    return true;
}
