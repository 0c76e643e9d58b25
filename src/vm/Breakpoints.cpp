// The breakpoint table and its patching of code words.
#include "vm/Breakpoints.h"

#include <cstring>

bool g_BreakpointsSuspended = false;

namespace {

Breakpoint s_table[kBreakpointCount];
// Records which pass ran last, not whether a word was written: patching an empty table sets it
// too.
bool s_inCode = false;

void WriteWord(uint8_t* address, uint32_t word)
{
    std::memcpy(address, &word, 4);
}

void FreeRecord(Breakpoint& record)
{
    // The record owns its condition copy. Clearing the fields afterwards nulls address, which is
    // what marks the slot free.
    delete[] record.condition;
    record = Breakpoint{};
}

} // namespace

void Breakpoint_Add(uint8_t* address, const uint8_t* condition, int32_t conditionLength)
{
    if (address == nullptr || Breakpoint_Find(address) != nullptr)
        return;
    for (Breakpoint& record : s_table) {
        if (record.address != nullptr)
            continue;
        // Reads the code as it stands, so it must come before a patch covers this word. The break
        // word itself waits for the next Breakpoint_PatchAll.
        std::memcpy(&record.savedWord, address, 4);
        record.address = address;
        if (condition != nullptr && conditionLength > 0) {
            auto* copy = new uint8_t[size_t(conditionLength)];
            std::memcpy(copy, condition, size_t(conditionLength));
            record.condition = copy;
            record.conditionLength = conditionLength;
        }
        return;
    }
}

void Breakpoint_Remove(const uint8_t* address)
{
    // Drops the record without writing to the code, so Breakpoint_RestoreAll has to run first: the
    // saved word is lost here.
    for (Breakpoint& record : s_table)
        if (record.address != nullptr && record.address == address)
            FreeRecord(record);
}

const Breakpoint* Breakpoint_Find(const uint8_t* address)
{
    for (const Breakpoint& record : s_table)
        if (record.address != nullptr && record.address == address)
            return &record;
    return nullptr;
}

void Breakpoint_RestoreAll()
{
    for (int i = kBreakpointCount - 1; i >= 0; --i)
        if (s_table[i].address != nullptr)
            WriteWord(s_table[i].address, s_table[i].savedWord);
    s_inCode = false;
}

void Breakpoint_PatchAll()
{
    // Leaves s_inCode as it was, so after a restore it stays false.
    if (g_BreakpointsSuspended)
        return;
    for (const Breakpoint& record : s_table)
        if (record.address != nullptr)
            WriteWord(record.address, kBreakpointWord);
    s_inCode = true;
}

bool Breakpoint_InCode()
{
    return s_inCode;
}

void Breakpoint_Reset()
{
    // Must come before the loop, which discards the addresses and saved words the restore needs.
    Breakpoint_RestoreAll();
    for (Breakpoint& record : s_table)
        FreeRecord(record);
}

bool Breakpoint_Any()
{
    for (const Breakpoint& record : s_table)
        if (record.address != nullptr)
            return true;
    return false;
}
