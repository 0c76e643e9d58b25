/*
 * Checks the LoadSaveFile handle calls against real folders: reads find a game file by its plain
 * name, while written data lands in the save area. Reads, number parsing and seeks share one
 * position per handle. A write counts as stored only once LoadSaveFile_Close has returned true.
 */
#include "File_Fixture.h"

#include "data/LoadSaveFOpen.h"

using FileHandleTest = FileLayerTest;

TEST_F(FileHandleTest, TextModeSkipsTheByteOrderMark)
{
    // The literal is split because "\xBFa" would take the 'a' as another hex digit.
    m_root.WriteFile("game/bom.txt", "\xEF\xBB\xBF" "a");
    LoadSaveFile* text = LoadSaveFile_Open("bom.txt", "rt");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(LoadSaveFile_ReadByte(text), 'a');
    EXPECT_EQ(LoadSaveFile_ReadByte(text), -1);
    EXPECT_TRUE(LoadSaveFile_Eof(text));
    LoadSaveFile_Close(text);
    LoadSaveFile* binary = LoadSaveFile_Open("bom.txt", "rb");
    // Bytes come back unsigned, so 0xEF cannot be confused with the -1 that marks the end.
    EXPECT_EQ(LoadSaveFile_ReadByte(binary), 0xEF);
    LoadSaveFile_Close(binary);
    EXPECT_EQ(LoadSaveFile_Open("missing.txt", "rb"), nullptr);
}

TEST_F(FileHandleTest, WritesGoToTheSaveAreaAndLeaveTheGameFolder)
{
    m_root.WriteFile("game/log.txt", "old");
    // Appending starts from the game folder's "old", yet the joined "oldx" is stored as a save.
    LoadSaveFile* append = LoadSaveFile_Open("log.txt", "a+");
    ASSERT_NE(append, nullptr);
    EXPECT_EQ(LoadSaveFile_Write(append, "x", 1, 1), 1);
    EXPECT_TRUE(LoadSaveFile_Close(append));
    EXPECT_EQ(ReadWholeFile(Save("log.txt")), "oldx");
    EXPECT_EQ(ReadWholeFile(m_game + "/log.txt"), "old");

    LoadSaveFile* truncate = LoadSaveFile_Open("log.txt", "w");
    // Closing without any write must still replace "oldx" with an empty file.
    EXPECT_TRUE(LoadSaveFile_Close(truncate));
    EXPECT_TRUE(std::filesystem::exists(Save("log.txt")));
    EXPECT_EQ(ReadWholeFile(Save("log.txt")), "");

    LoadSaveFile* text = LoadSaveFile_Open("t.txt", "w");
    // Seven characters become 9 bytes: both lone "\n" gain a "\r", the existing "\r\n" stays.
    EXPECT_EQ(LoadSaveFile_WriteText(text, "a\nb\r\nc\n"), 9);
    EXPECT_EQ(LoadSaveFile_WriteText(text, ""), 0);
    EXPECT_TRUE(LoadSaveFile_Close(text));
    EXPECT_EQ(ReadWholeFile(Save("t.txt")), "a\r\nb\r\nc\r\n");
}

TEST_F(FileHandleTest, RefusedWriteBackIsReported)
{
    LoadSaveFile* file = LoadSaveFile_Open("/etc/runner-test-refused.txt", "w");
    // Opening succeeds even here; the refusal shows only in the result of closing.
    ASSERT_NE(file, nullptr);
    LoadSaveFile_Write(file, "x", 1, 1);
    EXPECT_FALSE(LoadSaveFile_Close(file));
}

TEST_F(FileHandleTest, NumbersStopAtTheEndOfTheData)
{
    m_root.WriteFile("game/n.txt", "  -12.5e1xyz\n7");
    LoadSaveFile* file = LoadSaveFile_Open("n.txt", "r");
    double value = 0;
    // The count 7 covers "-12.5e1" without the two leading blanks, which still move the position
    // to 9.
    EXPECT_EQ(LoadSaveFile_ReadNumber(file, &value), 7);
    EXPECT_EQ(value, -125.0);
    EXPECT_EQ(LoadSaveFile_Tell(file), 9);
    EXPECT_FALSE(LoadSaveFile_IsEol(file));
    LoadSaveFile_Seek(file, 3, 1);
    EXPECT_TRUE(LoadSaveFile_IsEol(file));
    // The line break is skipped like a blank and left out of the count.
    EXPECT_EQ(LoadSaveFile_ReadNumber(file, &value), 1);
    EXPECT_EQ(value, 7.0);
    EXPECT_EQ(LoadSaveFile_ReadNumber(file, &value), 0);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(LoadSaveFile_Seek(file, 0, 7), LoadSaveFile_Tell(file));
    LoadSaveFile_Close(file);
}
