/*
 * Packs a player's devices into a block of bits and unpacks such blocks into structs for game
 * code. The input definition fixes the order and width of the fields, and SizeInputBuffers must
 * follow it before blocks are exchanged. For each frame SampleLocalInput fills the local block,
 * the session writes the blocks of all players into the incoming buffer, and ShiftInputs splits
 * them into current and previous ones. DecodeInput walks the same definition to read them back, so
 * packing and unpacking must agree on every width.
 */
#include "rollback/Rollback_Inputs.h"

#include "core/Console.h"
#include "vm/Code_Variable.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/Value_Convert.h"
#include "vm/RValue.h"
#include "vm/RuntimeError.h"
#include "vm/ZqObjectBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

constinit RollbackInputSources g_RollbackInputSources = {
    [](int32_t) { return false; },          [](int32_t) { return false; }, [](int32_t) { return false; },
    [](int32_t) { return false; },          [](int32_t) { return false; }, [](int32_t) { return false; },
    [] { return false; },                   [](int32_t) { return false; }, [](int32_t) { return false; },
    [](int32_t) { return false; },          [](int32_t) { return 0.0f; },
    [](int32_t* x, int32_t* y) { *x = *y = 0; }, [](int32_t* x, int32_t* y) { *x = *y = 0; },
};

namespace {

// 30 bytes of 8 bits.
constexpr int32_t kMaxInputBits = 240;

enum KeyClass { KEY_DIGITAL, KEY_MOUSE_BUTTON, KEY_PAD_BUTTON, KEY_PAD_ANALOG, KEY_PAD_AXIS, KEY_MOUSE_POSITION };

// The class decides a key's width, its sampling and its decoding. The two analog codes, 32775 and
// 32776, lie inside the range of the pad buttons and are therefore tested first; a code outside
// all the ranges counts as a keyboard key.
KeyClass Classify(int32_t key)
{
    if (key >= 1 && key <= 5)
        return KEY_MOUSE_BUTTON;
    if (key == 32775 || key == 32776)
        return KEY_PAD_ANALOG;
    if ((key >= 32769 && key <= 32774) || (key >= 32777 && key <= 32784))
        return KEY_PAD_BUTTON;
    if (key >= 32785 && key <= 32788)
        return KEY_PAD_AXIS;
    if (key >= 40960 && key <= 40963)
        return KEY_MOUSE_POSITION;
    return KEY_DIGITAL;
}

// The synchronised and incoming buffers hold the blocks of all players back to back, while current
// and previous hold one block per player.
struct InputBuffers
{
    std::vector<uint8_t> local, synchronised, incoming;
    std::vector<std::vector<uint8_t>> current, previous;
    int32_t players = 0;
};

// The order of the entries is the layout of the block: a field has no tag and is found only by
// adding up the widths before it.
std::vector<RollbackInputEntry> s_definition;
int32_t s_blockSize = 0;
std::unordered_map<int32_t, std::vector<RollbackInputEntry>> s_mocks;
InputBuffers s_buffers;

// Reallocated (zero-filled) only when the size changes.
void Size(std::vector<uint8_t>& buffer, size_t size)
{
    if (buffer.size() != size)
        buffer.assign(size, 0);
}

int32_t TotalBits(const std::vector<RollbackInputEntry>& entries)
{
    int32_t bits = 0;
    for (const RollbackInputEntry& e : entries)
        bits += InputKeyWidth(e.key);
    return bits;
}

// Takes over the entries and rounds their bits up to whole bytes: one pad axis and one key make 10
// bits, so 2 bytes. The buffers are not resized here.
void Commit(std::vector<RollbackInputEntry>& entries)
{
    s_definition = std::move(entries);
    s_blockSize = (TotalBits(s_definition) + 7) / 8;
}

// 40960 and 40961: the room position; 40962 and 40963: the window position.
int32_t MousePosition(int32_t key)
{
    int32_t x = 0, y = 0;
    if (key <= 40961)
        g_RollbackInputSources.mouseRoom(&x, &y);
    else
        g_RollbackInputSources.mouseWindow(&x, &y);
    // The odd codes are the y coordinates, the even ones x.
    return (key & 1) ? y : x;
}

uint32_t SampleKey(int32_t key)
{
    const RollbackInputSources& in = g_RollbackInputSources;
    switch (Classify(key)) {
    case KEY_MOUSE_BUTTON:
        return in.mouseHeld(key) ? 1 : 0;
    case KEY_PAD_BUTTON:
        return in.gamepadConnected() && in.gamepadHeld(key) ? 1 : 0;
    case KEY_PAD_ANALOG:
        // A value from 0 to 1 becomes 0 to 250, which fits in 8 bits; 0.5 is sent as 125 and
        // decoded as 125 / 250.
        return in.gamepadConnected() ? uint32_t(int32_t(in.gamepadValue(key) * 250.0f)) : 0;
    case KEY_PAD_AXIS:
        // The range -1 to 1 is moved to 0 to 500 to fit 9 unsigned bits: a centred axis is sent as
        // 250, and 250 / 500 * 2 - 1 gives 0 again.
        return in.gamepadConnected() ? uint32_t(int32_t((in.gamepadValue(key) + 1.0f) * 500.0f * 0.5f)) : 0;
    case KEY_MOUSE_POSITION:
        return uint32_t(MousePosition(key));
    case KEY_DIGITAL:
        break;
    }
    return in.keyHeld(key) ? 1 : 0;
}

// Sets a member unless this call already gave its name a nonzero value.
class MemberSetter
{
public:
    explicit MemberSetter(ZqObjectBase* obj) : m_obj(obj) {}
    void Set(const std::string& name, double value)
    {
        // A name seen for the first time starts at 0. This lets several keys share one label: if
        // the first is held and the second is not, the second's 0 does not wipe out the 1, while a
        // 1 after a 0 is still written.
        double& seen = m_seen[name];
        if (seen != 0.0)
            return;
        seen = value;
        SetVarReal(m_obj, name.c_str(), value, RVF_DEFAULT_MEMBER);
    }

private:
    ZqObjectBase* m_obj;
    std::unordered_map<std::string, double> m_seen;
};

void SetState(ZqObjectBase* obj, const std::string& label, bool held, bool pressed, bool released)
{
    SetVarBool(obj, label.c_str(), held, RVF_DEFAULT_MEMBER);
    SetVarBool(obj, (label + "_pressed").c_str(), pressed, RVF_DEFAULT_MEMBER);
    SetVarBool(obj, (label + "_released").c_str(), released, RVF_DEFAULT_MEMBER);
}

// The mock entries read this machine's devices directly, over what the block said.
void ApplyMock(ZqObjectBase* obj, const RollbackInputEntry& entry)
{
    const RollbackInputSources& in = g_RollbackInputSources;
    const int32_t key = entry.key;
    const char* label = entry.label.c_str();
    switch (Classify(key)) {
    case KEY_MOUSE_POSITION:
        SetVarInt(obj, label, MousePosition(key), RVF_DEFAULT_MEMBER);
        break;
    case KEY_PAD_ANALOG:
    case KEY_PAD_AXIS:
        // Without a pad the decoded value stays as it is, rather than being set to 0.
        if (in.gamepadConnected())
            SetVarReal(obj, label, in.gamepadValue(key), RVF_DEFAULT_MEMBER);
        break;
    case KEY_PAD_BUTTON:
        if (in.gamepadConnected())
            SetState(obj, entry.label, in.gamepadHeld(key), in.gamepadPressed(key), in.gamepadReleased(key));
        break;
    case KEY_MOUSE_BUTTON:
        SetState(obj, entry.label, in.mouseHeld(key), in.mousePressed(key), in.mouseReleased(key));
        break;
    case KEY_DIGITAL:
        SetState(obj, entry.label, in.keyHeld(key), in.keyPressed(key), in.keyReleased(key));
        break;
    }
}

} // namespace

// The single source of field widths for packing, unpacking and the size of the block. Analog
// values reach 250 and axes 500, hence 8 and 9 bits; a room position takes a full signed 32 bits,
// a window position 14, enough for 0 to 16383.
int32_t InputKeyWidth(int32_t key)
{
    switch (Classify(key)) {
    case KEY_PAD_ANALOG:
        return 8;
    case KEY_PAD_AXIS:
        return 9;
    case KEY_MOUSE_POSITION:
        return key <= 40961 ? 32 : 14;
    default:
        return 1;
    }
}

void DefineInput(ZqObjectBase* definition)
{
    if (definition->m_properties == nullptr) {
        RuntimeError("Empty input definition");
        return;
    }
    std::vector<RollbackInputEntry> entries;
    int32_t bits = 0;
    // A key may appear once in the whole definition, but one label may have several keys, given as
    // an array; each key takes a field of its own.
    auto push = [&](const char* label, int32_t key) {
        bool twice = false;
        for (const RollbackInputEntry& e : entries)
            twice = twice || e.key == key;
        entries.push_back({label, key});
        bits += InputKeyWidth(key);
        g_pDebugConsole->Printf("Pushing '%s' with keycode '%d' to input definition, size %d bits.\n", label, key,
                                bits);
        if (twice) {
            Commit(entries);
            RuntimeError("Input definition contains constant %d twice which is not allowed", key);
        }
    };
    int32_t pos = 0, id = 0;
    // The order in which the map yields its members becomes the order of the fields, so machines
    // that exchange blocks need the same order.
    while (const RValue* member = PropertyMap_Next(definition->m_properties, &pos, &id)) {
        const char* label = Variable_NameOrEmpty(id);
        const uint32_t kind = RValue_Kind(member);
        if (kind == VALUE_ARRAY && member->pArray != nullptr) {
            for (int32_t i = 0; i < member->pArray->m_length; ++i) {
                const RValue& element = member->pArray->m_elements[i];
                if (RValue_Kind(&element) != VALUE_REAL) {
                    RuntimeError("Input definition with label %s is not a real value or array of reals", label);
                    return;
                }
                // Fractions are cut off, so 65.9 names key 65.
                push(label, int32_t(std::trunc(element.val)));
            }
        } else if (kind == VALUE_REAL) {
            push(label, int32_t(std::trunc(member->val)));
        } else {
            RuntimeError("Input definition with label %s is not a real value or array of reals", label);
            return;
        }
    }
    // The session carries at most 30 bytes of a player's input and does not check: a larger
    // block would be cut on its way.
    if (bits > kMaxInputBits) {
        RuntimeError("rollback_define_input: the input definition takes %d bits, more than the %d a player's input "
                     "can carry",
                     bits, kMaxInputBits);
        return;
    }
    Commit(entries);
}

// Mock keys are read straight from the devices and never packed, so no bit limit applies to them.
// A second definition for the same player replaces the first.
void DefineMockInput(int32_t player, ZqObjectBase* definition)
{
    if (definition->m_properties == nullptr) {
        RuntimeError("Empty mock input definition for player_id %d", player);
        return;
    }
    std::vector<RollbackInputEntry> entries;
    int32_t pos = 0, id = 0;
    while (const RValue* member = PropertyMap_Next(definition->m_properties, &pos, &id)) {
        if (RValue_Kind(member) != VALUE_REAL)
            RuntimeError("Mock definition contains non-real value");
        const int32_t key = int32_t(std::trunc(RValue_ToReal(member)));
        entries.push_back({Variable_NameOrEmpty(id), key});
        g_pDebugConsole->Printf("Pushing '%s' with keycode '%d' to mock input definition for player_id %d.\n",
                                Variable_NameOrEmpty(id), key, player);
    }
    s_mocks[player] = std::move(entries);
}

// Replaces the definition with twelve keyboard keys of one bit each, a block of 2 bytes.
void InstallDefaultInput()
{
    std::vector<RollbackInputEntry> entries = {
        {"w", 87},     {"a", 65},  {"s", 83},    {"d", 68},    {"z", 90},    {"x", 88},
        {"c", 67},     {"space", 32}, {"up", 38}, {"left", 37}, {"down", 40}, {"right", 39},
    };
    Commit(entries);
}

bool InputDefinitionEmpty()
{
    return s_definition.empty();
}

const std::vector<RollbackInputEntry>& InputDefinition()
{
    return s_definition;
}

int32_t BlockSize()
{
    return s_blockSize;
}

// Has to run again whenever the definition or the number of players changes. Buffers that change
// size start at zero, so no key counts as held before the first frame; those of unchanged size
// keep their contents.
void SizeInputBuffers(int32_t players)
{
    const size_t block = size_t(s_blockSize);
    s_buffers.players = players;
    Size(s_buffers.local, block);
    Size(s_buffers.synchronised, block * size_t(players));
    Size(s_buffers.incoming, block * size_t(players));
    s_buffers.current.resize(size_t(players));
    s_buffers.previous.resize(size_t(players));
    for (int32_t p = 0; p < players; ++p) {
        Size(s_buffers.current[size_t(p)], block);
        Size(s_buffers.previous[size_t(p)], block);
    }
}

const uint8_t* SampleLocalInput()
{
    Size(s_buffers.local, size_t(s_blockSize));
    // WriteField sets every bit of a field, but the spare bits at the end of the last byte belong
    // to none. Zeroing them makes equal input give equal bytes, which matters where blocks are
    // compared as bytes.
    std::fill(s_buffers.local.begin(), s_buffers.local.end(), 0);
    int32_t offset = 0;
    for (const RollbackInputEntry& entry : s_definition) {
        const int32_t width = InputKeyWidth(entry.key);
        WriteField(s_buffers.local.data(), SampleKey(entry.key), width, offset);
        offset += width;
    }
    return s_buffers.local.data();
}

// The session writes here during Rollback_Advance. The pointer holds only until SizeInputBuffers
// changes the size.
uint8_t* IncomingInputs()
{
    return s_buffers.incoming.data();
}

// Between two shifts this holds the inputs of the last frame taken. The next ShiftInputs copies
// its previous blocks from here and not from current, so bytes written through this pointer decide
// which keys count as pressed or released in the next frame.
uint8_t* SynchronisedInputs()
{
    return s_buffers.synchronised.data();
}

int32_t AllInputsSize()
{
    return int32_t(s_buffers.incoming.size());
}

void ShiftInputs()
{
    const size_t block = size_t(s_blockSize);
    for (int32_t p = 0; p < s_buffers.players; ++p) {
        const size_t at = block * size_t(p);
        // The old synchronised blocks must be saved before the assignment below overwrites them,
        // or previous would equal current and no press or release would ever show.
        std::memcpy(s_buffers.previous[size_t(p)].data(), s_buffers.synchronised.data() + at, block);
        std::memcpy(s_buffers.current[size_t(p)].data(), s_buffers.incoming.data() + at, block);
    }
    s_buffers.synchronised = s_buffers.incoming;
}

ZqObjectBase* DecodeInput(int32_t player, bool useMocks)
{
    // Made before the range check so that every path returns a struct, an empty one for a bad
    // player.
    ZqObjectBase* obj = AllocObject(0, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    if (player < 0 || player >= s_buffers.players) {
        RuntimeError("Input player_id %d is out of range.", player);
        return obj;
    }
    const uint8_t* current = s_buffers.current[size_t(player)].data();
    const uint8_t* previous = s_buffers.previous[size_t(player)].data();
    MemberSetter members(obj);
    int32_t offset = 0;
    for (const RollbackInputEntry& entry : s_definition) {
        // ReadField moves the offset on, so the start is kept for reading the same field in the
        // previous block.
        const int32_t at = offset;
        const uint32_t value = ReadField(current, entry.key, offset);
        switch (Classify(entry.key)) {
        case KEY_MOUSE_POSITION:
            // Room positions may be negative and go back through int32: 0xFFFFFFFB reads as -5.
            // Window positions are read as unsigned.
            members.Set(entry.label, entry.key <= 40961 ? double(int32_t(value)) : double(value));
            break;
        case KEY_PAD_ANALOG:
            members.Set(entry.label, double(float(value) / 250.0f));
            break;
        case KEY_PAD_AXIS:
            members.Set(entry.label, double(float(value) / 500.0f * 2.0f - 1.0f));
            break;
        default: {
            int32_t before = at;
            const bool now = value != 0;
            // Comparing the two frames gives the edges: held now but not before is a press, the
            // reverse a release, and a key held in both sets neither.
            const bool was = ReadField(previous, entry.key, before) != 0;
            members.Set(entry.label, now ? 1 : 0);
            members.Set(entry.label + "_pressed", now && !was ? 1 : 0);
            members.Set(entry.label + "_released", was && !now ? 1 : 0);
            break;
        }
        }
    }
    // Mocks come last so that their values replace the decoded ones, and they skip the rule of
    // MemberSetter.
    if (useMocks) {
        const auto it = s_mocks.find(player);
        if (it != s_mocks.end())
            for (const RollbackInputEntry& entry : it->second)
                ApplyMock(obj, entry);
    }
    return obj;
}

void ClearInputs()
{
    s_definition.clear();
    s_blockSize = 0;
    s_mocks.clear();
    s_buffers.current.clear();
    s_buffers.previous.clear();
    // With 0 players DecodeInput refuses every id until SizeInputBuffers runs again.
    s_buffers.players = 0;
}

// Writes the value's highest bit first, into block bits counted from the lowest of each byte, and
// leaves the bits outside the field alone. Value 5 with width 3 at offset 6 sets bit 6, clears bit
// 7 and sets bit 0 of the next byte. Bits of the value above the width are lost.
void WriteField(uint8_t* block, uint32_t value, int32_t width, int32_t offset)
{
    for (int32_t i = 0; i < width; ++i) {
        const int32_t bit = offset + i;
        const uint8_t mask = uint8_t(1u << (bit % 8));
        if ((value >> (width - 1 - i)) & 1u)
            block[bit / 8] = uint8_t(block[bit / 8] | mask);
        else
            block[bit / 8] = uint8_t(block[bit / 8] & ~mask);
    }
}

// The inverse of WriteField, which also moves the offset to the next field. Reading 1, 0, 1 builds
// 1, then 2, then 5. The key must have the same width as when it was written, or every later field
// is read from the wrong place.
uint32_t ReadField(const uint8_t* block, int32_t key, int32_t& offset)
{
    const int32_t width = InputKeyWidth(key);
    uint32_t value = 0;
    for (int32_t i = 0; i < width; ++i) {
        const int32_t bit = offset + i;
        value = (value << 1) | ((block[bit / 8] >> (bit % 8)) & 1u);
    }
    offset += width;
    return value;
}
