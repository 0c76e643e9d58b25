#pragma once
// Watches and breakpoint conditions: code the editor compiled, linked into this run and run.
#include <cstdint>
#include <string>
#include <vector>

class DebugReply;
class DebugRequest;
class ZqObjectBase;
struct RValue;

// A record's code once linked, with the string constants it pushes by index.
struct DebugLinkedCode
{
    std::vector<uint8_t> code;
    std::vector<std::string> strings;
    bool linked = false; // false when it cannot run
};

// Reads a record's code and links it; linked stays false for an offset outside the code or code
// that fails the load check. (A watch record's id is read before.)
void Debug_LinkCode(DebugRequest& request, bool condition, DebugLinkedCode& out);
// The linked code's result, or the string "Unable to evaluate" when it cannot run or raised an
// error.
void Debug_Evaluate(DebugLinkedCode& linked, RValue* result);
// Item 10.
void Debug_EvaluateWatches(DebugReply& reply, DebugRequest& request);
// A breakpoint's condition: whether the game stops (an error stops, as does a result above 0.5).
bool Debug_EvaluateCondition(const uint8_t* condition, int32_t length);
// The instance watches run as while no code runs; null before the first.
ZqObjectBase* Debug_ScratchInstance();
