#pragma once
// The breakpoint table: up to 256 code words that the editor has the break word written over.
// The saved words go back into the code while the debugger reads or changes it and while a
// breakpoint is handled.
#include <cstdint>

constexpr uint32_t kBreakpointWord = 0xffff0000u;
constexpr int kBreakpointCount = 256;

struct Breakpoint
{
    uint32_t savedWord = 0;
    uint8_t* address = nullptr; // null: a free record
    const uint8_t* condition = nullptr; // the condition's record (owned), or null
    int32_t conditionLength = 0;
};

// A restart asked for by the editor: the break words stay out of the code until the frame has
// acted on it.
extern bool g_BreakpointsSuspended;

// Takes over the condition bytes (copied); nothing when the address is in the table already or
// the table is full.
void Breakpoint_Add(uint8_t* address, const uint8_t* condition, int32_t conditionLength);
void Breakpoint_Remove(const uint8_t* address);
// The record of an address, or null.
const Breakpoint* Breakpoint_Find(const uint8_t* address);
void Breakpoint_RestoreAll();
void Breakpoint_PatchAll();
// Whether the break words are in the code: not while a breakpoint or a step is handled, nor while
// the debugger reads or changes the code.
bool Breakpoint_InCode();

// Clean code for a while (to be decoded or walked): the break words go out of the code and come
// back only if they were in it, so that code the debugger runs while the game is held (a watch)
// never puts them back before the held instruction runs.
class BreakpointsLifted
{
public:
    BreakpointsLifted() : m_wereInCode(Breakpoint_InCode()) { Breakpoint_RestoreAll(); }
    ~BreakpointsLifted()
    {
        if (m_wereInCode)
            Breakpoint_PatchAll();
    }
    BreakpointsLifted(const BreakpointsLifted&) = delete;
    BreakpointsLifted& operator=(const BreakpointsLifted&) = delete;

private:
    bool m_wereInCode;
};
// Frees every record (start-up, and when the editor goes).
void Breakpoint_Reset();
// Whether any record is in use.
bool Breakpoint_Any();
