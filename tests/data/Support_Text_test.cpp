/*
 * Pins the edge cases of splitting file names, converting old newline marks and comparing doubles.
 * The text pieces come back as buffers that the caller frees, which TakeText does after copying
 * them.
 */
#include "core/Memory_Manager.h"
#include "core/Support_Various.h"
#include "core/Game_Data_Reader.h"
#include "data/Support_Text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string TakeText(char* text)
{
    std::string result = text;
    MM_FREE(text);
    return result;
}

} // namespace

TEST(SupportText, PathPieces)
{
    // The extension starts at the last dot of the whole text, even when that dot belongs to a
    // folder name.
    EXPECT_EQ(TakeText(Filename_Ext("dir.d\\file")), ".d\\file");
    EXPECT_EQ(TakeText(Filename_Ext("noext")), "");
    EXPECT_EQ(TakeText(Filename_Name("C:\\a/b.txt")), "b.txt");
    EXPECT_EQ(TakeText(Filename_Name("plain")), "plain");
    EXPECT_EQ(TakeText(Filename_Path("b.txt", true)), "");
    EXPECT_EQ(TakeText(Filename_Path("a/b\\c.txt", true)), "a/b\\");
    EXPECT_EQ(TakeText(Filename_Path("a/b\\c.txt", false)), "a/b");
    EXPECT_EQ(TakeText(Filename_Drive("C:\\x")), "C:");
    EXPECT_EQ(TakeText(Filename_Drive("/home/x")), "");
}

TEST(SupportText, OldNewlinesOnlyInOldGames)
{
    bool old = g_IsVersion2Data;
    char text[] = "a#b\\#c";
    g_IsVersion2Data = true;
    EXPECT_EQ(ConvertOldNewlines(text), 6);
    EXPECT_STREQ(text, "a#b\\#c");
    g_IsVersion2Data = false;
    // The text is rewritten in place and its new length returned: # becomes a newline and \# a
    // plain #, so 6 characters become 5.
    EXPECT_EQ(ConvertOldNewlines(text), 5);
    EXPECT_STREQ(text, "a\nb#c");
    g_IsVersion2Data = old;
}

TEST(SupportText, CompareDoublesBySign)
{
    EXPECT_EQ(CompareDoubles(1, 2), -1);
    EXPECT_EQ(CompareDoubles(2, 1), 1);
    EXPECT_EQ(CompareDoubles(2, 2), 0);
    EXPECT_FALSE(IsBigEndianTarget());
}
