// Listings of folders are kept while a folder's stamp is unchanged, and only when a later change
// is sure to give it another stamp.
#include "data/Folder_Entries.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

TEST(FolderEntries, AListingIsKeptOnlyPastTheGranularityOfTheLastChange)
{
    constexpr int64_t kSecond = 1000000000;
    constexpr int64_t kNanosecondStamp = 1700000000 * kSecond + 123456789;
    constexpr int64_t kCentisecondStamp = 1700000000 * kSecond + 120000000;
    constexpr int64_t kSecondStamp = 1700000000 * kSecond;
    struct Case {
        int64_t changedAt;
        int64_t listedAt;
        bool kept;
    };
    const Case cases[] = {
        // A file system that keeps nanoseconds: a clock still at the change, and a nanosecond on.
        {kNanosecondStamp, kNanosecondStamp, false},
        {kNanosecondStamp, kNanosecondStamp + 1, true},
        // Stamps in hundredths of a second may come from a disk that counts in them.
        {kCentisecondStamp, kCentisecondStamp + kSecond / 100 - 1, false},
        {kCentisecondStamp, kCentisecondStamp + kSecond / 100, true},
        // Whole seconds may come from a disk that counts time in two-second steps.
        {kSecondStamp, kSecondStamp + 2 * kSecond - 1, false},
        {kSecondStamp, kSecondStamp + 2 * kSecond, true},
        // A stamp ahead of the clock, and stamps far from it.
        {kNanosecondStamp + kSecond, kNanosecondStamp, false},
        {std::numeric_limits<int64_t>::min(), kNanosecondStamp, true},
        {std::numeric_limits<int64_t>::max(), kNanosecondStamp, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FolderListingCanBeKept(c.listedAt, c.changedAt), c.kept) << c.changedAt << " " << c.listedAt;
}

TEST(FolderEntries, LookupsSeeEveryChangeOfTheFolder)
{
    TempDir root;
    root.WriteFile("Thing.txt", "t");
    const std::string folder = root.Path().string() + "/";
    // Long enough after the folder's last change that its listing is kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(FolderEntryIgnoringCase(folder, "thing.TXT"), "Thing.txt");
    EXPECT_EQ(FolderEntryIgnoringCase(folder, "missing.txt"), "");
    fs::rename(folder + "Thing.txt", folder + "THING.txt");
    EXPECT_EQ(FolderEntryIgnoringCase(folder, "thing.txt"), "THING.txt");
    root.WriteFile("thing.TXT", "second");
    EXPECT_EQ(FolderEntryIgnoringCase(folder, "Thing.txt"), "THING.txt"); // the first in byte order
    fs::remove(folder + "THING.txt");
    EXPECT_EQ(FolderEntryIgnoringCase(folder, "Thing.txt"), "thing.TXT");
    fs::remove(folder + "thing.TXT");
    EXPECT_EQ(FolderEntryIgnoringCase(folder, "thing.txt"), "");
}

int64_t ReadClock(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A folder made under a parent, removed with what it holds.
class FolderUnder
{
public:
    explicit FolderUnder(const fs::path& parent)
    {
        std::string pattern = (parent / "folder_entries_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~FolderUnder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            fs::remove_all(m_path, ignored);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

struct WindowRounds
{
    int counted = 0; // deletions that left the folder's stamp as it was
    int wrong = 0;   // of those, lookups after the deletion that still found the file
};

// The wall clock runs ahead of the coarse clock that file times come from, at times by more than
// the coarse clock's step. Each round changes the folder, waits until the wall clock is a step
// past the change while the coarse clock has not moved on from it, looks a name up, deletes the
// file and looks again. A deletion then is stamped as the change was, so only the listing's own
// rule can keep the second lookup from answering for the file that is gone.
WindowRounds DeleteWhileTheFileClockStands(const fs::path& folder)
{
    timespec resolution{};
    clock_getres(CLOCK_REALTIME_COARSE, &resolution);
    const int64_t step = int64_t(resolution.tv_sec) * 1000000000 + resolution.tv_nsec;
    const std::string name = folder.string() + "/Thing.txt";
    WindowRounds rounds;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0; round < 600 && rounds.counted < 300 && std::chrono::steady_clock::now() < until; ++round) {
        std::ofstream(name) << round;
        PlatformFolderStamp before;
        if (!PlatformFolders_FolderStamp(folder.c_str(), &before))
            break;
        const int64_t changedAt = std::max(before.modified, before.changed);
        bool inWindow = false;
        for (;;) {
            const int64_t coarse = ReadClock(CLOCK_REALTIME_COARSE);
            const int64_t wall = ReadClock(CLOCK_REALTIME);
            if (coarse > changedAt)
                break;
            if (wall >= changedAt + step + 1000) {
                inWindow = true;
                break;
            }
        }
        if (!inWindow) {
            fs::remove(name);
            continue;
        }
        EXPECT_EQ(FolderEntryIgnoringCase(folder.string(), "thing.TXT"), "Thing.txt");
        fs::remove(name);
        PlatformFolderStamp after;
        if (!PlatformFolders_FolderStamp(folder.c_str(), &after) || !(after == before))
            continue;
        ++rounds.counted;
        if (!FolderEntryIgnoringCase(folder.string(), "thing.TXT").empty())
            ++rounds.wrong;
    }
    return rounds;
}

// How often the window comes depends on the file system and the kernel: a round outside it proves
// nothing. On tmpfs a change is stamped from the coarse clock and the window comes every round; a
// disk whose kernel gives a folder a fine-grained time for any change made after a look at it
// never reaches the window, and then the case has nothing to show.
TEST(FolderEntries, ADeletionStampedAsThePreviousChangeIsSeenOnTmpfs)
{
    if (!fs::is_directory("/dev/shm"))
        GTEST_SKIP() << "no /dev/shm here";
    FolderUnder shared("/dev/shm");
    ASSERT_FALSE(shared.Path().empty());
    const WindowRounds rounds = DeleteWhileTheFileClockStands(shared.Path());
    std::cout << shared.Path() << ": " << rounds.counted << " deletions within the clock's step\n";
    EXPECT_GT(rounds.counted, 0) << "no deletion on tmpfs was stamped as the change before it";
    EXPECT_EQ(rounds.wrong, 0) << "of " << rounds.counted;
}

TEST(FolderEntries, ADeletionStampedAsThePreviousChangeIsSeenOnDisk)
{
    TempDir disk;
    const WindowRounds rounds = DeleteWhileTheFileClockStands(disk.Path());
    if (rounds.counted == 0)
        GTEST_SKIP() << disk.Path() << ": every deletion gave the folder a new stamp, so no round reached the window";
    std::cout << disk.Path() << ": " << rounds.counted << " deletions within the clock's step\n";
    EXPECT_EQ(rounds.wrong, 0) << "of " << rounds.counted;
}

TEST(FolderEntries, OnlyFoldersWhoseTimesThisSystemStampsAreKept)
{
    TempDir disk;
    EXPECT_TRUE(PlatformFolders_TimesStampedHere(disk.Path().c_str()));
    if (fs::is_directory("/dev/shm")) {
        EXPECT_TRUE(PlatformFolders_TimesStampedHere("/dev/shm"));
    }
    // The process file system's times are the kernel's own, but it is not a file system that is
    // known to stamp them as entries change.
    EXPECT_FALSE(PlatformFolders_TimesStampedHere("/proc"));
    EXPECT_FALSE(PlatformFolders_TimesStampedHere((disk.Path() / "missing").c_str()));
}

} // namespace
