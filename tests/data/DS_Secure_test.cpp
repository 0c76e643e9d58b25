// Maps saved to files and buffers bound to the machine: the layout, round trips, and the loads
// that must refuse.
#include "vm/Builtin_Call.h"

#include "core/Memory_Manager.h"
#include "data/Buffer_Table.h"
#include "data/DS_Secure.h"
#include "data/Support_Data_Structures.h"
#include "data/Save_Area.h"
#include "data/System_Services.h"
#include "support/TempDir.h"
#include "data/Function_Buffers.h"
#include "data/Function_Data_Structures.h"
#include "data/Function_File.h"

#include <filesystem>
#include <string>

namespace {

// Saves maps through the secure built-ins and loads them back, with files placed in a temporary
// folder and a fixed machine identifier. SetUp points the save area at that folder, and the static
// helpers call the built-ins by name with handles as numbers. A save answers 0, and a refused load
// answers -1 instead of a map handle. Tests switch the identifier or damage the saved bytes in
// between to provoke those refusals. Maps are compared by their JSON text, as a loaded map has a
// handle of its own.
class DsSecure : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Function_File_Init();
        Function_Data_Structures_Init();
        Function_Buffers_Init();
        DS_FreeAll();
        // Remembered before the change of folder. TearDown goes back to it while m_dir still
        // exists, so the process is no longer inside the temporary folder when that member is
        // destroyed.
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.Path());
        setenv("XDG_DATA_HOME", (m_dir.Path() / "data").c_str(), 1);
        SaveArea_Forget();
        // The data folder set above and this project name together give data/S, the folder that
        // File() looks in.
        SaveArea_SetProjectName("S");
        MachineGuid_Override("4c4c4544-0042-3510-8052-b4c04f4e4d32");
    }
    void TearDown() override
    {
        MachineGuid_Override(nullptr);
        Buffer_DeleteAll();
        DS_FreeAll();
        SaveArea_SetProjectName("");
        SaveArea_Forget();
        unsetenv("XDG_DATA_HOME");
        std::filesystem::current_path(m_oldCwd);
        BuiltinTest::TearDown();
        g_CurrentBuiltinName = nullptr;
    }
    static double Decode(const char* text)
    {
        Held t(Text(text));
        return Num("json_decode", {t});
    }
    static std::string Encode(double map) { return Str("json_encode", {Number(map)}); }
    static double Save(double map, const char* name)
    {
        Held n(Text(name));
        return Num("ds_map_secure_save", {Number(map), n});
    }
    static double Load(const char* name)
    {
        Held n(Text(name));
        return Num("ds_map_secure_load", {n});
    }
    std::filesystem::path File(const char* name) const { return m_dir.Path() / "data/S" / name; }

    TempDir m_dir;
    std::filesystem::path m_oldCwd;
};

} // namespace

TEST_F(DsSecure, AnEmptyMapFileIsTheHeaderAndEightCharacters)
{
    EXPECT_EQ(Save(99, "none.dat"), 0); // no such map: saved as an empty object
    std::string bytes = ReadWholeFile(File("none.dat"));
    // 80 characters of header and 8 of body. The body is four bytes, "{ }" and the zero, and
    // base64 turns four bytes into eight characters, the last two being padding.
    ASSERT_EQ(bytes.size(), 88u);
    // The digest is allocated text that the caller frees with MM_FREE.
    char* header = DsSecure_MakeDigest();
    EXPECT_EQ(bytes.substr(0, 80), header);
    MM_FREE(header);
    EXPECT_EQ(bytes.substr(0, 80).find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(bytes.substr(80), "eyB9AA=="); // "{ }" and its zero byte
    double loaded = Load("none.dat");
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Encode(loaded), "{ }");
}

TEST_F(DsSecure, NestedMapsComeBackOnlyOnTheMachineThatSavedThem)
{
    double map = Decode("{\"a\": {\"b\": [1, \"two\", null]}, \"c\": \"x\", \"d\": 2.5}");
    // The folder m does not exist yet, so the save has to create it.
    EXPECT_EQ(Save(map, "m/saved.dat"), 0);
    double loaded = Load("m/saved.dat");
    ASSERT_GE(loaded, 0);
    // A load builds a new map and leaves the saved one in place.
    EXPECT_NE(loaded, map);
    EXPECT_EQ(Encode(loaded), Encode(map));

    MachineGuid_Override("another-machine");
    EXPECT_EQ(Load("m/saved.dat"), -1);
    // The first identifier is put back so that the next refusals come from the file and not from
    // the machine.
    MachineGuid_Override("4c4c4544-0042-3510-8052-b4c04f4e4d32");
    EXPECT_EQ(Load("missing.dat"), -1);

    std::string bytes = ReadWholeFile(File("m/saved.dat"));
    // The first, a middle and the last character of the 80-character header: a change at any of
    // these places must be noticed.
    for (size_t at : {0, 41, 79}) {
        std::string changed = bytes;
        // The new character always differs from the old one and is still a hex digit, so the load
        // cannot refuse it merely for its form.
        changed[at] = changed[at] == '0' ? '1' : '0';
        m_dir.WriteFile("data/S/changed.dat", changed);
        EXPECT_EQ(Load("changed.dat"), -1) << at;
    }
    // One character short of a whole header.
    m_dir.WriteFile("data/S/short.dat", bytes.substr(0, 79));
    EXPECT_EQ(Load("short.dat"), -1);
    // An intact header over a body that is no JSON object.
    m_dir.WriteFile("data/S/body.dat", bytes.substr(0, 80) + "WzFd"); // "[1]"
    EXPECT_EQ(Load("body.dat"), -1);
}

TEST_F(DsSecure, BuffersHoldTheSameBytes)
{
    double map = Decode("{\"k\": [1, 2]}");
    // A growing buffer that starts at no bytes, so the save has to enlarge it.
    double grow = Num("buffer_create", {Number(0), Number(eBuffer_Grow), Number(1)});
    EXPECT_EQ(Num("ds_map_secure_save_buffer", {Number(map), Number(grow)}), 0);
    IBuffer* buffer = Buffer_Get(static_cast<int32_t>(grow));
    EXPECT_GT(buffer->m_UsedSize, 80);
    // Back to the start, so that the load meets the header first.
    buffer->Seek(0, 0);
    double loaded = Num("ds_map_secure_load_buffer", {Number(grow)});
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Encode(loaded), Encode(map));

    // 40 bytes cannot hold even the 80-character header, and the save answers -2.
    double small = Num("buffer_create", {Number(40), Number(eBuffer_Fixed), Number(1)});
    EXPECT_EQ(Num("ds_map_secure_save_buffer", {Number(map), Number(small)}), -2);
    // An unknown buffer raises an error when saving but only gives -1 when loading.
    EXPECT_EQ(Error("ds_map_secure_save_buffer", {Number(map), Number(77)}), "Illegal Buffer Index 77");
    EXPECT_EQ(Num("ds_map_secure_load_buffer", {Number(77)}), -1);

    // The header depends on the identifier alone.
    char* first = DsSecure_MakeDigest();
    char* again = DsSecure_MakeDigest();
    // Only the last character differs from the fixture's identifier, and the digest must still
    // change.
    MachineGuid_Override("4c4c4544-0042-3510-8052-b4c04f4e4d33");
    char* other = DsSecure_MakeDigest();
    EXPECT_STREQ(first, again);
    EXPECT_STRNE(first, other);
    MM_FREE(first);
    MM_FREE(again);
    MM_FREE(other);
}
