// Listings of folders are kept while a folder's stamp is unchanged, and only when a later change
// is sure to give it another stamp.
#include "data/Folder_Entries.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <thread>

namespace {

namespace fs = std::filesystem;

TEST(FolderEntries, AListingIsKeptOnlyPastTheGranularityOfTheLastChange)
{
    constexpr int64_t kSecond = 1000000000;
    constexpr int64_t kStep = 4000000; // the clock file times are stamped from moves 4 ms at a time
    constexpr int64_t kNanosecondStamp = 1700000000 * kSecond + 123456789;
    constexpr int64_t kCentisecondStamp = 1700000000 * kSecond + 120000000;
    constexpr int64_t kSecondStamp = 1700000000 * kSecond;
    struct Case {
        int64_t changedAt;
        int64_t listedAt;
        bool kept;
    };
    const Case cases[] = {
        // A file system that keeps nanoseconds: one clock step and a nanosecond after.
        {kNanosecondStamp, kNanosecondStamp + kStep, false},
        {kNanosecondStamp, kNanosecondStamp + kStep + 1, true},
        // Stamps in hundredths of a second may come from a disk that counts in them.
        {kCentisecondStamp, kCentisecondStamp + kStep + kSecond / 100 - 1, false},
        {kCentisecondStamp, kCentisecondStamp + kStep + kSecond / 100, true},
        // Whole seconds may come from a disk that counts time in two-second steps.
        {kSecondStamp, kSecondStamp + kSecond + kStep, false},
        {kSecondStamp, kSecondStamp + 2 * kSecond + kStep, true},
        // A stamp ahead of the clock, and stamps far from it.
        {kNanosecondStamp + kSecond, kNanosecondStamp, false},
        {std::numeric_limits<int64_t>::min(), kNanosecondStamp, true},
        {std::numeric_limits<int64_t>::max(), kNanosecondStamp, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FolderListingCanBeKept(c.listedAt, c.changedAt, kStep), c.kept) << c.changedAt << " " << c.listedAt;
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

} // namespace
