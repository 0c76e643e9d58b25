#pragma once
// Builds a game from assembly and a JSON description, writes it as "game.win" into a folder and
// plays it with the real runner.
#include "support/RunProcess.h"

#include <string>
#include <vector>

namespace tools {
class GameDataBuilder;
}

// extraArgs follow "-game PATH"; workingDir is also where the game file goes.
ProcessResult RunBuiltGame(const std::string& assembly, const std::string& json, const std::string& workingDir,
                           const std::vector<std::string>& extraArgs = {});

// Builds the builder's game and writes it as "game.win" into the folder, with its audio group
// files and debug companion beside it; answers its path.
std::string WriteBuiltGame(tools::GameDataBuilder& builder, const std::string& folder);

// Adds the assembly and a game of one room whose one instance runs the code entry "create" when it
// is made; further chunks can be added after.
void AddCreateEventGame(tools::GameDataBuilder& builder, const std::string& assembly);

// Builds the builder's game, writes it as "game.win" into workingDir and plays it there.
ProcessResult RunBuiltGame(tools::GameDataBuilder& builder, const std::string& workingDir,
                           const std::vector<std::string>& extraArgs = {});
