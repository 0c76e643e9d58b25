// Rollback input definitions in process: the bit layout of a block, sampling this machine's
// devices, decoding a player's block into the struct scripts read, and the refusals; and the
// definition built-ins before and after a game is created.
#include "Rollback_Glue_Fixture.h"

#include "vm/Function_Table.h"
#include "vm/RefDynamicArrayOfRValue.h"

#include <array>
#include <functional>
#include <set>
#include <utility>

namespace {

// This machine's devices as the tests set them.
struct FakeDevices
{
    std::set<int32_t> keys, previousKeys;
    // One value answers for every gamepad code, whichever the definition asks for.
    float axis = 0.0f;
    bool pad = false;
    int32_t roomX = 0, roomY = 0;
};
// The lambdas in FakeSources capture nothing, so they reach the devices through this static
// object; SetUp clears it for each test.
FakeDevices s_devices;

RollbackInputSources FakeSources()
{
    // Starts from the current sources, so a hook that is not replaced below keeps its real
    // function.
    RollbackInputSources in = g_RollbackInputSources;
    in.keyHeld = [](int32_t key) { return s_devices.keys.count(key) != 0; };
    in.gamepadConnected = [] { return s_devices.pad; };
    in.gamepadValue = [](int32_t) { return s_devices.axis; };
    in.mouseRoom = [](int32_t* x, int32_t* y) {
        *x = s_devices.roomX;
        *y = s_devices.roomY;
    };
    return in;
}

class RollbackInputsTest : public RollbackGlueTest {
protected:
    void SetUp() override
    {
        RollbackGlueTest::SetUp();
        // The real sources have to be saved before the fakes go in, because TearDown puts them
        // back for the other tests of the process.
        m_saved = g_RollbackInputSources;
        g_RollbackInputSources = FakeSources();
        s_devices = {};
    }
    void TearDown() override
    {
        g_RollbackInputSources = m_saved;
        RollbackGlueTest::TearDown();
    }

    // A definition struct: each pair a label and its key codes (one code: a number).
    static ZqObjectBase* Definition(const std::vector<std::pair<const char*, std::vector<int32_t>>>& entries)
    {
        ZqObjectBase* obj = CreateEmptyStruct();
        for (const auto& [label, keys] : entries) {
            // A single code is stored as a plain number and anything else as an array, so the
            // tests cover both forms a script can write.
            if (keys.size() == 1) {
                SetVarReal(obj, label, keys[0], RVF_DEFAULT_MEMBER);
                continue;
            }
            RefDynamicArrayOfRValue* array = CreateArrayRef();
            // The array gets its size first because the loop writes the elements in place by
            // index.
            array->Resize(int64_t(keys.size()));
            for (size_t i = 0; i < keys.size(); ++i)
                RValue_SetReal(&array->m_elements[i], keys[i]);
            RValue value;
            value.pArray = array;
            value.flags = 0;
            value.kind = VALUE_ARRAY;
            SetVarRValue(obj, label, &value, RVF_DEFAULT_MEMBER);
            RValue_Free(&value);
        }
        return obj;
    }

    // One frame of one player: the local sample becomes its synchronised input.
    static void Frame()
    {
        // Fills only the first block of the incoming buffer, which is player 0's. The input has to
        // be defined and the buffers sized before this, and ShiftInputs then makes the block the
        // current one.
        std::memcpy(IncomingInputs(), SampleLocalInput(), size_t(BlockSize()));
        ShiftInputs();
    }

    static double Member(ZqObjectBase* obj, const char* name)
    {
        const RValue* cell = obj->FindVarByName(name);
        // A missing member gives -999, which cannot be mistaken for the 0 of an input that is not
        // held.
        return cell ? RValue_ToReal(cell) : -999.0;
    }

    // Returns the message of the script error the call raises, or an empty string if it raises
    // none, so comparing with a message also fails when nothing was refused.
    static std::string Raised(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const ZqTQLException& e) {
            return e.what();
        }
        return "";
    }

    RollbackInputSources m_saved;
};

} // namespace

TEST_F(RollbackInputsTest, TheDefaultBlockIsTwoBytesWithItsFieldsInDefinitionOrder)
{
    InstallDefaultInput();
    EXPECT_EQ(BlockSize(), 2);
    // The buffers depend on the block size, so they are sized after the definition is installed.
    SizeInputBuffers(1);
    s_devices.keys = {87};
    EXPECT_EQ(SampleLocalInput()[0], 0x01) << "\"w\" is bit 0 of byte 0";
    // Assigning the set also releases key 87, which is why byte 0 has to be back at 0.
    s_devices.keys = {39};
    const uint8_t* block = SampleLocalInput();
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[1], 0x08) << "\"right\" is bit 3 of byte 1";
}

TEST_F(RollbackInputsTest, SharedLabelsAxesAndRoomPositionsDecodeAsTheyWereSampled)
{
    DefineInput(Definition({{"left", {37, 65}}, {"jump", {32}}, {"steer", {32785}}, {"aim", {40960}}}));
    // Three keys of 1 bit, an axis of 9 and a room position of 32 make 44 bits; adding 7 before
    // the division rounds up to 6 bytes.
    EXPECT_EQ(BlockSize(), (3 + 9 + 32 + 7) / 8);
    SizeInputBuffers(1);
    s_devices.keys = {65};
    s_devices.pad = true;
    // A negative position checks that the sign survives the 32-bit field.
    s_devices.roomX = -5;
    Frame();
    ZqObjectBase* input = DecodeInput(0, false);
    EXPECT_EQ(Member(input, "left"), 1.0) << "either key of the label";
    EXPECT_EQ(Member(input, "jump"), 0.0);
    EXPECT_EQ(Member(input, "steer"), 0.0) << "an axis at rest";
    EXPECT_EQ(Member(input, "aim"), -5.0);
    // The axis at rest travels as 250 in 9 bits, most significant bit first, where the struct's
    // enumeration order puts it.
    int32_t offset = 0;
    // Adds up the widths of the entries before the axis, so the check holds wherever the
    // enumeration places it.
    for (const RollbackInputEntry& entry : InputDefinition()) {
        if (entry.key == 32785)
            break;
        offset += InputKeyWidth(entry.key);
    }
    EXPECT_EQ(ReadField(SynchronisedInputs(), 32785, offset), 250u);
    // A full deflection has to come back as exactly -1, with no rounding error from the 9 bits.
    s_devices.axis = -1.0f;
    Frame();
    EXPECT_EQ(Member(DecodeInput(0, false), "steer"), -1.0);
}

TEST_F(RollbackInputsTest, PressedAndReleasedFollowTheFrames)
{
    DefineInput(Definition({{"jump", {32}}}));
    SizeInputBuffers(1);
    // Each row holds whether key 32 is down, then the expected held, pressed and released values.
    // Pressed is 1 only in the first frame down and released only in the first frame up, so two
    // equal frames in a row clear both.
    const std::vector<std::pair<bool, std::array<double, 3>>> frames = {
        {true, {1, 1, 0}}, {true, {1, 0, 0}}, {false, {0, 0, 1}}, {false, {0, 0, 0}}};
    for (const auto& [held, expected] : frames) {
        s_devices.keys.clear();
        if (held)
            s_devices.keys.insert(32);
        Frame();
        ZqObjectBase* input = DecodeInput(0, false);
        EXPECT_EQ(Member(input, "jump"), expected[0]);
        EXPECT_EQ(Member(input, "jump_pressed"), expected[1]);
        EXPECT_EQ(Member(input, "jump_released"), expected[2]);
    }
}

TEST_F(RollbackInputsTest, BadDefinitionsAndPlayersAreRefused)
{
    // Two keys may share a label, but one key may not serve two labels.
    EXPECT_EQ(Raised([] { DefineInput(Definition({{"a", {32}}, {"b", {32}}})); }),
              "Input definition contains constant 32 twice which is not allowed");
    // A valid definition goes in first, so that the refusal below has something to leave
    // unchanged.
    DefineInput(Definition({{"fire", {1}}}));
    // Every wide field once (144 bits) and 97 keys: 241 bits, one more than a player's input carries.
    std::vector<int32_t> keys = {40960, 40961, 40962, 40963, 32775, 32776, 32785, 32786, 32787, 32788};
    // Codes 65 to 161 differ from each other and from the wide ones, so it is the bit limit that
    // refuses the definition and not the check for duplicates.
    for (int32_t key = 65; key < 65 + 97; ++key)
        keys.push_back(key);
    const std::string refused = Raised([&] { DefineInput(Definition({{"all", keys}})); });
    EXPECT_NE(refused.find("241 bits"), std::string::npos) << refused;
    EXPECT_EQ(InputDefinition().size(), 1u) << "the refused definition changed nothing";
    SizeInputBuffers(2);
    // With two players the valid numbers are 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(Raised([] { DecodeInput(2, false); }), "Input player_id 2 is out of range.");
}

TEST_F(RollbackInputsTest, TheDefinitionBuiltinsClampTheDelayAndAreRefusedOnceAGameExists)
{
    const TRoutine delay = Function_Implemented("rollback_define_input_frame_delay");
    ASSERT_NE(delay, nullptr);
    // A delay of -3 ends as 5, 7 is kept, and 25 is cut to 10.
    for (auto [frames, expected] : {std::pair{-3, 5}, std::pair{7, 7}, std::pair{25, 10}}) {
        RValue result, arg;
        RValue_SetUndefined(&result);
        RValue_SetReal(&arg, frames);
        delay(result, nullptr, nullptr, 1, &arg);
        EXPECT_EQ(g_RollbackGame.inputDelay, expected) << frames;
    }
    // Setting the flag by hand is enough for the built-in to act as if a game had been created.
    g_RollbackGame.created = true;
    RValue result, arg;
    RValue_SetUndefined(&result);
    RValue_SetReal(&arg, 3);
    EXPECT_EQ(Raised([&] { delay(result, nullptr, nullptr, 1, &arg); }),
              "rollback_define_input_frame_delay must be called before rollback_create_game and rollback_join_game");
    // The delay is still the 10 from the last round of the loop, so the refused call did not store
    // its 3.
    EXPECT_EQ(g_RollbackGame.inputDelay, 10);
}

TEST_F(RollbackInputsTest, AMockInputDrivesAnotherPlayerFromThisMachinesKeys)
{
    DefineInput(Definition({{"fire", {32}}}));
    // The mock listens to key 70 and the real definition to key 32, so the result shows which of
    // the two was used.
    DefineMockInput(1, Definition({{"fire", {70}}}));
    SizeInputBuffers(2);
    s_devices.keys = {70};
    // Frame would fill only player 0's block, so the blocks of both players are cleared here.
    std::memset(IncomingInputs(), 0, size_t(AllInputsSize()));
    ShiftInputs();
    EXPECT_EQ(Member(DecodeInput(1, false), "fire"), 0.0) << "the block says nothing is held";
    // The second argument lets a mock replace the block; the same player read 0 without it just
    // above.
    ZqObjectBase* mocked = DecodeInput(1, true);
    EXPECT_EQ(Member(mocked, "fire"), 1.0) << "key 70 of this machine stands in";
    EXPECT_EQ(Member(DecodeInput(0, true), "fire"), 0.0) << "player 0 has no mock";
}
