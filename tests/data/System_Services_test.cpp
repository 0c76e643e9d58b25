// The file search and attributes the file built-ins use, over a save area and a game folder, and
// the per-game machine identifier.
#include "File_Fixture.h"

#include "core/Memory_Manager.h"
#include "data/System_Services.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace {

// Fills both places with entries that differ in one attribute each. a.txt exists in both, which
// shows whether a search merges the places or lets one hide the other; b.bin must never match
// *.txt.
class SystemServices : public FileLayerTest {
protected:
    void SetUp() override
    {
        FileLayerTest::SetUp();
        std::filesystem::create_directories(Save("dir.txt"));
        for (const char* name : {"a.txt", ".h.txt", "ro.txt", "b.bin"})
            std::ofstream(Save(name)) << "x";
        // Without any write permission the file counts as read-only, bit 1 in the masks below.
        chmod(Save("ro.txt").c_str(), 0444);
        for (const char* name : {"a.txt", "g.txt"})
            std::ofstream(m_game + "/" + name) << "y";
    }

    // Sorted because folders list their entries in no fixed order. Duplicates stay, so a.txt found
    // in both places appears twice.
    static std::vector<std::string> Found(uint32_t mask)
    {
        std::vector<std::string> names;
        FindFiles(&names, ResolveSavePath("*.txt").c_str(), ResolveReadPath("*.txt").c_str(), mask);
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string Guid()
    {
        char* id = GetMachineGuid();
        std::string text = id;
        MM_FREE(id);
        return text;
    }
};

TEST_F(SystemServices, FindFilesTakesEntriesByTheirAttributes)
{
    using Names = std::vector<std::string>;
    // Mask 0 takes all files, hidden and read-only ones included, and 16 alone adds folders to
    // them. With 1 or 2 in the mask an entry needs one of the requested bits, so 1 | 16 gives
    // ro.txt and dir.txt but not a.txt.
    struct Case {
        uint32_t mask;
        Names names;
    } cases[] = {
        {0, {".h.txt", "a.txt", "a.txt", "g.txt", "ro.txt"}},
        {16, {".h.txt", "a.txt", "a.txt", "dir.txt", "g.txt", "ro.txt"}},
        {2, {".h.txt"}},
        {1, {"ro.txt"}},
        {1 | 16, {"dir.txt", "ro.txt"}},
        {32, {".h.txt", "a.txt", "a.txt", "g.txt", "ro.txt"}},
        {4, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Found(c.mask), c.names) << "mask " << c.mask;

    std::vector<std::string> none;
    FindFiles(&none, ResolveSavePath("missing/*").c_str(), "", 16);
    EXPECT_TRUE(none.empty());
}

TEST_F(SystemServices, AttributesComeFromTheSaveAreaThenTheGameFolder)
{
    // Files carry 32 on top of their other bits, so ro.txt gives 33; a folder gives 16 alone. A
    // name found in neither place gives 0, as does an empty one.
    struct Case {
        const char* name;
        uint32_t bits;
    } cases[] = {
        {"ro.txt", 1 | 32}, {".h.txt", 2 | 32}, {"dir.txt", 16}, {"g.txt", 32}, {"a.txt", 32}, {"none", 0}, {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetFileAttributesSaveOrRead(c.name), c.bits) << c.name;
}

TEST_F(SystemServices, TheMachineIdIsKeyedPerGameAndNeverShown)
{
    MachineGuid_Override("4c4c4544-0042-3510-8052-b4c04f4e4d32");
    SaveArea_SetProjectName("Game");
    // HMAC-SHA-256 keyed by the machine id over the project name, as Python's hmac gives it.
    EXPECT_EQ(Guid(), "269b4b1a7bb3a19f182c82f7b69b16eb0955f7c00854f49793c1a18a93a53a91");
    SaveArea_SetProjectName("Other");
    EXPECT_NE(Guid(), "269b4b1a7bb3a19f182c82f7b69b16eb0955f7c00854f49793c1a18a93a53a91");
    // An empty override stands for a machine without an identifier, while the null below removes
    // the override, so the real one is used from there on.
    MachineGuid_Override("");
    EXPECT_EQ(Guid(), "NOT SUPPORTED");
    MachineGuid_Override(nullptr);

    std::string raw;
    std::ifstream("/etc/machine-id") >> raw;
    const std::string id = Guid();
    EXPECT_NE(id, raw);
    // A machine may have no identifier, so both outcomes are accepted. Otherwise the 32-byte
    // digest must appear as 64 lowercase hex digits.
    if (id != "NOT SUPPORTED") {
        EXPECT_EQ(id.size(), 64u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    }
}

} // namespace
