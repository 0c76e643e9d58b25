/*
 * Parses controller mapping lines into a linked list and uses them to rearrange raw controller
 * state into a standard layout. Loading puts each parsed line at the head of the list, and a
 * device that is given a GUID looks up the first match for this platform and keeps a pointer to
 * it. Gamepad_ApplyMapping then reads that mapping to build the button and axis arrays the device
 * stores. Since devices point into the list, freeing it first takes those pointers away.
 */
#include "shell/Gamepad_Mapping.h"

#include "core/Console.h"
#include "core/Memory_Manager.h"
#include "data/Save_Area.h"
#include "platform/environment/Platform_Environment.h"
#include "shell/Gamepad_Device.h"
#include "shell/Os_Services.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

// A key's position is the index of its binding, so the order must agree with the PAD_ control
// numbers. "back" comes after the four axes, which is why Gamepad_ApplyMapping adds it separately.
const char* const g_GamepadControlKeys[PAD_CONTROL_COUNT] = {
    "a", "b", "x", "y", "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger", "guide", "start",
    "leftstick", "rightstick", "dpup", "dpdown", "dpleft", "dpright", "leftx", "lefty", "rightx", "righty", "back",
};

namespace {

GamepadMapping* s_list = nullptr;

// These are compared with the result of GetOSType, so they have to use the same numbering.
constexpr int32_t kPlatformWindows = 0;
constexpr int32_t kPlatformMac = 1;
constexpr int32_t kPlatformAndroid = 4;
constexpr int32_t kPlatformLinux = 6;

int32_t PlatformCode(const std::string& value)
{
    static constexpr std::pair<const char*, int32_t> kPlatforms[] = {
        {"windows", kPlatformWindows}, {"mac os x", kPlatformMac}, {"linux", kPlatformLinux}, {"android", kPlatformAndroid}};
    for (const auto& [name, code] : kPlatforms)
        if (strcasecmp(value.c_str(), name) == 0)
            return code;
    // A name not in the table counts as Windows.
    return kPlatformWindows;
}

const char* PlatformName(int32_t code)
{
    switch (code) {
    case kPlatformMac: return "Mac OS X";
    case kPlatformAndroid: return "android";
    case kPlatformLinux: return "linux";
    default: return "Windows";
    }
}

// The decimal number at text[at] (0 when there is none, or when at lies past the end); a number
// too large for an index saturates rather than overflowing.
int32_t NumberAt(const std::string& text, size_t at)
{
    // The value is at most INT32_MAX before each multiplication, so 64 bits are enough for the
    // next step before it is capped again.
    int64_t value = 0;
    for (size_t i = at; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), INT32_MAX);
    return static_cast<int32_t>(value);
}

// A binding value: an optional sign, the kind ("a", "b" or "h") and the raw index; "~" two places
// after an "a" inverts; a hat's mask starts three places after the "h". Places past the end of
// the value read as absent.
void ParseBinding(const std::string& value, PadBinding* binding)
{
    PadBinding parsed;
    size_t at = 0;
    // After a sign all later places are counted from the kind letter: "+a2" gives flags 1 and axis
    // 2, and "a3~" gives flags 4 and axis 3.
    if (at < value.size() && (value[at] == '+' || value[at] == '-')) {
        parsed.flags = value[at] == '+' ? 1 : 2;
        ++at;
    }
    const char kind = at < value.size() ? value[at] : '\0';
    switch (kind) {
    case 'a':
        parsed.kind = PAD_BIND_AXIS;
        if (at + 2 < value.size() && value[at + 2] == '~')
            parsed.flags |= 4;
        break;
    case 'b':
        parsed.kind = PAD_BIND_BUTTON;
        break;
    case 'h':
        parsed.kind = PAD_BIND_HAT;
        // For "h0.4" the index is 0 and the mask, read from the place after the dot, is 4.
        parsed.mask = NumberAt(value, at + 3);
        break;
    default:
        g_pErrorConsole->Printf("Unable to parse gamepad mapping value - %s", value.c_str());
        *binding = PadBinding{};
        return;
    }
    parsed.index = NumberAt(value, at + 1);
    *binding = parsed;
}

void ParseField(const std::string& key, const std::string& value, GamepadMapping* mapping)
{
    // Tested before the empty check, so "platform:" with no value still sets a platform, namely
    // Windows.
    if (strcasecmp(key.c_str(), "platform") == 0) {
        mapping->platform = PlatformCode(value);
        return;
    }
    // An empty value leaves the control as it was, without an error message. Unknown keys are
    // skipped silently as well, and when a key is repeated the last value that isn't empty
    // decides.
    if (value.empty())
        return;
    for (int control = 0; control < PAD_CONTROL_COUNT; ++control)
        if (strcasecmp(key.c_str(), g_GamepadControlKeys[control]) == 0) {
            ParseBinding(value, &mapping->bindings[control]);
            return;
        }
}

void List(GamepadMapping* mapping)
{
    // Putting the newest at the head is what lets a later line shadow an earlier one, as the
    // search stops at the first match. From here on the list owns the mapping, and devices no
    // longer delete it.
    mapping->next = s_list;
    mapping->listed = true;
    s_list = mapping;
}

} // namespace

std::string GamepadMapping::ToString() const
{
    std::string line = guid + "," + name + ",platform:" + PlatformName(platform) + ",";
    for (int control = 0; control < PAD_CONTROL_COUNT; ++control) {
        const PadBinding& b = bindings[control];
        // Unset controls are left out; the others come out like "leftx:a0," or "dpup:h0.1,".
        if (b.kind == PAD_BIND_NONE)
            continue;
        line += g_GamepadControlKeys[control];
        line += b.kind == PAD_BIND_AXIS ? ":a" : b.kind == PAD_BIND_BUTTON ? ":b" : ":h";
        line += std::to_string(b.index);
        if (b.kind == PAD_BIND_HAT)
            line += "." + std::to_string(b.mask);
        line += ",";
    }
    return line;
}

GamepadMapping* Gamepad_ParseMappingLine(const char* line)
{
    const std::string text = line != nullptr ? line : "";
    const size_t first = text.find(',');
    // Without a first comma there is no second either, so the one test below covers both cases.
    const size_t second = first == std::string::npos ? first : text.find(',', first + 1);
    if (second == std::string::npos)
        return nullptr;
    auto* mapping = new GamepadMapping;
    mapping->guid = text.substr(0, first);
    mapping->name = text.substr(first + 1, second - first - 1);
    // The default for a line that names no platform, so that it matches on the system it is loaded
    // on.
    mapping->platform = GetOSType();
    for (size_t at = second + 1;;) {
        const size_t end = std::min(text.find(',', at), text.size());
        const std::string field = text.substr(at, end - at);
        const size_t colon = field.find(':');
        // The first field without a colon ends the parse and later fields are not read. This is
        // also the normal end of a line that closes with a comma: in "g,Pad,a:b0," the field after
        // the last comma is empty.
        if (colon == std::string::npos)
            break;
        ParseField(field.substr(0, colon), field.substr(colon + 1), mapping);
        if (end == text.size())
            break;
        at = end + 1;
    }
    return mapping;
}

bool Gamepad_AddMappingLine(const char* line)
{
    // A null line is parsed as empty text and so rejected.
    GamepadMapping* mapping = Gamepad_ParseMappingLine(line);
    if (mapping == nullptr)
        return false;
    List(mapping);
    return true;
}

int Gamepad_ParseMappings(const char* text, size_t length)
{
    int added = 0;
    size_t at = 0;
    const auto lineEnd = [](char c) { return c == '\r' || c == '\n'; };
    // The text is walked by length and needs no terminating zero. A run of line-end characters is
    // skipped as one, so CR LF pairs and blank lines produce no empty lines to report.
    while (at < length) {
        size_t end = at;
        while (end < length && !lineEnd(text[end]))
            ++end;
        const std::string line(text + at, end - at);
        while (end < length && lineEnd(text[end]))
            ++end;
        at = end;
        if (line.empty() || line[0] == '#')
            continue;
        if (Gamepad_AddMappingLine(line.c_str()))
            ++added;
        else
            g_pDebugConsole->Printf("Unable to parse mapping string - %s\n", line.c_str());
    }
    return added;
}

int Gamepad_LoadMappingFile(const char* name)
{
    size_t size = 0;
    uint8_t* bytes = LoadFileSaveAreaFirst(name, &size);
    if (bytes == nullptr)
        return 0;
    const int added = Gamepad_ParseMappings(reinterpret_cast<const char*>(bytes), size);
    // Each line was copied into strings while parsing, so the mappings don't depend on this
    // buffer.
    MM_FREE(bytes);
    return added;
}

std::string Gamepad_GuidText(const uint8_t guid[PAD_GUID_BYTES])
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < PAD_GUID_BYTES; ++i) {
        // The high digit comes first: the bytes 0x03 0x1a give "031a".
        text += kHex[guid[i] >> 4];
        text += kHex[guid[i] & 15];
    }
    return text;
}

GamepadMapping* Gamepad_FindMapping(const uint8_t guid[PAD_GUID_BYTES])
{
    const std::string text = Gamepad_GuidText(guid);
    const int32_t platform = GetOSType();
    // Letter case is ignored because GUIDs in mapping lines are kept as written, while the text
    // built here is lower case.
    for (GamepadMapping* m = s_list; m != nullptr; m = m->next)
        if (m->platform == platform && strcasecmp(m->guid.c_str(), text.c_str()) == 0)
            return m;
    return nullptr;
}

const GamepadMapping* Gamepad_MappingList()
{
    return s_list;
}

void Gamepad_ApplyMapping(GamepadDevice* pad, const float* buttons, int buttonCount, const float* axes,
                          int axisCount, const int32_t* hats, int hatCount)
{
    // The pad must have a mapping when this is called. These flags record which raw inputs a
    // binding has taken, so the loops at the end can append the rest.
    std::vector<bool> buttonUsed(static_cast<size_t>(std::max(buttonCount, 0)));
    std::vector<bool> axisUsed(static_cast<size_t>(std::max(axisCount, 0)));
    const GamepadMapping* mapping = pad->m_mapping;
    // A raw source outside the controller's counts reads 0 and consumes nothing.
    const auto read = [&](const PadBinding& b, bool axisTarget) -> float {
        switch (b.kind) {
        case PAD_BIND_AXIS:
            if (b.index < 0 || b.index >= axisCount)
                return 0.0f;
            // An axis bound to a button is moved from -1..1 to 0..1, so -1 reads 0 and the middle
            // reads 0.5. It isn't marked as used and therefore also appears among the leftover
            // axes.
            if (!axisTarget)
                return (axes[b.index] + 1.0f) * 0.5f;
            axisUsed[b.index] = true;
            return axes[b.index];
        case PAD_BIND_BUTTON:
            if (b.index < 0 || b.index >= buttonCount)
                return 0.0f;
            // A button that drives an axis stays unmarked in the same way and is still appended as
            // a raw button.
            if (!axisTarget)
                buttonUsed[b.index] = true;
            return buttons[b.index];
        case PAD_BIND_HAT:
            // A hat is a set of bits, so a diagonal can satisfy two bindings: a value of 6 gives 1
            // for mask 2 and for mask 4.
            return b.index >= 0 && b.index < hatCount && (hats[b.index] & b.mask) != 0 ? 1.0f : 0.0f;
        default:
            return 0.0f;
        }
    };
    std::vector<float> mappedButtons;
    // An unbound control still takes its place with a 0, which keeps each mapped control at a
    // fixed index whatever the mapping leaves out. Back comes last, at index 16.
    for (int control = 0; control <= PAD_DPRIGHT; ++control)
        mappedButtons.push_back(read(mapping->bindings[control], false));
    mappedButtons.push_back(read(mapping->bindings[PAD_BACK], false));
    std::vector<float> mappedAxes;
    for (int control = PAD_LEFTX; control <= PAD_RIGHTY; ++control)
        mappedAxes.push_back(read(mapping->bindings[control], true));
    // Leftovers keep their raw order from index 17 on: ten raw buttons with eight used give 19 in
    // all.
    for (int i = 0; i < buttonCount; ++i)
        if (!buttonUsed[i])
            mappedButtons.push_back(buttons[i]);
    for (int i = 0; i < axisCount; ++i)
        if (!axisUsed[i])
            mappedAxes.push_back(axes[i]);
    // Resize has to come first because Store copies as many values as the device's arrays hold.
    // Hats only serve as sources here, so their number and stored values stay as they are.
    pad->Resize(static_cast<int>(mappedButtons.size()), static_cast<int>(mappedAxes.size()), pad->HatCapacity());
    pad->Store(mappedButtons.data(), mappedAxes.data(), nullptr);
}

void Gamepad_FreeMappings()
{
    // Devices must let go of listed mappings before these are deleted, or they would point at
    // freed memory. A mapping that a device owns is left alone.
    for (GamepadDevice* device : g_Gamepads)
        if (device != nullptr && device->m_mapping != nullptr && device->m_mapping->listed)
            device->m_mapping = nullptr;
    while (s_list != nullptr) {
        GamepadMapping* next = s_list->next;
        delete s_list;
        s_list = next;
    }
}

void Gamepad_LoadMappings()
{
    // Devices lose their listed mappings here and this function doesn't look up new ones for them;
    // SetGuid does that.
    Gamepad_FreeMappings();
    Gamepad_ParseMappings(g_GamepadBuiltinMappings, std::strlen(g_GamepadBuiltinMappings));
    Gamepad_LoadMappingFile("gamecontrollerdb.txt");
    if (const char* line = PlatformEnvironment_Get("SDL_GAMECONTROLLERCONFIG"))
        Gamepad_AddMappingLine(line);
}
