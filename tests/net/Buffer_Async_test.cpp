// Asynchronous buffer saves and loads through their built-ins: the files they write and read in
// the save area, the Save-Load event, the misuse errors and the temporary location option.
#include "Async_Fixture.h"

#include "data/Buffer_Table.h"
#include "core/Path_List.h"
#include "data/Save_Area.h"
#include "support/Recording_Console.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Runs asynchronous buffer saves and loads as a game would and checks what reaches the disk, the
// buffers and the event maps. SetUp points the save area at a temporary folder under project name
// A, which is where SaveFile looks, and TearDown undoes this before the base fixture ends. Request
// queues work and hands back its id; the files and events are there to check after
// ProcessAsyncEvents has run. Seen() grows through a test, so later checks index past the earlier
// events.
class BufferAsyncTest : public AsyncTest {
protected:
    void SetUp() override
    {
        AsyncTest::SetUp();
        setenv("XDG_DATA_HOME", (m_dir.Path() / "data").c_str(), 1);
        // The variable is set before this call, so a folder worked out afresh lies in the
        // temporary folder and not in the user's own data.
        SaveArea_Forget();
        SaveArea_SetProjectName("A");
    }

    void TearDown() override
    {
        // The save area is reset before the base TearDown. m_dir is a member, so its folder still
        // exists while this runs.
        SaveArea_SetProjectName("");
        SaveArea_Forget();
        unsetenv("XDG_DATA_HOME");
        AsyncTest::TearDown();
    }

    // Returns the error text, empty when the call succeeded; the built-in's own result goes to
    // out.
    static std::string Call(const char* name, std::vector<RValue> args, double* out = nullptr)
    {
        return CallBuiltin(name, std::move(args), out);
    }

    // The buffer is made exactly as long as the text, so the copy fills it. Copying straight into
    // m_pData does not go through the buffer's own cursor.
    static int32_t BufferOf(const std::string& bytes)
    {
        const int32_t handle = Buffer_Create(int32_t(bytes.size()), 0, 1);
        std::memcpy(Buffer_Get(handle)->m_pData, bytes.data(), bytes.size());
        return handle;
    }

    // A file that cannot be opened reads as "<missing>", while an empty one gives "": inserting
    // nothing marks text as failed, not in, and in is what the last line tests.
    std::string SaveFile(const std::string& name) const
    {
        std::ifstream in(m_dir.Path() / "data" / "A" / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return in ? text.str() : "<missing>";
    }

    static double Request(const char* name, int32_t buffer, const char* file, int32_t offset, int32_t size)
    {
        // Starts at -2 so that a call that sets no result is not mistaken for the -1 a request
        // inside a group gives.
        double id = -2;
        EXPECT_EQ(Call(name, {Num(buffer), Text(file), Num(offset), Num(size)}, &id), "");
        return id;
    }

    // The complete map an event must carry, so a key too many fails as well. "%.17g" writes a
    // whole id without a decimal point, 3 as "3". The error entry is "0" even when status is "0".
    static std::map<std::string, std::string> Event(double id, double status)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", id);
        return {{"id", text}, {"status", status == 1 ? "1" : "0"}, {"error", "0"}};
    }

    TempDir m_dir;
};

} // namespace

TEST_F(BufferAsyncTest, ASaveOutsideAGroupGoesToDefaultAndALoadFindsItThere)
{
    const int32_t source = BufferOf("hello");
    const double saved = Request("buffer_save_async", source, "score.dat", 0, 5);
    EXPECT_GE(saved, 0);
    EXPECT_EQ(SaveFile("default/score.dat"), "<missing>"); // nothing happens before the frame
    ProcessAsyncEvents();
    ASSERT_EQ(Seen().size(), 1u);
    EXPECT_EQ(Seen()[0].subtype, 72);
    EXPECT_EQ(Seen()[0].values, Event(saved, 1));
    EXPECT_EQ(SaveFile("default/score.dat"), "hello");

    // Its name has no group folder, so loading it by the bare name checks that a load outside a
    // group is not confined to what sits in default.
    ASSERT_TRUE(WriteFileUtf8("top.dat", "top", 3));
    const int32_t target = Buffer_Create(1, 1, 1);
    const int32_t top = Buffer_Create(1, 1, 1);
    // Offset 2 is a position in the buffer, not in the file, and size -1 asks for the whole file.
    const double loaded = Request("buffer_load_async", target, "score.dat", 2, -1);
    const double loadedTop = Request("buffer_load_async", top, "top.dat", 0, -1);
    // A queued load holds its target, so deleting it is refused until the event has been given;
    // the same call succeeds at the end of the test.
    EXPECT_EQ(Call("buffer_delete", {Num(target)}), "Cannot delete buffer, it's in use by 1 others");
    ProcessAsyncEvents();
    ASSERT_EQ(Seen().size(), 3u);
    EXPECT_EQ(Seen()[1].values, Event(loadedTop, 1)); // the newer request is linked first
    EXPECT_EQ(Seen()[2].values, Event(loaded, 1));
    IBuffer* buffer = Buffer_Get(target);
    // The buffer began with one byte and grew to hold offset 2 plus the 5 bytes of "hello".
    ASSERT_EQ(buffer->m_Size, 7);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer->m_pData) + 2, 5), "hello");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(top)->m_pData), 3), "top");
    EXPECT_EQ(buffer->m_RefCount, 0);
    EXPECT_EQ(Call("buffer_delete", {Num(target)}), "");
}

TEST_F(BufferAsyncTest, AGroupOfSavesGivesOneEventAndItsFilesLieInTheGroupFolder)
{
    const int32_t buffer = BufferOf("0123456789");
    EXPECT_EQ(Call("buffer_async_group_begin", {Text("alpha")}), "");
    // Inside a group a request answers -1, because the one id for the whole group comes from
    // buffer_async_group_end.
    EXPECT_EQ(Request("buffer_save_async", buffer, "first.dat", 0, 3), -1);
    EXPECT_EQ(Request("buffer_save_async", buffer, "second.dat", 8, 100), -1); // cut at the end
    double id = -1;
    EXPECT_EQ(Call("buffer_async_group_end", {}, &id), "");
    ProcessAsyncEvents();
    ASSERT_EQ(Seen().size(), 1u);
    EXPECT_EQ(Seen()[0].values, Event(id, 1));
    EXPECT_EQ(SaveFile("alpha/first.dat"), "012");
    // Ten bytes from offset 8 leave two, so the asked 100 shrink to "89".
    EXPECT_EQ(SaveFile("alpha/second.dat"), "89");
}

TEST_F(BufferAsyncTest, SaveRangesAreCutToTheBuffer)
{
    struct Case
    {
        const char* name;
        int32_t offset, size;
        const char* bytes;
    };
    // On "abcd", 1000 bytes from offset 2 stop at the end ("cd"), offset -50 counts as 0 ("ab"),
    // size -1 takes the rest from offset 3 ("d"), and offset 99 falls back to the last byte ("d").
    const Case cases[] = {{"inside.dat", 1, 2, "bc"}, {"past.dat", 2, 1000, "cd"}, {"before.dat", -50, 2, "ab"},
                          {"whole.dat", 3, -1, "d"}, {"offend.dat", 99, 5, "d"}};
    const int32_t buffer = BufferOf("abcd");
    // The requests are queued together and written by one round of events; distinct names keep
    // them from overwriting each other.
    for (const Case& c : cases)
        Request("buffer_save_async", buffer, c.name, c.offset, c.size);
    ProcessAsyncEvents();
    for (const Case& c : cases)
        EXPECT_EQ(SaveFile(std::string("default/") + c.name), c.bytes) << c.name;
}

TEST_F(BufferAsyncTest, AMissingFileGivesStatusZeroAndUnpinsTheBuffer)
{
    const int32_t target = Buffer_Create(4, 1, 1);
    const double id = Request("buffer_load_async", target, "nowhere.dat", 0, -1);
    ProcessAsyncEvents();
    ASSERT_EQ(Seen().size(), 1u);
    // A failed load still gives its event, so a game waiting on the id is answered.
    EXPECT_EQ(Seen()[0].values, Event(id, 0));
    EXPECT_EQ(Buffer_Get(target)->m_RefCount, 0);
}

TEST_F(BufferAsyncTest, MisuseRaisesItsErrorAndAFailedEndLeavesTheGroupOpen)
{
    const int32_t buffer = BufferOf("x");
    // The order of the calls below matters, since each finds the group state the one before it
    // left. The two refused names open no group, so "g" can begin afterwards.
    EXPECT_EQ(Call("buffer_async_group_end", {}), "no matching buffer_group_begin");
    EXPECT_EQ(Call("buffer_async_group_begin", {Text("has space")}),
              "Group name should not contain whitespace or slash characters.");
    EXPECT_EQ(Call("buffer_async_group_begin", {Text("a/b")}),
              "Group name should not contain whitespace or slash characters.");
    EXPECT_EQ(Call("buffer_save_async", {Num(99), Text("f"), Num(0), Num(1)}), "Illegal Buffer Index 99");
    EXPECT_EQ(Call("buffer_async_group_begin", {Text("g")}), "");
    EXPECT_EQ(Call("buffer_async_group_end", {}), "no content in group to save");
    // Refused because the failed end above left "g" open.
    EXPECT_EQ(Call("buffer_async_group_begin", {Text("h")}), "only one buffer group at a time");
    Request("buffer_save_async", buffer, "f", 0, 1);
    EXPECT_EQ(Call("buffer_load_async", {Num(buffer), Text("f"), Num(0), Num(1)}),
              "mixing async save and loads in the same group");
    // Checked while the save is still queued: neither it nor the refused load holds the buffer.
    EXPECT_EQ(Buffer_Get(buffer)->m_RefCount, 0);
    EXPECT_EQ(Call("buffer_async_group_end", {}), "");
    ProcessAsyncEvents();
    // The save queued before the refused load is kept and written under "g".
    EXPECT_EQ(SaveFile("g/f"), "x");
}

TEST_F(BufferAsyncTest, OptionsAnswerAsListedAndATemporaryLocationMustLieInTheTemporaryFolder)
{
    double answer = -1;
    EXPECT_EQ(Call("buffer_async_group_option", {Text("subtitle"), Text("t")}, &answer), "");
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(Call("buffer_async_group_option", {Text("accountindex"), Num(3)}, &answer), "");
    EXPECT_EQ(answer, 0);
    {
        RecordingConsole console;
        Call("buffer_async_group_option", {Text("nonsense"), Num(1)}, &answer);
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(console.text, "unknown option nonsense passed to F_BUFFER_Async_Group_Option\n");
    }

    // The head of the list of allowed paths. A new entry goes in front, so an unchanged pointer
    // shows that nothing was added.
    const PathListNode* before = g_AllowedWritePaths;
    // Made canonical because the temporary folder may itself be reached through a link.
    const std::filesystem::path temporary = std::filesystem::canonical(std::filesystem::temp_directory_path());
    TempDir inside;
    // By its spelling this path lies inside the temporary folder, but it resolves to the file
    // system's root, so comparing the text alone would accept it.
    std::filesystem::create_directory_symlink("/", inside.Path() / "root");
    // The last one does not exist and is refused with the same message, though its parent is
    // inside.
    const std::string outside[] = {"/", (temporary / "..").string(), (inside.Path() / "root").string(),
                                   (inside.Path() / "missing").string()};
    for (const std::string& path : outside) {
        RecordingConsole console;
        Call("buffer_async_group_option", {Text("temprloc"), Text(path.c_str())});
        EXPECT_EQ(g_AllowedWritePaths, before) << path;
        EXPECT_NE(console.text.find("not inside the temporary folder"), std::string::npos) << path;
    }
    Call("buffer_async_group_option", {Text("temprloc"), Text(inside.Path().c_str())});
    ASSERT_NE(g_AllowedWritePaths, before);
    // The list keeps the resolved path, not the spelling that was passed in.
    EXPECT_EQ(g_AllowedWritePaths->pPath, std::filesystem::canonical(inside.Path()).string());
    EXPECT_EQ(g_AllowedWritePaths->bPrefix, 1);
}
