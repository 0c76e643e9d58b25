// gamedata_build DESCRIPTION.json OUTPUT.win: writes the game data file a JSON description gives.
#include "GameDataJson.h"

#include <cstdio>
#include <fstream>
#include <sstream>

// Reads the whole description, lets LoadGameDescription fill a builder from it and has the builder
// write the output. A ToolError from either step ends in exit code 1, and wrong usage in 2.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: gamedata_build DESCRIPTION.json OUTPUT.win\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "gamedata_build: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream json;
    json << file.rdbuf();
    try {
        tools::GameDataBuilder builder;
        // The text doesn't carry its own location, so its folder goes along: data/game.json gives
        // data, a bare game.json an empty path.
        tools::LoadGameDescription(builder, json.str(), std::filesystem::path(argv[1]).parent_path());
        builder.WriteFile(argv[2]);
    } catch (const tools::ToolError& error) {
        std::fprintf(stderr, "gamedata_build: %s\n", error.what());
        return 1;
    }
    return 0;
}
