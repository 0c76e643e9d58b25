#pragma once
// Virtual keys: rectangles in window space that act as a keyboard key, or a mouse button of
// device 0, while a touch point is inside them. The table is made at start-up, filled by the
// virtual-key built-ins, hit-tested in every input step, drawn at the end of the frame when any
// is visible, emptied when a room ends and kept in saved games.
#include <cstdint>

constexpr int VIRTUAL_KEY_SLOTS = 128;
constexpr uint16_t VIRTUAL_KEY_IN_USE = 0x1;
constexpr uint16_t VIRTUAL_KEY_VISIBLE = 0x2;

// One slot: eleven 32-bit words, the flags and the slot's own index sharing the first.
struct VirtualKey
{
    uint16_t flags;
    uint16_t index; // set once when the table is made
    int32_t left, top;
    int32_t right, bottom; // exclusive
    int32_t width, height;
    int32_t unused7, unused8; // kept, saved and restored
    int32_t key;              // 0: the slot is a mouse button
    int32_t button;           // 1-5 of device 0
};
static_assert(sizeof(VirtualKey) == 44);

void VirtualKeys_Init();
void VirtualKeys_Free();
// Slot i of the table; null outside it or before the table is made.
VirtualKey* VirtualKey_Get(int index);
// The first free slot, or -1.
int VirtualKey_FindFree();
// Fills a slot as the add built-in does: in use, not visible.
void VirtualKey_Fill(int index, int32_t x, int32_t y, int32_t width, int32_t height, int32_t key);
void VirtualKey_Delete(int index);
void VirtualKey_SetVisible(int index, bool visible);
void VirtualKey_ClearAll();

// The input step's hit test: the touch records of the frame inside a key set its key (or button)
// pressed, held or released. Every slot has its own hit bit.
void IO_ProcessVirtualKeys();
// Draws the visible keys as white rectangles over the frame.
void IO_DrawVirtualKeys();

class IBuffer;
// The input block of a saved game: 852, the slot count, then each slot. Loading refuses a block
// of another version, a count past the table's slots or a block cut short, and then leaves the
// table as it was.
void IO_SaveState(IBuffer* buffer);
bool IO_LoadState(IBuffer* buffer);
