// external_define, external_call and external_free over a real native library: the argument
// checks, the conversions of script values, redefinition, freeing, name variants and the save area.
#include "../vm/Builtin_Call.h"
#include "support/Game_Data_Load.h"
#include "support/TempDir.h"
#include "support/Test_Paths.h"

#include "ExtensionsChunk.h"
#include "GameDataBuilder.h"

#include "core/CommandLine_Switches.h"
#include "data/Buffer_Table.h"
#include "data/Save_Area.h"
#include "game/Extensions.h"
#include "shell/Function_Misc.h"
#include "vm/Extension_Calls.h"
#include "vm/ZqObjectBase.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Functions of a native fixture library are defined through external_define, called through
// external_call, and checked by the numbers, strings and errors that come back. Each test works on
// its own copy of the library in a temporary folder, so it may move or delete the file. A
// definition yields an index, which is the id that the calling helpers pass on. TearDown resets
// the extension state while the folder still exists, because m_dir is destroyed only with the
// fixture.
class ExternalCalls : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Function_Misc_Init();
        m_library = (m_dir / "fix.so").string();
        std::filesystem::copy_file(ExtensionFixtureLibrary(), m_library);
    }

    void TearDown() override
    {
        // Cleared here too, so that a test which stops early cannot leave native calls off for the
        // next one.
        g_NativeCallsOff = false;
        Extension_Reset();
        BuiltinTest::TearDown();
    }

    // external_define over texts and numbers; the index, or -1 with the error in *error.
    static double Define(const std::vector<std::string>& texts, const std::vector<double>& numbers,
                         std::string* error = nullptr)
    {
        Call call;
        // The order is fixed: the texts (library path, function name) come first, then the
        // numbers, in which the second is the result type, the third the argument count and the
        // rest one type per argument. A type of 1 means text and 0 a number.
        for (const std::string& t : texts)
            call.args.push_back(Text(t.c_str()));
        for (double n : numbers)
            call.args.push_back(Number(n));
        Run(call, "external_define");
        if (error != nullptr)
            *error = call.error;
        // NAN compares false with everything, so a result of the wrong kind fails both EXPECT_EQ
        // and EXPECT_GE.
        return RValue_Kind(&call.result) == VALUE_REAL ? call.result.val : NAN;
    }

    // Declares a function whose parameters are all numbers: DefineNumbers("add", 2) passes {0, 0,
    // 2, 0, 0}. With a count of 0 no types follow at all.
    double DefineNumbers(const char* name, int count, bool stringResult = false)
    {
        std::vector<double> numbers{0, stringResult ? 1.0 : 0.0, double(count)};
        numbers.insert(numbers.end(), size_t(count), 0.0);
        return Define({m_library, name}, numbers);
    }

    // external_call with the id and the values; the result is left in call.
    static void CallExternal(Call& call, double id, std::vector<RValue> values)
    {
        call.args.push_back(Number(id));
        for (const RValue& v : values)
            call.args.push_back(v);
        Run(call, "external_call");
    }

    // Also checks that no error was raised, so the 0 and -1 results expected from refused calls in
    // these tests are quiet ones.
    static double CallNumber(double id, std::vector<RValue> values)
    {
        Call call;
        CallExternal(call, id, std::move(values));
        EXPECT_EQ(call.error, "");
        return RValue_Kind(&call.result) == VALUE_REAL ? call.result.val : NAN;
    }

    TempDir m_dir;
    std::string m_library;
};

TEST_F(ExternalCalls, DefinitionsAreCheckedInTheirOrder)
{
    // Each case breaks a single rule. The first has as many types as it declares but one of them
    // is text, the second is all numbers so that only the limit of 16 applies, and the last two
    // pass one type too few and one too many.
    struct Case {
        int declared;   // n
        int typeCount;  // argument types passed
        int stringType; // the position of a type 1, or -1
        const char* error;
    } cases[] = {
        {5, 5, 2, "DLL functions with more than 4 arguments cannot have string arguments"},
        {17, 17, -1, "DLL functions can have at most 16 arguments"},
        {3, 2, -1, "Wrong number of arguments to external_define()"},
        {3, 4, -1, "Wrong number of arguments to external_define()"},
    };
    for (const Case& c : cases) {
        std::vector<double> numbers{0, 0, double(c.declared)};
        // For {5, 5, 2} the numbers become {0, 0, 5, 0, 0, 1, 0, 0}: the text type sits at
        // position 2 of the argument types.
        for (int i = 0; i < c.typeCount; ++i)
            numbers.push_back(i == c.stringType ? 1.0 : 0.0);
        std::string error;
        EXPECT_EQ(Define({m_library, "add"}, numbers, &error), -1.0) << c.error;
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    EXPECT_EQ(Define({m_library}, {}, &error), -1.0);
    EXPECT_EQ(error, "Wrong number of arguments to external_define()");
    // Four strings are accepted.
    EXPECT_GE(Define({m_library, "cat"}, {0, 1, 4, 1, 1, 1, 1}, &error), 0.0);
    EXPECT_EQ(error, "");
    // The definition is well formed here, so the failure comes from looking up the name and gives
    // the general message, not one about arguments.
    EXPECT_EQ(Define({m_library, "no_such_export"}, {0, 0, 0}, &error), -1.0);
    EXPECT_EQ(error, "Error defining an external function.");
}

TEST_F(ExternalCalls, ValuesAreConvertedForTheLibrary)
{
    const double add = DefineNumbers("add", 2);
    const double sum16 = DefineNumbers("sum16", 16);
    const double cat = Define({m_library, "cat"}, {0, 1, 2, 1, 1});
    const double isNull = Define({m_library, "is_null"}, {0, 0, 1, 1});
    const double nothing = DefineNumbers("nothing", 0, true);
    // Declared with a text parameter because that is the type through which an address can be
    // passed, as the buffer checks below need.
    const double firstByte = Define({m_library, "first_byte"}, {0, 0, 1, 1});

    EXPECT_EQ(CallNumber(add, {Number(2), Number(3)}), 5.0);
    std::vector<RValue> sixteen;
    for (int i = 1; i <= 16; ++i)
        sixteen.push_back(Number(i));
    // 1 + 2 + ... + 16 = 136, so an argument lost on the way would change the sum.
    EXPECT_EQ(CallNumber(sum16, sixteen), 136.0);
    {
        Call call;
        CallExternal(call, cat, {Text("a"), Text("b")});
        EXPECT_EQ(StringOf(&call.result), "ab");
    }
    {
        Call call;
        CallExternal(call, nothing, {});
        // A null text from the library keeps the declared string kind; it does not turn into
        // undefined.
        EXPECT_EQ(RValue_Kind(&call.result), VALUE_STRING);
        EXPECT_EQ(RValue_GetString(&call.result), nullptr);
    }
    // A 2-argument function called with 3 is not called and gives 0.
    EXPECT_EQ(CallNumber(add, {Number(2), Number(3), Number(4)}), 0.0);
    // An int64 arrives as the nearest double.
    RValue big;
    // 2^53 + 1 is 9007199254740993, which no double can hold; it rounds to the even neighbour
    // 9007199254740992, and adding 0 hands that back.
    big.v64 = (int64_t(1) << 53) + 1;
    big.flags = 0;
    big.kind = VALUE_INT64;
    EXPECT_EQ(CallNumber(add, {big, Number(0)}), 9007199254740992.0);
    // A number for a text parameter arrives as null; a string for a number as 0.
    EXPECT_EQ(CallNumber(isNull, {Number(5)}), 1.0);
    EXPECT_EQ(CallNumber(isNull, {Text("x")}), 0.0);
    // The text "7" is not parsed: it counts as 0, and 0 + 1 gives 1.
    EXPECT_EQ(CallNumber(add, {Text("7"), Number(1)}), 1.0);
    // A ptr reaches the library as an address only when it names a live buffer.
    const int32_t buffer = Buffer_Create(8, 0, 1);
    Buffer_Get(buffer)->m_pData[0] = 42;
    RValue handle;
    handle.ptr = reinterpret_cast<void*>(Buffer_AddressHandle(buffer));
    handle.flags = 0;
    handle.kind = VALUE_PTR;
    RValue raw = handle;
    // The raw pointer refers to the very byte that holds 42, yet it is turned away below, because
    // only the value from Buffer_AddressHandle is recognised.
    raw.ptr = Buffer_Get(buffer)->m_pData;
    EXPECT_EQ(CallNumber(firstByte, {handle}), 42.0);
    EXPECT_EQ(CallNumber(firstByte, {raw}), -1.0);
    Buffer_Delete(buffer);
    // The same handle stops working once its buffer is deleted, so a script that keeps it cannot
    // make the library read freed memory.
    EXPECT_EQ(CallNumber(firstByte, {handle}), -1.0);
    // The two bad ids differ: -1, which is also what a failed definition returns, gives -1, while
    // an index beyond the definitions gives 0.
    EXPECT_EQ(CallNumber(-1, {}), -1.0);
    EXPECT_EQ(CallNumber(100000, {}), 0.0);
}

TEST_F(ExternalCalls, RedefiningKeepsTheIndexAndFreeingStopsEveryRecord)
{
    const double first = DefineNumbers("add", 2);
    // The same library and name reuse the record and overwrite its argument count, so an index the
    // script already holds now expects three values.
    const double again = DefineNumbers("add", 3);
    EXPECT_EQ(again, first);
    EXPECT_EQ(DLL_GetFunction(int32_t(first))->m_argumentCount, 3);
    EXPECT_EQ(CallNumber(first, {Number(1), Number(2), Number(0)}), 3.0);

    const double count = DefineNumbers("count", 0);
    const double before = CallNumber(count, {});
    EXPECT_GT(before, 0.0);
    Held library(Text(m_library.c_str()));
    // One free by library path disables both definitions made from it, "add" and "count". Their
    // indexes stay usable as ids, but calls through them give 0.
    Act("external_free", {library.v});
    EXPECT_EQ(CallNumber(first, {Number(1), Number(2), Number(0)}), 0.0);
    EXPECT_EQ(CallNumber(count, {}), 0.0);
}

TEST_F(ExternalCalls, NoNativeCallsGivesZeroWithoutCalling)
{
    const double count = DefineNumbers("count", 0);
    // Exactly 1 is expected, which needs a counter that starts afresh; each test loads its own
    // copy of the library.
    EXPECT_EQ(CallNumber(count, {}), 1.0);
    g_NativeCallsOff = true;
    EXPECT_EQ(CallNumber(count, {}), 0.0);
    EXPECT_EQ(CallNumber(count, {}), 0.0);
    g_NativeCallsOff = false;
    // The counter did not move while calls were off.
    EXPECT_EQ(CallNumber(count, {}), 2.0);
}

TEST_F(ExternalCalls, ArchitectureVariantsAreTriedAndTheSaveAreaIsRefused)
{
    std::filesystem::copy_file(m_library, m_dir / "fix_x64.so");
    // With the plain file gone, only fix_x64.so is left, so asking for fix.dll succeeds only if
    // both the extension and the architecture suffix are tried.
    std::filesystem::remove(m_library);
    EXPECT_GE(Define({(m_dir / "fix.dll").string(), "add"}, {0, 0, 2, 0, 0}), 0.0);

    const char* savedHome = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the text that getenv returned. Later the old
    // pointer is only compared with null.
    const std::string saved = savedHome != nullptr ? savedHome : "";
    setenv("XDG_DATA_HOME", (m_dir / "data").string().c_str(), 1);
    SaveArea_SetProjectName("ExternalCalls");
    // Must come after the variable and the project name are set and before GetSaveDirectory, so
    // that the directory is worked out from the new values.
    SaveArea_Forget();
    const std::string area = GetSaveDirectory();
    ASSERT_FALSE(area.empty());
    std::filesystem::create_directories(area);
    std::filesystem::copy_file(m_dir / "fix_x64.so", std::filesystem::path(area) / "inside.so");
    std::string error;
    // The file is a copy of the library that was just accepted, so its place is the reason for the
    // refusal. It is tried by full path and by bare name.
    for (const std::string& name : {area + "inside.so", std::string("inside.so")}) {
        EXPECT_EQ(Define({name, "add"}, {0, 0, 2, 0, 0}, &error), -1.0) << name;
        EXPECT_EQ(error, "Error defining an external function.");
    }
    if (savedHome != nullptr)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    SaveArea_SetProjectName("");
    SaveArea_Forget();
}

TEST_F(ExternalCalls, LongLibraryPathsAreKeptWhole)
{
    std::filesystem::path folder = m_dir.Path();
    // Six folder names of 200 characters with their separators add 1206 characters, while each
    // name stays below the usual limit of 255 for a single one.
    for (int i = 0; i < 6; ++i)
        folder /= std::string(200, char('a' + i));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(m_library, folder / "fix.so");
    const std::string path = (folder / "fix.so").string();
    ASSERT_GT(path.size(), 1200u);
    const double add = Define({path, "add"}, {0, 0, 2, 0, 0});
    ASSERT_GE(add, 0.0);
    // Checks the stored path as well as the call, since a shortened copy in the record could
    // otherwise go unnoticed.
    EXPECT_EQ(DLL_GetFunction(int32_t(add))->m_path, path);
    EXPECT_EQ(CallNumber(add, {Number(1), Number(1)}), 2.0);
}

TEST_F(ExternalCalls, OptionBuiltinsReadThePackagesOfTheGame)
{
    tools::ExtensionPackageDef package;
    package.name = "Pack";
    package.inlineFiles = false;
    package.options = {{"flag", "true", 0}, {"n", "3", 1}};
    tools::GameDataBuilder game;
    game.AddAssembly(".code main\n    pushi.e 1\n    popz.i\n.globalinit main\n");
    game.AddChunk(std::make_unique<tools::ExtensionsChunk>(std::vector<tools::ExtensionPackageDef>{package}));
    std::vector<uint8_t> image = game.Build();
    ASSERT_TRUE(LoadImage(image).loaded);
    Function_Clear();
    Function_Misc_Init();

    Held pack(Text("Pack")), nope(Text("Nope")), flag(Text("flag"));
    EXPECT_EQ(Num("extension_exists", {pack.v}), 1.0);
    EXPECT_EQ(Num("extension_exists", {nope.v}), 0.0);
    {
        Call call;
        Invoke(call, "extension_get_option_count", {pack.v});
        // The count is an int64, so it is read from v64; the numeric option further down is read
        // from val.
        EXPECT_EQ(RValue_Kind(&call.result), VALUE_INT64);
        EXPECT_EQ(call.result.v64, 2);
    }
    // An unknown package gives undefined without an error, whereas a wrong number of arguments
    // gives undefined with one. The kind alone cannot tell them apart, so both are checked.
    const struct {
        const char* name;
        std::vector<RValue> args;
        uint32_t kind;
        const char* error;
    } cases[] = {
        {"extension_get_option_count", {nope.v}, VALUE_UNDEFINED, ""},
        {"extension_get_option_names", {nope.v}, VALUE_UNDEFINED, ""},
        {"extension_get_option_names", {pack.v}, VALUE_ARRAY, ""},
        {"extension_get_option_value", {pack.v, flag.v}, VALUE_BOOL, ""},
        {"extension_get_option_value", {nope.v, flag.v}, VALUE_UNDEFINED, ""},
        {"extension_get_options", {pack.v}, VALUE_OBJECT, ""},
        {"extension_get_option_count", {}, VALUE_UNDEFINED,
         "extension_get_option_count() - requires one argument to be passed in"},
        {"extension_get_option_value", {pack.v}, VALUE_UNDEFINED,
         "extension_get_option_value() - requires two arguments to be passed in"},
        {"extension_get_options", {pack.v, pack.v}, VALUE_UNDEFINED,
         "extension_get_options() - requires one argument to be passed in"},
    };
    for (const auto& c : cases) {
        Call call;
        for (const RValue& v : c.args) {
            RValue copy = v;
            // The held values serve several cases, so each call gets its own copy through
            // RValue_Copy, not just the bits assigned above.
            RValue_Copy(&copy, &v);
            call.args.push_back(copy);
        }
        Run(call, c.name);
        EXPECT_EQ(RValue_Kind(&call.result), c.kind) << c.name;
        EXPECT_EQ(call.error, c.error) << c.name;
        if (c.kind == VALUE_BOOL) {
            EXPECT_EQ(call.result.val, 0.0); // only "True" is true
        }
        if (c.kind == VALUE_OBJECT) {
            // Each option becomes a member under its own name, and "n", stored as the text "3"
            // with type 1, is read back as the number 3.
            const RValue* member = call.result.pObj->FindVarByName("n");
            ASSERT_NE(member, nullptr);
            EXPECT_EQ(member->val, 3.0);
        }
    }
}

} // namespace
