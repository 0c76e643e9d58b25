// The tables that map the game's addresses and indices to names (command 2), the companion file
// (command 21) and the breakpoint list (command 9).
#include "shell/Debug_Commands.h"
#include "shell/Debug_Items.h"

#include "core/Console.h"
#include "game/Game_Header.h"
#include "game/Object_Type.h"
#include "game/Room.h"
#include "sequence/Timeline.h"
#include "shell/Debug_Server.h"
#include "shell/Os_Services.h"
#include "vm/Breakpoints.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/Debug_Code_Address.h"
#include "vm/Debug_Companion.h"
#include "vm/Debug_Reply.h"
#include "vm/Script_Main.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kProtocolVersion = 17;
constexpr int32_t kVariableIdBase = 100000;
constexpr const char kUnknownVariable[] = "<unknown variable>";

// Equal to the base until Debug_WriteFunctionNames has run, which means that no variable name has
// been sent yet.
int32_t s_knownNameLimit = kVariableIdBase;

void WriteCode(DebugReply& reply, const CCode* code)
{
    reply.U32(uint32_t(code->m_index));
    reply.U64(Debug_CodeAddress(code));
}

// The code a moment runs: its event's, or its script's; null for none.
const CCode* MomentCode(uintptr_t value)
{
    // The low bit tells the two forms apart: set, the rest is a script number; clear, the value is
    // the address of a CEvent, whose alignment keeps that bit 0. A value of 7 is script 3.
    if (value & 1) {
        const int32_t script = int32_t(value >> 1);
        // Script numbers from 100000 on are offset by that much: 100003 and 3 both name slot 3.
        const CScript* data = Script_Data(script >= 100000 ? script - 100000 : script);
        return data ? data->m_pCode : nullptr;
    }
    return value ? reinterpret_cast<const CEvent*>(value)->code : nullptr;
}

// Every slot of the table, an empty one as "<undefined>" without moments; a moment that runs
// nothing as code index -1 at address 0.
void WriteTimelines(DebugReply& reply)
{
    reply.U32(0x544D4C4E);
    reply.U32(uint32_t(TimeLine_Number()));
    for (int32_t i = 0; i < TimeLine_Number(); ++i) {
        reply.String(TimeLine_Name(i));
        const CTimeLine* timeline = TimeLine_Data(i);
        // A missing timeline counts as 0 moments, so the loop below does not touch the null
        // pointer.
        const int32_t count = timeline ? timeline->GetCount() : 0;
        reply.U32(uint32_t(count));
        for (int32_t m = 0; m < count; ++m) {
            reply.U32(uint32_t(timeline->GetTime(m)));
            if (const CCode* code = MomentCode(timeline->GetEvent(m))) {
                WriteCode(reply, code);
            } else {
                reply.U32(0xFFFFFFFFu);
                reply.U64(0);
            }
        }
    }
}

void WriteCodeList(DebugReply& reply)
{
    reply.U32(0x434F4445);
    // The linked list's length is not known until it has been walked, so a count word is reserved
    // here and patched afterwards.
    const uint32_t at = reply.Placeholder();
    uint32_t count = 0;
    for (const CCode* code = g_pFirstCode; code != nullptr; code = code->m_pNext, ++count) {
        reply.U32(uint32_t(code->m_index));
        reply.String(code->m_pName);
    }
    reply.Patch(at, count);
    g_pDebugConsole->Printf("%d code buffers added (%d)\n", int(count), int(reply.Size()));
}

void Debug_WriteObjectTypes(DebugReply& reply)
{
    reply.U32(0x4F424A5F);
    const uint32_t at = reply.Placeholder();
    uint32_t count = 0;
    for (CObjectType* type : ObjectTypes_InTableOrder()) {
        ++count;
        reply.U32(uint32_t(type->m_index));
        reply.U32(type->m_flags);
        reply.U32(uint32_t(type->m_spriteIndex));
        reply.U32(uint32_t(type->m_maskIndex));
        reply.U32(uint32_t(type->m_depth));
        reply.U32(uint32_t(type->m_parentIndex));
        reply.String(type->m_pName);
        // Each event type writes its own count, even when it is 0, so the reader finds
        // EVENT_TYPE_COUNT groups per object. The event map is scanned once for each type.
        for (int32_t eventType = 0; eventType < EVENT_TYPE_COUNT; ++eventType) {
            const uint32_t events = reply.Placeholder();
            uint32_t n = 0;
            for (const auto& [key, event] : type->m_events) {
                // The key holds the event type in its upper 32 bits and the subtype in its lower
                // 32: 0x0000000300000001 is type 3, subtype 1. Events without code are skipped
                // before n is raised, so the patched count matches what was written.
                if (int32_t(key >> 32) != eventType || event == nullptr || event->code == nullptr)
                    continue;
                ++n;
                reply.U32(uint32_t(key & 0xFFFFFFFF));
                WriteCode(reply, event->code);
                reply.String(event->code->m_pName);
            }
            reply.Patch(events, n);
        }
    }
    reply.Patch(at, count);
}

void WriteScripts(DebugReply& reply)
{
    reply.U32(0x53435254);
    reply.U32(uint32_t(Script_Count()));
    for (int i = 0; i < Script_Count(); ++i) {
        const CScript* script = Script_Data(i);
        const CCode* code = script != nullptr ? script->m_pCode : nullptr;
        if (code == nullptr) {
            // Just this one word stands for a script without code; the two addresses are left out,
            // and the name follows directly.
            reply.U32(0xFFFFFFFFu);
        } else {
            // Clearing the top bit keeps a real index from looking like the 0xFFFFFFFF mark, which
            // would make the reader expect no addresses.
            reply.U32(uint32_t(code->m_index) & 0x7FFFFFFFu);
            reply.U64(Debug_CodeAddress(code));
            // The end address is exclusive: start plus length is the first byte after the code.
            reply.U64(Debug_CodeAddress(code) + Debug_CodeLength(code));
        }
        reply.String(script != nullptr ? script->m_pName : nullptr);
    }
}

void Debug_WriteFunctionNames(DebugReply& reply)
{
    reply.U32(0x46554E43);
    reply.U32(uint32_t(g_BuiltinCount));
    // Built-in functions go without a number, so a name's place in this list is its index.
    for (int32_t i = 0; i < g_BuiltinCount; ++i)
        reply.String(g_BuiltinFunctions[i].m_name);
    // Empty slots are left out of the variable names, so each name carries its id: slot 5 is sent
    // as 100005. The count is patched in when the slots have been sifted.
    const uint32_t at = reply.Placeholder();
    uint32_t count = 0;
    const int names = Variable_NameListCount();
    for (int i = 0; i < names; ++i) {
        const char* name = Variable_GetName(kVariableIdBase + i);
        // An empty slot of the list has no name of its own.
        if (name == nullptr || std::strcmp(name, kUnknownVariable) == 0)
            continue;
        ++count;
        reply.I32(kVariableIdBase + i);
        reply.String(name);
    }
    reply.Patch(at, count);
    // Based on the list's capacity, not its count, so slots that are still empty lie below the
    // limit too: a capacity of 1024 gives 101024.
    s_knownNameLimit = kVariableIdBase + Variable_NameListCapacity();
}

void Debug_WriteCreationCodes(DebugReply& reply)
{
    reply.U32(0x43434F44);
    // Clamped to agree with the loop, which runs no round for a negative number of rooms.
    reply.U32(uint32_t(std::max(Room_Number(), 0)));
    uint32_t named = 0;
    for (int32_t r = 0; r < Room_Number(); ++r) {
        const CRoom* room = Room_Data(r);
        reply.String(room != nullptr ? room->m_pName : nullptr);
        // A room without creation code is written as a single word with no address after it,
        // unlike an idle timeline moment, which also writes address 0.
        if (room != nullptr && room->m_pCreationCode != nullptr)
            WriteCode(reply, room->m_pCreationCode);
        else
            reply.U32(0xFFFFFFFFu);
        const uint32_t at = reply.Placeholder();
        uint32_t count = 0;
        if (room != nullptr) {
            for (const RoomInstanceEntry& entry : room->m_instanceEntries) {
                // Entries with a negative id are passed over without looking up their code.
                const CCode* code = entry.id >= 0 ? Code_Get(entry.creationCode) : nullptr;
                if (code == nullptr)
                    continue;
                ++count;
                WriteCode(reply, code);
                // The number runs on across rooms and rises just for entries that are written: if
                // the first room has two, the next room's first one takes number 2. Skipping or
                // adding an entry shifts the names of all that follow.
                reply.String(DebugCompanion_InstanceName(named++));
                reply.U32(uint32_t(entry.id));
            }
        }
        reply.Patch(at, count);
    }
}

} // namespace

int32_t Debug_KnownNameLimit()
{
    return s_knownNameLimit;
}

void Debug_SendGameData(zqSocket* connection)
{
    // Built in the buffer that the common replies use, so it is cleared first and the header is
    // written by hand: magic, the size to be patched, then command 2.
    DebugReply& reply = Debug_ReplyBuffer();
    reply.Clear();
    reply.U32(kDebugMagic);
    reply.U32(0);
    reply.U32(2);
    reply.U32(0x5645525F);
    reply.U32(kProtocolVersion);
    reply.U32(uint32_t(GetOSType()));
    // The sections have no directory; each opens with its own marker word and is read in sequence,
    // so their order is part of the protocol.
    WriteCodeList(reply);
    Debug_WriteObjectTypes(reply);
    WriteScripts(reply);
    Debug_WriteFunctionNames(reply);
    Debug_WriteCreationCodes(reply);
    WriteTimelines(reply);
    Debug_SendReply(connection, reply);
}

void Debug_SendZqDebug(zqSocket* connection)
{
    DebugReply& reply = Debug_ReplyBuffer();
    reply.Clear();
    // This reply has no command word: the image, or a single 0 when there is none, comes right
    // after the magic and the size.
    reply.U32(kDebugMagic);
    reply.U32(0);
    size_t size = 0;
    const uint8_t* image = DebugCompanion_Image(size);
    if (image != nullptr && size > 0)
        reply.Raw(image, size);
    else
        reply.U32(0);
    g_pDebugConsole->Printf("Debug_SendZqDebug: packet size %d\n", int(reply.Size()));
    Debug_SendReply(connection, reply);
}

// Collects the whole list first and applies it afterwards. Breakpoints that the list does not name
// are left as they are.
void DebugSetBreakpoints(DebugRequest& request)
{
    struct Entry
    {
        uint64_t address;
        uint32_t enabled;
        const uint8_t* condition;
        uint32_t conditionSize;
    };
    const uint32_t count = request.U32();
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < count && !request.Failed(); ++i) {
        // Braces guarantee that the address is read before the enabled word; function arguments in
        // parentheses would have no such order.
        Entry entry{request.U64(), request.U32(), nullptr, 0};
        // Entries carry a condition from major version 2 on. Reading one for older data would
        // consume the bytes of the next entry.
        if (GameHeader_MajorVersion() >= 2)
            entry.condition = request.Bytes(&entry.conditionSize);
        entries.push_back(entry);
    }
    // A list that runs past its request is dropped whole.
    if (request.Failed())
        return;
    // Set for an empty list too: what counts is that a complete list has arrived.
    g_DebugServer.breakpointsReceived = true;
    for (const Entry& entry : entries) {
        // A break word goes only where the address names an instruction of a code entry.
        uint8_t* word = Debug_InstructionAt(entry.address);
        if (word == nullptr)
            continue;
        if (entry.enabled != 0)
            Breakpoint_Add(word, entry.condition, int32_t(entry.conditionSize));
        else
            Breakpoint_Remove(word);
    }
}
