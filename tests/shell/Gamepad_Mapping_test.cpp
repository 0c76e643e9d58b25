// The mapping database: how lines are split, parsed, found, written back and applied to a pad's
// raw state; and, independently, that our bindings of a line agree with SDL's own reading of it.
#include "shell/Gamepad_Device.h"
#include "shell/Gamepad_Mapping.h"
#include "support/Recording_Console.h"
#include "support/Virtual_Pad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Follows mapping lines from text to pad state: parsing into a linked list whose newest entry is
// the head, lookup by GUID and platform, writing back as text, and applying bindings to raw
// buttons, axes and hats. The list is global, so the fixture empties it before and after each
// test. GamepadApplyTest adds a pad and looks at the arrays it ends up with. The last two tests
// attach virtual SDL joysticks, one to read an Xbox pad with and without a database line, the
// other to compare parsed bindings with those SDL reports.
class GamepadMappingTest : public testing::Test
{
protected:
    void SetUp() override { Gamepad_FreeMappings(); }
    void TearDown() override { Gamepad_FreeMappings(); }

    // Returns how many lines were accepted. The length is passed along with the pointer, so the
    // end of the text does not depend on a terminator.
    static int Parse(const std::string& text) { return Gamepad_ParseMappings(text.data(), text.size()); }

    static std::vector<std::string> ListedGuids()
    {
        std::vector<std::string> guids;
        for (const GamepadMapping* m = Gamepad_MappingList(); m != nullptr; m = m->next)
            guids.push_back(m->guid);
        return guids;
    }

    // Parses one line without adding it to the list. The caller owns the result, which is null
    // when the line cannot be parsed.
    static std::unique_ptr<GamepadMapping> Line(const std::string& line)
    {
        return std::unique_ptr<GamepadMapping>(Gamepad_ParseMappingLine(line.c_str()));
    }
};

// GUID bytes whose text is "00..00" followed by the given last byte.
std::vector<uint8_t> Guid(uint8_t last)
{
    std::vector<uint8_t> guid(PAD_GUID_BYTES, 0);
    guid[PAD_GUID_BYTES - 1] = last;
    return guid;
}

const std::string kGuid1 = "00000000000000000000000000000001";
const std::string kGuid2 = "00000000000000000000000000000002";

TEST_F(GamepadMappingTest, LinesEndAtAnyRunOfLineBreaksAndCommentsAreSkipped)
{
    RecordingConsole diagnostics;
    // The breaks here are single, mixed and repeated, and the last line has none at all. None of
    // the empty stretches between them may count as a line or be reported.
    const std::string text = "# a comment\r\n" + kGuid1 + ",One,a:b0\r\n\r\n\n" + kGuid2 + ",Two,b:b1\n\r" +
                             "onlyone,comma\n" + kGuid1 + ",Three,x:b2";
    EXPECT_EQ(Parse(text), 3);
    EXPECT_EQ(ListedGuids(), (std::vector<std::string>{kGuid1, kGuid2, kGuid1}));
    EXPECT_EQ(diagnostics.text, "Unable to parse mapping string - onlyone,comma\n");
}

TEST_F(GamepadMappingTest, BindingValuesAndTheirFlags)
{
    struct Case
    {
        const char* field;
        int control;
        // The fields stand in the order kind, index, mask, flags. The mask is -1 for buttons and
        // axes. Among the flags, 1 stands for a leading "+", 2 for a leading "-" and 4 for a "~"
        // after the index.
        PadBinding expected;
    };
    const Case cases[] = {
        {"a:b0", PAD_A, {PAD_BIND_BUTTON, 0, -1, 0}},
        {"lefttrigger:+a2", PAD_LEFTTRIGGER, {PAD_BIND_AXIS, 2, -1, 1}},
        {"righttrigger:-a5", PAD_RIGHTTRIGGER, {PAD_BIND_AXIS, 5, -1, 2}},
        {"leftx:a0~", PAD_LEFTX, {PAD_BIND_AXIS, 0, -1, 4}},
        {"leftx:a12~", PAD_LEFTX, {PAD_BIND_AXIS, 12, -1, 0}}, // "~" is looked for after one digit only
        {"dpup:h0.4", PAD_DPUP, {PAD_BIND_HAT, 0, 4, 0}},
        {"DPLEFT:h1.8", PAD_DPLEFT, {PAD_BIND_HAT, 1, 8, 0}},
        // Short values read the places past their end as absent.
        {"leftx:a", PAD_LEFTX, {PAD_BIND_AXIS, 0, -1, 0}},
        {"dpup:h0", PAD_DPUP, {PAD_BIND_HAT, 0, 0, 0}},
        {"dpup:h", PAD_DPUP, {PAD_BIND_HAT, 0, 0, 0}},
        {"a:+", PAD_A, {}},
        {"a:b99999999999", PAD_A, {PAD_BIND_BUTTON, INT32_MAX, -1, 0}},
        {"a:", PAD_A, {}},
        {"a:z3", PAD_A, {}},
        {"a:b1,a:q", PAD_A, {}}, // the later value wins, even a bad one
    };
    for (const Case& c : cases) {
        RecordingConsole errors(g_pErrorConsole);
        const auto mapping = Line(kGuid1 + ",Pad," + c.field);
        ASSERT_NE(mapping, nullptr) << c.field;
        const PadBinding& b = mapping->bindings[c.control];
        EXPECT_EQ(b.kind, c.expected.kind) << c.field;
        EXPECT_EQ(b.index, c.expected.index) << c.field;
        EXPECT_EQ(b.mask, c.expected.mask) << c.field;
        EXPECT_EQ(b.flags, c.expected.flags) << c.field;
        // Only a value with no known kind letter is reported. An empty value also gives no
        // binding, but silently, and a number too large for the index is cut to INT32_MAX without
        // a word.
        const bool bad = std::strchr(c.field, 'z') != nullptr || std::strchr(c.field, 'q') != nullptr ||
                         std::string(c.field) == "a:+";
        EXPECT_EQ(errors.text.find("Unable to parse gamepad mapping value - ") == 0, bad) << c.field;
    }
}

TEST_F(GamepadMappingTest, AFieldWithoutAColonEndsTheLineAndUnknownKeysAreIgnored)
{
    // The unknown key costs only its own field, so b:b1 after it is still bound. "stop" has no
    // colon, so x:b2 behind it is never reached.
    const auto mapping = Line(kGuid1 + ",Pad,a:b0,nonsense:b3,b:b1,stop,x:b2,");
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(mapping->bindings[PAD_B].index, 1);
    EXPECT_EQ(mapping->bindings[PAD_X].kind, PAD_BIND_NONE);
    // A line needs a GUID and a name, each closed by a comma; this one has a single comma.
    EXPECT_EQ(Line("one,comma"), nullptr);
    EXPECT_EQ(Line(""), nullptr);
}

TEST_F(GamepadMappingTest, FindsThisPlatformsLatestLine)
{
    // Lines of other platforms have the right GUIDs here, yet a lookup must not return them.
    Parse(kGuid1 + ",Mac,a:b0,platform:Mac OS X\n" + kGuid2 + ",Windows,a:b0,platform:Windows\n");
    EXPECT_EQ(Gamepad_FindMapping(Guid(1).data()), nullptr);
    EXPECT_EQ(Gamepad_FindMapping(Guid(2).data()), nullptr);
    // A line that names no platform matches too. Of the two for the second GUID both match, as the
    // platform is compared ignoring case, and the one added later is found.
    Parse(kGuid1 + ",Plain,a:b0\n" + "00000000000000000000000000000002,Linux,a:b0,platform:LINUX\n" +
          "00000000000000000000000000000002,Later,a:b1,platform:linux\n");
    ASSERT_NE(Gamepad_FindMapping(Guid(1).data()), nullptr);
    EXPECT_EQ(Gamepad_FindMapping(Guid(1).data())->name, "Plain");
    ASSERT_NE(Gamepad_FindMapping(Guid(2).data()), nullptr);
    EXPECT_EQ(Gamepad_FindMapping(Guid(2).data())->name, "Later");
    // The GUID is compared ignoring case.
    Parse("000000000000000000000000000000AB,Upper,a:b0\n");
    ASSERT_NE(Gamepad_FindMapping(Guid(0xab).data()), nullptr);
    EXPECT_EQ(Gamepad_FindMapping(Guid(0xab).data())->name, "Upper");
}

TEST_F(GamepadMappingTest, ToStringWritesBindingsInTheirOrderWithoutFlags)
{
    const auto plain = Line(kGuid1 + ",Pad,leftx:a0~,lefttrigger:+a2,dpup:h0.4,back:b7,a:b1");
    // The order is that of the controls, not of the line: a comes first although it was written
    // last. The platform is added when the line has none. The "+" and "~" are lost, so parsing
    // this text again would not give the same flags.
    EXPECT_EQ(plain->ToString(), kGuid1 + ",Pad,platform:linux,a:b1,lefttrigger:a2,dpup:h0.4,leftx:a0,back:b7,");
    // Whatever case the line used, the platform is written in one fixed spelling.
    EXPECT_EQ(Line(kGuid1 + ",W,platform:windows,b:b2")->ToString(), kGuid1 + ",W,platform:Windows,b:b2,");
    EXPECT_EQ(Line(kGuid1 + ",M,platform:mac os x")->ToString(), kGuid1 + ",M,platform:Mac OS X,");
    EXPECT_EQ(Line(kGuid1 + ",A,platform:Android")->ToString(), kGuid1 + ",A,platform:android,");
}

TEST_F(GamepadMappingTest, TheBuiltInTextListsItsLinesNewestFirst)
{
    Gamepad_LoadMappings();
    std::vector<std::string> names;
    for (const GamepadMapping* m = Gamepad_MappingList(); m != nullptr; m = m->next)
        names.push_back(m->name);
    ASSERT_EQ(names.size(), 47u);
    EXPECT_EQ(names.front(), "Nintendo Switch Pro Controller");
    EXPECT_EQ(names.back(), "Acme");
    // The list is walked by hand because this line is for Windows, and Gamepad_FindMapping would
    // pass over it on this platform.
    const GamepadMapping* ds4 = Gamepad_MappingList();
    while (ds4 != nullptr && ds4->guid != "4c05c405000000000000504944564944")
        ds4 = ds4->next;
    ASSERT_NE(ds4, nullptr);
    EXPECT_EQ(ds4->ToString(),
              "4c05c405000000000000504944564944,Sony DualShock 4,platform:Windows,a:b1,b:b2,x:b0,y:b3,leftshoulder:b4,"
              "rightshoulder:b5,lefttrigger:a3,righttrigger:a4,guide:b12,start:b9,leftstick:b10,rightstick:b11,"
              "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a5,back:b13,");
}

TEST_F(GamepadMappingTest, TheEnvironmentsLineComesLastAndAQuietRejectPrintsNothing)
{
    RecordingConsole diagnostics;
    RecordingConsole errors(g_pErrorConsole);
    setenv("SDL_GAMECONTROLLERCONFIG", (kGuid1 + ",From Environment,a:b4").c_str(), 1);
    Gamepad_LoadMappings();
    ASSERT_NE(Gamepad_MappingList(), nullptr);
    // The line from the environment is added after the built-in ones and therefore stands at the
    // head.
    EXPECT_EQ(Gamepad_MappingList()->name, "From Environment");
    setenv("SDL_GAMECONTROLLERCONFIG", "no,", 1);
    Gamepad_LoadMappings();
    // "no," has only one comma and is rejected, so the newest built-in line is at the head.
    EXPECT_EQ(Gamepad_MappingList()->name, "Nintendo Switch Pro Controller");
    // The variable belongs to the whole process; left set, it would reach later tests that load
    // the mappings.
    unsetenv("SDL_GAMECONTROLLERCONFIG");
    EXPECT_EQ(diagnostics.text + errors.text, "");
}

class GamepadApplyTest : public GamepadMappingTest
{
protected:
    // Starts with more buttons and axes than any test here expects, so the sizes checked
    // afterwards are the ones set by Gamepad_ApplyMapping.
    GamepadDevice pad{128, 40, 0};

    // Sets the mapping made from the bindings and runs one raw state through it. The parsed
    // mapping goes to the pad as a bare pointer and, unlike the result of Line, is not deleted
    // here. It may be called repeatedly on the same pad.
    void Apply(const std::string& bindings, std::vector<float> buttons, std::vector<float> axes,
               std::vector<int32_t> hats = {})
    {
        pad.SetMapping(Gamepad_ParseMappingLine((kGuid1 + ",Pad," + bindings).c_str()));
        Gamepad_ApplyMapping(&pad, buttons.data(), static_cast<int>(buttons.size()), axes.data(),
                             static_cast<int>(axes.size()), hats.data(), static_cast<int>(hats.size()));
    }
};

TEST_F(GamepadApplyTest, UnconsumedRawInputsFollowTheMappedOnes)
{
    // Raw button i holds i / 100 so that each can be told apart.
    std::vector<float> raw(12);
    for (int i = 0; i < 12; ++i)
        raw[i] = static_cast<float>(i) / 100.0f;
    Apply("a:b3,b:b2,x:b1,y:b0,leftshoulder:b4,rightshoulder:b5,start:b6,back:b7,leftstick:b8,rightstick:b9,"
          "leftx:a1,dpup:h0.1,lefttrigger:a0",
          raw, {0.25f, -0.5f, 0.75f}, {1 | 2});
    // There are always 17 mapped buttons, bound or not. The line uses raw buttons 0 to 9, so 10
    // and 11 are left over and follow them: 17 + 2 = 19.
    ASSERT_EQ(pad.m_buttons.size(), 19u);
    EXPECT_FLOAT_EQ(pad.m_buttons[0], 0.03f);  // a
    // The axis range -1 to 1 is moved to 0 to 1: (0.25 + 1) / 2 = 0.625.
    EXPECT_FLOAT_EQ(pad.m_buttons[PAD_LEFTTRIGGER], 0.625f); // an axis read as a button
    // The hat holds 1 | 2 = 3, a diagonal. Its bit 1 matches the mask of dpup; dpdown has no
    // binding and stays 0.
    EXPECT_FLOAT_EQ(pad.m_buttons[PAD_DPUP], 1.0f);
    EXPECT_FLOAT_EQ(pad.m_buttons[PAD_DPDOWN], 0.0f);
    // As a control, back is numbered after the four stick axes, but among the buttons it closes up
    // to slot 16.
    EXPECT_FLOAT_EQ(pad.m_buttons[16], 0.07f); // back
    EXPECT_FLOAT_EQ(pad.m_buttons[17], 0.10f);
    EXPECT_FLOAT_EQ(pad.m_buttons[18], 0.11f);
    // An axis read as a button is not consumed; one read as an axis is.
    ASSERT_EQ(pad.m_axes.size(), 6u);
    // Four stick axes come first. leftx used up raw axis 1, so raw axes 0 and 2 land in slots 4
    // and 5, which makes six.
    EXPECT_FLOAT_EQ(pad.m_axes[0], -0.5f);
    EXPECT_FLOAT_EQ(pad.m_axes[4], 0.25f);
    EXPECT_FLOAT_EQ(pad.m_axes[5], 0.75f);
}

TEST_F(GamepadApplyTest, ATriggerFromAnAxisReadsFromZeroToOne)
{
    for (const auto& [axis, expected] : {std::pair{-1.0f, 0.0f}, {0.0f, 0.5f}, {1.0f, 1.0f}}) {
        Apply("lefttrigger:a2", {}, {0.0f, 0.0f, axis});
        EXPECT_FLOAT_EQ(pad.m_buttons[PAD_LEFTTRIGGER], expected) << axis;
    }
}

TEST_F(GamepadApplyTest, SourcesOutsideTheRawCountsReadZeroAndConsumeNothing)
{
    // Each source is beyond what is supplied: twelve buttons, one axis and one hat.
    Apply("a:b200,leftx:a40,dpup:h7.1,lefttrigger:a9", std::vector<float>(12, 1.0f), {0.5f}, {1});
    // Since no raw input was consumed, all twelve buttons follow the 17 mapped ones, and the
    // single axis follows the four sticks.
    EXPECT_EQ(pad.m_buttons.size(), 17u + 12u);
    EXPECT_EQ(pad.m_axes.size(), 4u + 1u);
    EXPECT_FLOAT_EQ(pad.m_buttons[PAD_A], 0.0f);
    EXPECT_FLOAT_EQ(pad.m_buttons[PAD_DPUP], 0.0f);
    // A missing axis gives 0 here, not the 0.5 that a trigger reads from an axis at rest in the
    // middle.
    EXPECT_FLOAT_EQ(pad.m_buttons[PAD_LEFTTRIGGER], 0.0f);
    EXPECT_FLOAT_EQ(pad.m_axes[0], 0.0f);
}

// An Xbox pad with a line of this platform in the database is read through that line; without
// one, as Linux's Xbox driver lays the pad out.
TEST_F(GamepadMappingTest, XboxPadsReadThroughTheirLineWhenTheDatabaseHasOne)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    const SDL_VirtualJoystickDesc desc = VirtualPad("Database Xbox Pad", 0x045E, 0x028E, 11, 6, 1);
    // Runs one pad through its whole life, from attaching to closing, and returns the state read
    // in between, so that the two readings differ only in the database line.
    const auto read = [&desc](bool withLine) {
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(index);
        // SDL keeps a checksum of the device name in these two bytes. They are cleared so that the
        // GUID written into the line carries none.
        guid.data[2] = guid.data[3] = 0;
        Gamepad_FreeMappings();
        if (withLine)
            Gamepad_AddMappingLine((Gamepad_GuidText(guid.data) + ",Swapped,a:b5,lefttrigger:b0,leftx:a3").c_str());
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        // The raw inputs are set before PlatformGamepad_Update, which brings them into the state
        // that XInputGetState returns.
        SDL_JoystickSetVirtualButton(joystick, 5, SDL_PRESSED);
        SDL_JoystickSetVirtualAxis(joystick, 3, -16384);
        PlatformGamepad_Update();
        XInputGamepadState state;
        EXPECT_TRUE(XInputGetState(0, &state));
        // The pad is closed and detached before returning, so that the second reading finds its
        // own pad in slot 0 again.
        SDL_JoystickClose(joystick);
        SDL_JoystickDetachVirtual(index);
        PlatformGamepad_CloseAll();
        return state;
    };
    const XInputGamepadState mapped = read(true);
    // Only what the line names comes through: button 5 arrives as A and no longer as the right
    // shoulder, and axis 3 moves the left stick. The left trigger follows button 0, which is not
    // pressed.
    EXPECT_EQ(mapped.buttons, XINPUT_GAMEPAD_A);
    EXPECT_EQ(mapped.leftTrigger, 0);
    EXPECT_EQ(mapped.thumbLX, -16384);
    EXPECT_EQ(mapped.thumbRY, 0);
    // The driver's layout: button 5 is the right shoulder, axis 3 the right stick's x.
    const XInputGamepadState plain = read(false);
    EXPECT_EQ(plain.buttons, XINPUT_GAMEPAD_RIGHT_SHOULDER);
    // Half of the range 0 to 255 is 127.5, cut to 127.
    EXPECT_EQ(plain.leftTrigger, 127); // a trigger axis at rest in the middle of its range
    EXPECT_EQ(plain.thumbLX, 0);
    EXPECT_EQ(plain.thumbRX, -16384);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// Our bindings of lines inside the grammar both readers share (one-digit hats, no "~") equal
// SDL's own reading of the same lines for a virtual pad.
TEST(GamepadMappingAgreement, BindingsMatchSdlsGameControllerReading)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    // Sixteen buttons, six axes and two hats reach the highest sources named in the lines below:
    // b15, a5 and h1.
    const SDL_VirtualJoystickDesc desc = VirtualPad("Agreement Pad", 0x1234, 0x5678, 16, 6, 2);
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_JoystickGUID sdlGuid = SDL_JoystickGetDeviceGUID(index);
    // SDL also applies a mapping with zeros in the checksum bytes to a device whose own GUID has a
    // checksum.
    sdlGuid.data[2] = sdlGuid.data[3] = 0;
    const std::string guid = Gamepad_GuidText(sdlGuid.data);

    // Indexed by control number, so the order must follow the PAD_ constants, with an entry for
    // each number below PAD_CONTROL_COUNT. The invalid entries are the triggers and stick axes,
    // which SDL treats as axes; the next table covers them.
    const SDL_GameControllerButton buttons[] = {
        SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y,
        SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_INVALID,
        SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_BUTTON_GUIDE, SDL_CONTROLLER_BUTTON_START,
        SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_DPAD_UP,
        SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
        SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_BUTTON_INVALID,
        SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_BUTTON_BACK};
    const std::pair<int, SDL_GameControllerAxis> axes[] = {
        {PAD_LEFTTRIGGER, SDL_CONTROLLER_AXIS_TRIGGERLEFT}, {PAD_RIGHTTRIGGER, SDL_CONTROLLER_AXIS_TRIGGERRIGHT},
        {PAD_LEFTX, SDL_CONTROLLER_AXIS_LEFTX}, {PAD_LEFTY, SDL_CONTROLLER_AXIS_LEFTY},
        {PAD_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTX}, {PAD_RIGHTY, SDL_CONTROLLER_AXIS_RIGHTY}};
    // SDL's value is a union, so only the member that belongs to the binding type is compared.
    // SDL's struct has no place for a half or inverted axis; for "+a2" or "-a4" the check
    // therefore covers the axis number but not our flags.
    const auto same = [](const PadBinding& ours, const SDL_GameControllerButtonBind& theirs, const char* what) {
        switch (ours.kind) {
        case PAD_BIND_NONE: EXPECT_EQ(theirs.bindType, SDL_CONTROLLER_BINDTYPE_NONE) << what; break;
        case PAD_BIND_BUTTON:
            EXPECT_EQ(theirs.bindType, SDL_CONTROLLER_BINDTYPE_BUTTON) << what;
            EXPECT_EQ(theirs.value.button, ours.index) << what;
            break;
        case PAD_BIND_AXIS:
            EXPECT_EQ(theirs.bindType, SDL_CONTROLLER_BINDTYPE_AXIS) << what;
            EXPECT_EQ(theirs.value.axis, ours.index) << what;
            break;
        case PAD_BIND_HAT:
            EXPECT_EQ(theirs.bindType, SDL_CONTROLLER_BINDTYPE_HAT) << what;
            EXPECT_EQ(theirs.value.hat.hat, ours.index) << what;
            EXPECT_EQ(theirs.value.hat.hat_mask, ours.mask) << what;
            break;
        }
    };
    // The first line binds every control. The second uses signed axes, the second hat and a
    // trigger on a button, and leaves out controls such as guide and back, so that absent bindings
    // are compared too.
    const std::string lines[] = {
        guid + ",Agreement Pad,a:b1,b:b2,x:b0,y:b3,back:b8,guide:b12,start:b9,leftstick:b10,rightstick:b11,"
               "leftshoulder:b4,rightshoulder:b5,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,"
               "rightx:a2,righty:a5,lefttrigger:a3,righttrigger:a4,platform:Linux,",
        guid + ",Agreement Pad,a:b0,b:b1,x:b2,y:b3,leftshoulder:b6,rightshoulder:b7,lefttrigger:+a2,"
               "righttrigger:b9,dpup:b11,dpdown:h1.4,dpleft:h1.8,dpright:b15,leftx:-a4,lefty:a3,start:b13,"
               "platform:Linux,",
    };
    for (const std::string& line : lines) {
        const std::unique_ptr<GamepadMapping> ours(Gamepad_ParseMappingLine(line.c_str()));
        ASSERT_NE(ours, nullptr);
        // SDL returns 1 for a new mapping and 0 when it updates one. The second line has the same
        // GUID as the first and gives 0, which is also a success.
        ASSERT_GE(SDL_GameControllerAddMapping(line.c_str()), 0) << SDL_GetError();
        // Opened anew for each line, after the line was added, so that the bindings read are those
        // of that line.
        SDL_GameController* controller = SDL_GameControllerOpen(index);
        ASSERT_NE(controller, nullptr) << SDL_GetError();
        for (int control = 0; control < PAD_CONTROL_COUNT; ++control)
            if (buttons[control] != SDL_CONTROLLER_BUTTON_INVALID)
                same(ours->bindings[control], SDL_GameControllerGetBindForButton(controller, buttons[control]),
                     g_GamepadControlKeys[control]);
        for (const auto& [control, axis] : axes)
            same(ours->bindings[control], SDL_GameControllerGetBindForAxis(controller, axis),
                 g_GamepadControlKeys[control]);
        SDL_GameControllerClose(controller);
    }
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

} // namespace
