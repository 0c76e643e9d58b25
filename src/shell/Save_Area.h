#pragma once
#include <string>

// The file layer's view of where a game's files live: the game's own folder for reading, the
// save area for everything it writes.
bool ReadFileExists(const std::string& path);
std::string ResolveReadPath(const std::string& path);
std::string ResolveSavePath(const std::string& path);

// Forgets the cached save area so that the next run computes it afresh.
void SaveArea_Forget();

// Forgets the cached display name of the game.
void GameDisplayName_Forget();
