// The real runner plays a script that sets and reads the text state, measures text in the
// built-in default font and asks for the glyphs of a font that does not exist.
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Show(const std::string& push)
{
    return push + "\n    call.i show_debug_message, 1\n    popz.v\n";
}

} // namespace

TEST(TextBuiltinsRun, StateMeasuresAndMissingFonts)
{
    const std::string code = ".code step\n"
                             "    pushi.e 3\n    conv.i.v\n    call.i draw_set_halign, 1\n    popz.v\n" +
                             Show("    call.i draw_get_halign, 0") +
                             "    pushi.e 7\n    conv.i.v\n    call.i draw_set_font, 1\n    popz.v\n" +
                             Show("    call.i draw_get_font, 0") +
                             "    push.s \"\"\n    conv.s.v\n    call.i string_height, 1\n" +
                             Show("    conv.v.v") +
                             "    push.s \"ab\"\n    conv.s.v\n    call.i string_height, 1\n" +
                             Show("    conv.v.v") +
                             "    pushi.e 12\n    conv.i.v\n    pushi.e 10\n    conv.i.v\n    pushi.e 10\n    conv.i.v\n"
                             "    call.i draw_text, 3\n    popz.v\n"
                             "    pushi.e 65\n    conv.i.v\n    pushi.e 7\n    conv.i.v\n"
                             "    call.i font_cache_glyph, 2\n    popz.v\n";
    const std::string json = R"({
        "header": {"room_order": [0]},
        "objects": [{"name": "o", "events": [{"type": 3, "subtype": 0, "code": "step"}]}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    TempDir dir;
    const ProcessResult result = RunBuiltGame(code, json, dir.Path().string());
    const std::string all = result.out + result.err;
    EXPECT_EQ(result.exitCode, 1) << all;
    // The version-2 default font's line height is its tallest glyph: 21 pixels.
    ExpectLinesInOrder(result.err, {"0", "-1", "0", "21"});
    EXPECT_NE(all.find("trying to get texture from non-existing font"), std::string::npos) << all;
}
