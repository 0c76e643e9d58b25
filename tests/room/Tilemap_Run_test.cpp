// A built game reads and writes tile maps and tile words through the built-ins; what it prints
// is compared with a text written from the tile word's rules.
#include "support/RunProcess.h"
#include "support/TempDir.h"
#include "support/Test_Paths.h"

#include "BackgroundsChunk.h"
#include "GameDataBuilder.h"
#include "RoomsChunk.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// One argument: a number, a text ("s:...") or a global variable ("g:...").
std::string Push(const std::string& arg)
{
    if (arg.rfind("s:", 0) == 0)
        return "    push.s \"" + arg.substr(2) + "\"\n    conv.s.v\n";
    if (arg.rfind("g:", 0) == 0)
        return "    push.v global." + arg.substr(2) + "\n";
    return "    push.d " + arg + "\n    conv.d.v\n";
}

std::string Call(const std::string& name, const std::vector<std::string>& args)
{
    std::string code;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        code += Push(*it);
    return code + "    call.i " + name + ", " + std::to_string(args.size()) + "\n";
}

// Prints the result of a call.
std::string Show(const std::string& name, const std::vector<std::string>& args)
{
    return Call(name, args) + "    call.i show_debug_message, 1\n    popz.v\n";
}

std::string Keep(const std::string& name, const std::vector<std::string>& args, const std::string& global)
{
    return Call(name, args) + "    pop.v.v global." + global + "\n";
}

TEST(TilemapRun, TileWordsAndTilemapsBehaveAsTheirRulesSay)
{
    const std::string code =
        ".code create\n" + Keep("layer_tilemap_get_id", {"s:Tiles"}, "map") +
        // A word with bit 31 reads back unsigned; tile word built-ins answer signed.
        Show("tilemap_set", {"g:map", "2147483649", "0", "0"}) + Show("tilemap_get", {"g:map", "0", "0"}) +
        Show("tile_set_index", {"2147483648", "1"}) + Show("tile_set_mirror", {"0", "0.5"}) +
        Show("tile_set_mirror", {"0", "0.51"}) + Show("tile_get_index", {"2147483649"}) +
        // Cells outside the map, and a tile index at the tileset's count.
        Show("tilemap_set", {"g:map", "1", "3", "0"}) + Show("tilemap_set", {"g:map", "1", "2", "1"}) +
        Show("tilemap_set", {"g:map", "4", "1", "0"}) +
        // With the global mask 0 the masked index is 0: the word is stored as given.
        Call("tilemap_set_global_mask", {"0"}) + "    popz.v\n" + Show("tilemap_get_global_mask", {}) +
        Show("tilemap_set", {"g:map", "4", "1", "0"}) + Show("tilemap_get", {"g:map", "1", "0"}) +
        Call("tilemap_set_global_mask", {"2147483647"}) + "    popz.v\n" +
        // The layer is offset 16 to the right; tiles are 16 x 16 and the map 3 x 2.
        Show("tilemap_get_at_pixel", {"g:map", "16", "0"}) + Show("tilemap_get_at_pixel", {"g:map", "15", "0"}) +
        Show("tilemap_get_at_pixel", {"g:map", "64", "0"}) + Show("tilemap_get_cell_x_at_pixel", {"g:map", "40", "20"}) +
        Show("tilemap_get_cell_y_at_pixel", {"g:map", "40", "20"}) +
        Show("tilemap_get_cell_x_at_pixel", {"g:map", "40", "-1"}) +
        Show("tilemap_get_mask", {"g:map"}) + Show("tilemap_get_mask", {"9999"}) +
        // A tilemap made by script has no name; a negative size gives a 0 x 0 map.
        Keep("layer_tilemap_create", {"s:Other", "0", "0", "0", "-1", "5"}, "made") +
        Show("layer_tilemap_get_id", {"s:Other"}) + Show("tilemap_get_width", {"g:made"}) +
        Show("tilemap_get_height", {"g:made"}) + Show("tilemap_set", {"g:made", "1", "0", "0"}) +
        "    pushi.e 0\n    conv.i.v\n    call.i game_end, 1\n    popz.v\n";

    tools::GameDataBuilder game;
    game.Header().roomOrder = {0};
    game.AddAssembly(code);
    tools::BackgroundDef sheet;
    sheet.name = "sheet";
    sheet.tileWidth = sheet.tileHeight = 16;
    sheet.columns = 2;
    sheet.tileCount = 4;
    game.AddChunk(std::make_unique<tools::BackgroundsChunk>(std::vector<tools::BackgroundDef>{sheet}));
    tools::RoomDef room;
    room.name = "rm";
    room.creationCode = "create";
    tools::RoomLayerDef tiles;
    tiles.name = "Tiles";
    tiles.id = 1;
    tiles.type = 4;
    tiles.x = 16.0f;
    tiles.tileset = 0;
    tiles.tilemapWidth = 3;
    tiles.tilemapHeight = 2;
    tiles.cells = std::vector<uint32_t>(6, 0);
    tools::RoomLayerDef other;
    other.name = "Other";
    other.id = 2;
    other.depth = 10;
    room.layers = {tiles, other};
    game.AddChunk(std::make_unique<tools::RoomsChunk>(std::vector<tools::RoomDef>{room}));
    const std::vector<uint8_t> bytes = game.Build();
    TempDir dir;
    const std::string path = dir.WriteFile("game.win", std::string(bytes.begin(), bytes.end())).string();

    const ProcessResult result = RunRunner({"-game", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string expected = ReadWholeFile(TestsSourceDir().string() + "/fixtures/layers/tilemap_golden.txt");
    // The game's printed values (a true result prints 1), then the diagnostics console's lines.
    std::string printed;
    for (const std::string* stream : {&result.err, &result.out}) {
        std::istringstream lines(*stream);
        for (std::string line; std::getline(lines, line);)
            if (line.find("tilemap_") == 0 || (!line.empty() && line.find_first_not_of("-0123456789") == std::string::npos))
                printed += line + "\n";
    }
    EXPECT_EQ(printed, expected) << result.out << result.err;
}

} // namespace
