// Reads of a gamepad device (dead zone, threshold, half axes) and the gamepad built-ins over the
// device table, reached through the registry.
#include "shell/Gamepad_Device.h"
#include "shell/Gamepad_Mapping.h"
#include "shell/Input_Services.h"
#include "data/DS_Native.h"
#include "net/Async_Events.h"
#include "shell/Runner.h"
#include "support/Recording_Console.h"
#include "support/Registered_Builtin.h"
#include "vm/RuntimeError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how a GamepadDevice turns stored state into button and axis readings, then how the script
// built-ins reach such devices through g_Gamepads. The first tests feed devices on the stack with
// Store. The GamepadBuiltins tests register the built-ins, put connected pads into slots 0 and 4,
// for which the script constants translate differently, and call functions by name with RValue
// arguments. The last test changes connection states and drains the resulting records from
// g_HttpRequests. Registry, pad table and mappings are global, so the fixture sets them up and
// clears them around each test.
GamepadDevice* ConnectedPad(int buttons, int axes)
{
    auto* pad = new GamepadDevice(buttons, axes, 0);
    pad->m_connected = true;
    return pad;
}

// Stores the given axes with every button at zero. Store gets bare pointers without counts, so the
// device is first resized to the length of the list.
void SetAxes(GamepadDevice* pad, std::vector<float> axes)
{
    std::vector<float> buttons(pad->m_buttons.size());
    pad->Resize(static_cast<int>(buttons.size()), static_cast<int>(axes.size()), 0);
    pad->Store(buttons.data(), axes.data(), nullptr);
}

TEST(GamepadDevice, DeadZoneScalesWhatLiesBeyondIt)
{
    GamepadDevice pad(0, 3, 0);
    SetAxes(&pad, {0.6f, -0.1f, 1.0f});
    pad.m_deadzone = 0.2f;
    // What lies beyond the dead zone is stretched over the rest of the range: (0.6 - 0.2) / (1 -
    // 0.2) = 0.5. Axis 1 at -0.1 stays inside the zone and reads 0.
    EXPECT_FLOAT_EQ(pad.GetAxisValue(0), 0.5f);
    EXPECT_FLOAT_EQ(pad.GetAxisValue(1), 0.0f);
    EXPECT_FLOAT_EQ(pad.GetAxisValue(2), 1.0f);
    // The flag is or-ed onto the axis index and flips the sign of the scaled reading.
    EXPECT_FLOAT_EQ(pad.GetAxisValue(0 | GAMEPAD_AXIS_NEGATED), -0.5f);
    // A dead zone of 1 leaves only a full deflection, which reads exactly 1.
    pad.m_deadzone = 1.0f;
    EXPECT_FLOAT_EQ(pad.GetAxisValue(0), 0.0f);
    // The scaling used above would give (1 - 1) / (1 - 1) here, so a full deflection needs its own
    // answer.
    EXPECT_FLOAT_EQ(pad.GetAxisValue(2), 1.0f);
    EXPECT_FLOAT_EQ(pad.GetAxisValue(2 | GAMEPAD_AXIS_NEGATED), -1.0f);
    pad.m_deadzone = 0.0f;
    EXPECT_FLOAT_EQ(pad.GetAxisValue(1), -0.1f);
    // The pad has axes 0 to 2; an index on either side of that range reads zero.
    EXPECT_FLOAT_EQ(pad.GetAxisValue(3), 0.0f);
    EXPECT_FLOAT_EQ(pad.GetAxisValue(-1), 0.0f);
}

TEST(GamepadDevice, ButtonsHalfAxesAndEdges)
{
    GamepadDevice pad(2, 1, 0);
    const float before[] = {0.4f, 0.0f}, beforeAxes[] = {0.0f};
    const float now[] = {0.5f, 0.0f}, nowAxes[] = {-0.7f};
    // Edges need two stores: the first becomes the previous state, the second the current one.
    // Button 0 goes from 0.4 to 0.5 and so reaches the default threshold of 0.5.
    pad.Store(before, beforeAxes, nullptr);
    pad.Store(now, nowAxes, nullptr);
    EXPECT_TRUE(pad.ButtonDown(0)); // exactly the threshold is down
    EXPECT_TRUE(pad.ButtonPressed(0));
    EXPECT_FALSE(pad.ButtonReleased(0));
    EXPECT_FALSE(pad.ButtonDown(2));
    EXPECT_FALSE(pad.ButtonDown(-1));
    // Axis 0 as a button: its negative half is held, its positive half is not.
    EXPECT_TRUE(pad.ButtonDown(GAMEPAD_HALF_AXIS | GAMEPAD_NEGATIVE_HALF));
    // The negative half went from 0 to 0.7, which crosses the threshold just as a button would.
    EXPECT_TRUE(pad.ButtonPressed(GAMEPAD_HALF_AXIS | GAMEPAD_NEGATIVE_HALF));
    EXPECT_FLOAT_EQ(pad.GetButtonValue(GAMEPAD_HALF_AXIS | GAMEPAD_NEGATIVE_HALF), 0.7f);
    EXPECT_FALSE(pad.ButtonDown(GAMEPAD_HALF_AXIS));
    // This names axis 1, which a pad with a single axis does not have.
    EXPECT_FALSE(pad.ButtonDown(GAMEPAD_HALF_AXIS | 1));
    // Button 0 as an axis.
    EXPECT_FLOAT_EQ(pad.GetAxisValue(GAMEPAD_HALF_AXIS), 0.5f);
    // Storing the earlier state again lets both fall below the threshold: the button from 0.5 to
    // 0.4, the half axis from 0.7 to 0.
    pad.Store(before, beforeAxes, nullptr);
    EXPECT_TRUE(pad.ButtonReleased(0));
    EXPECT_TRUE(pad.ButtonReleased(GAMEPAD_HALF_AXIS | GAMEPAD_NEGATIVE_HALF));
}

TEST(GamepadDevice, ScriptConstantsToIndices)
{
    struct Case
    {
        int pad;
        int32_t constant;
        int32_t button;
        int32_t axis;
    };
    // On pads 0, 1 and 3 a large constant that names no button, or no axis, gives index 0; on pads
    // 4, 5 and 11 it comes back unchanged. So 40000 is button 0 on pad 3 but stays 40000 on pad
    // 11. A small number such as 7 is a raw index and passes through. 0x8001 is axis 1 with the
    // negated flag.
    const Case cases[] = {
        {0, 32769, 12, 0},     {0, 32776, 11, 0},     {0, 32777, 5, 0},      {0, 32781, 0, 0},
        {0, 32784, 3, 0},      {3, 40000, 0, 0},      {0, 32786, 0, 0x8001}, {0, 32788, 0, 0x8003},
        {0, 32785, 0, 0},      {1, 32787, 0, 2},      {0, 7, 7, 7},          {4, 32769, 0, 32769},
        {4, 32784, 15, 32784}, {5, 32786, 32786, 1}, {11, 40000, 40000, 40000}, {4, 0x1003, 0x1003, 0x1003},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Gamepad_ButtonIndex(c.pad, c.constant), c.button) << c.pad << " " << c.constant;
        EXPECT_EQ(Gamepad_AxisIndex(c.pad, c.constant), c.axis) << c.pad << " " << c.constant;
    }
}

class GamepadBuiltins : public testing::Test
{
protected:
    void SetUp() override
    {
        Function_Clear();
        Function_RegisterAll();
        // With twelve slots, 12 is the first index outside the table, while slot 1 is inside it
        // but has no connected pad; the tests use both.
        SetGamepadCount(12);
        // Nothing in the tests deletes these devices; they are left to Gamepads_DeleteAll in
        // TearDown.
        g_Gamepads[0] = ConnectedPad(16, 4);
        g_Gamepads[4] = ConnectedPad(17, 4);
    }
    void TearDown() override
    {
        Gamepads_DeleteAll();
        Gamepad_FreeMappings();
        Function_Clear();
    }

    // The arguments are released once the call is over, also when it raises.
    static RValue Call(const char* name, std::vector<RValue> args)
    {
        struct Release
        {
            std::vector<RValue>& values;
            ~Release()
            {
                for (RValue& v : values)
                    RValue_Free(&v);
            }
        } release{args};
        // The returned value is built before the destructor of release runs, so the arguments are
        // still valid during the whole call.
        return CallRegistered(name, args.data(), static_cast<int>(args.size()));
    }
    // Takes val without looking at the kind, so it suits only built-ins that answer with a number.
    static double Number(const char* name, std::vector<RValue> args) { return Call(name, std::move(args)).val; }
    static std::string Text(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        // The text is copied before the result is freed, and a null string becomes "".
        std::string text = RValue_GetString(&r) != nullptr ? RValue_GetString(&r) : "";
        RValue_Free(&r);
        return text;
    }
    static RValue Num(double d)
    {
        RValue v{};
        RValue_SetReal(&v, d);
        return v;
    }
    static RValue Str(const char* text)
    {
        RValue v{};
        RValue_SetString(&v, text);
        return v;
    }
    // The runtime error a call raises, or "" when it raises none.
    static std::string ErrorOf(const char* name, std::vector<RValue> args)
    {
        // Only ZqTQLException counts as a runtime error; an exception of another type leaves this
        // function and fails the test.
        try {
            Call(name, std::move(args));
        } catch (const ZqTQLException& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(GamepadBuiltins, ButtonChecksReadThroughTheConstants)
{
    // Elements not listed are zero. The 0.75 stands at index 10, which the constant 32775 and the
    // raw index 10 both read below.
    const float buttons[16] = {1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.75f}, axes[4] = {0, 0.5f, 0, 0};
    g_Gamepads[0]->Store(buttons, axes, nullptr);
    EXPECT_EQ(Number("gamepad_button_check", {Num(0), Num(40000)}), 1.0); // other constants read d-pad up
    EXPECT_EQ(Number("gamepad_button_check", {Num(0), Num(32781)}), 1.0);
    // The pad is new and at rest before this Store, so a single one is enough to make an edge.
    EXPECT_EQ(Number("gamepad_button_check_pressed", {Num(0), Num(32781)}), 1.0);
    EXPECT_EQ(Number("gamepad_button_check", {Num(0), Num(32782)}), 0.0);
    EXPECT_EQ(Number("gamepad_button_value", {Num(0), Num(32775)}), 0.75);
    EXPECT_EQ(Number("gamepad_button_value", {Num(0), Num(10)}), 0.75); // a raw index
    // 32786 becomes axis 1 with the negated flag, so the stored 0.5 comes back as -0.5.
    EXPECT_EQ(Number("gamepad_axis_value", {Num(0), Num(32786)}), -0.5);
    EXPECT_EQ(Number("gamepad_button_check", {Num(12), Num(32781)}), 0.0);
    EXPECT_EQ(Number("gamepad_button_count", {Num(0)}), 16.0);
    EXPECT_EQ(Number("gamepad_button_count", {Num(1)}), 0.0);
    EXPECT_EQ(Number("gamepad_get_device_count", {}), 12.0);
}

TEST_F(GamepadBuiltins, ThresholdAndDeadZoneRefuseValuesOutsideZeroToOne)
{
    EXPECT_NE(ErrorOf("gamepad_set_axis_deadzone", {Num(0), Num(1.5)}).find("Axis dead zone is outside the accepted range"),
              std::string::npos);
    EXPECT_NE(ErrorOf("gamepad_set_button_threshold", {Num(0), Num(-0.1)})
                  .find("Button threshold is outside the accepted range"),
              std::string::npos);
    // The refused values were not kept: the defaults of 0 and 0.5 still stand.
    EXPECT_EQ(Number("gamepad_get_axis_deadzone", {Num(0)}), 0.0);
    EXPECT_EQ(Number("gamepad_get_button_threshold", {Num(0)}), 0.5);
    const float buttons[16] = {}, axes[4] = {0.1f, 1.0f, 0, 0};
    g_Gamepads[0]->Store(buttons, axes, nullptr);
    // The end of the range is itself accepted. Axis 0 at 0.1 then reads 0, and the full deflection
    // of axis 1 reads -1 through its negated constant.
    EXPECT_EQ(ErrorOf("gamepad_set_axis_deadzone", {Num(0), Num(1)}), "");
    EXPECT_EQ(Number("gamepad_get_axis_deadzone", {Num(0)}), 1.0);
    EXPECT_EQ(Number("gamepad_axis_value", {Num(0), Num(32785)}), 0.0);
    EXPECT_EQ(Number("gamepad_axis_value", {Num(0), Num(32786)}), -1.0);
    // The value 7 would raise for a pad in the table, but with index 99 it raises nothing.
    EXPECT_EQ(ErrorOf("gamepad_set_axis_deadzone", {Num(99), Num(7)}), ""); // out of range: nothing
}

TEST_F(GamepadBuiltins, MappingsOfThePadAndOfTheList)
{
    const char* line = "00000000000000000000000000000009,Test,a:b1,leftx:a0~";
    EXPECT_EQ(Text("gamepad_get_mapping", {Num(4)}), "no mapping");
    EXPECT_EQ(Text("gamepad_get_mapping", {Num(12)}), "device index out of range");
    EXPECT_EQ(Text("gamepad_get_guid", {Num(4)}), "none");
    EXPECT_EQ(Text("gamepad_get_guid", {Num(-1)}), "device index out of range");
    Call("gamepad_test_mapping", {Num(4), Str(line)});
    // The text is written from the parsed bindings, not echoed: the platform is added and the "~"
    // after a0 is gone.
    EXPECT_EQ(Text("gamepad_get_mapping", {Num(4)}), "00000000000000000000000000000009,Test,platform:linux,a:b1,leftx:a0,");
    // A line that cannot be parsed takes away the earlier mapping instead of leaving it in place.
    Call("gamepad_test_mapping", {Num(4), Str("bad")});
    EXPECT_EQ(Text("gamepad_get_mapping", {Num(4)}), "no mapping");

    // Lines added later come first, then the built-in lines in reverse text order.
    RecordingConsole errors(g_pErrorConsole);
    Call("gamepad_add_hardware_mapping_from_string", {Str(line)});
    Call("gamepad_add_hardware_mapping_from_string", {Str("single,comma")});
    EXPECT_EQ(errors.text, "Unable to parse mapping string - single,comma\n");
    const std::string all = Text("gamepad_get_hardware_mappings", {});
    EXPECT_EQ(all.rfind("00000000000000000000000000000009,Test,", 0), 0u) << all;
    const size_t nintendo = all.find("Nintendo Switch Pro Controller");
    const size_t acme = all.find(",Acme,");
    EXPECT_NE(nintendo, std::string::npos);
    EXPECT_LT(nintendo, acme);
    EXPECT_EQ(all.back(), '\n');
    // The 47 built-in lines and the one added make 48, each ending in a line break; the rejected
    // line adds none.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 48);
}

TEST_F(GamepadBuiltins, OptionsAreNeverFound)
{
    RecordingConsole errors(g_pErrorConsole);
    EXPECT_EQ(Call("gamepad_set_option", {Num(0), Str("led"), Num(1)}).kind, VALUE_BOOL);
    EXPECT_EQ(Call("gamepad_get_option", {Num(0), Str("led")}).kind, VALUE_UNDEFINED);
    EXPECT_EQ(errors.text, "Failed to set option 'led' for gamepad 0.\nCould not get option 'led' for gamepad 0.\n");
    // Strengths outside 0 to 1 are clamped without an error: 2 becomes 1 and -1 becomes 0.
    Call("gamepad_set_vibration", {Num(0), Num(2), Num(-1)});
    EXPECT_EQ(g_Gamepads[0]->m_vibrationLeft, 1.0f);
    EXPECT_EQ(g_Gamepads[0]->m_vibrationRight, 0.0f);
}

// The connection events waiting in the asynchronous list, oldest first, as "type index".
std::vector<std::string> TakeConnectionEvents()
{
    std::vector<std::string> events;
    // Each round takes the head of the list and removes it, so the list is empty for the next
    // check.
    while (HTTP_REQ_CONTEXT* record = g_HttpRequests) {
        const auto* data = static_cast<const AsyncEventData*>(record->m_pUserData);
        // Both stay empty when the map or a key is absent, which shows up as a mismatch in the
        // compared text.
        std::string type, index;
        if (CDS_Map* map = DsMap_Find(data->map)) {
            CDS_Map::Iterator it(map);
            while (DsMapEntry* entry = it.Next()) {
                const std::string key = RValue_StringPtr(&entry->m_key);
                if (key == "event_type")
                    type = RValue_StringPtr(&entry->m_value);
                else if (key == "pad_index")
                    index = std::to_string(static_cast<int>(entry->m_value.val));
            }
        }
        EXPECT_EQ(data->subtype, 75);
        events.push_back(type + " " + index);
        // The cleanup works on the record, so it has to come before the record is removed.
        AsyncEvent_Cleanup(record);
        RemoveHttpRequest(record);
    }
    return events;
}

TEST_F(GamepadBuiltins, ConnectionChangesPostSystemEventsWithTheSlot)
{
    const float buttons[16] = {1.0f}, axes[4] = {0.5f};
    g_Gamepads[0]->Store(buttons, axes, nullptr);
    GamepadSetConnected(g_Gamepads[0], false);
    // Repeating the same state is no change and posts nothing, hence a single "gamepad lost 0"
    // below.
    GamepadSetConnected(g_Gamepads[0], false);
    EXPECT_EQ(g_Gamepads[0]->GetButtonValue(0), 0.0f); // a pad that is gone reads nothing
    GamepadSetConnected(g_Gamepads[0], true);
    // This device is in no slot of the table, so its event carries the index -1.
    GamepadDevice outside(1, 1, 0);
    GamepadSetConnected(&outside, true);
    EXPECT_EQ(TakeConnectionEvents(),
              (std::vector<std::string>{"gamepad lost 0", "gamepad discovered 0", "gamepad discovered -1"}));
    // A restarted game hears of every pad already connected.
    IO_QueueGamepadDiscovered();
    // Empty slots are passed over; pad 0 counts because it was connected again above.
    EXPECT_EQ(TakeConnectionEvents(), (std::vector<std::string>{"gamepad discovered 0", "gamepad discovered 4"}));
}

} // namespace
