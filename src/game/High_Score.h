#pragma once
// The game's table of the ten best scores with a name for each, kept in "hiscore.dat" in the save
// area between runs. Position 1 is the best.

#include <cstdint>
#include <optional>
#include <string>

constexpr int32_t kHighScoreCount = 10;

struct HighScoreEntry
{
    std::optional<std::string> name; // none when a saved entry had an empty name
    int32_t score = 0;
};

extern HighScoreEntry g_HighScores[kHighScoreCount];
// Set by an add; cleared by loading and saving. Only a changed table is written.
extern bool g_HighScoresChanged;

// Every name becomes "<nobody>" and every score 0; the changed flag stays as it is.
void HighScore_Clear();
// Inserts before the first entry with a lower score (an equal score goes after the old one); the
// last entry drops out. Nothing happens when no score is lower.
void HighScore_Add(const char* name, int32_t score);
// Positions outside 1-10 have no name and the score 0.
const char* HighScore_GetName(int32_t position);
int32_t HighScore_GetValue(int32_t position);
// Replaces the table by the file's entries when the file is sound; the table otherwise stays.
void HighScore_Load();
// Writes the file when the table changed (a failed write keeps the old file), then clears the flag.
void HighScore_Save();
