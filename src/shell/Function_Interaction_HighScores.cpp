/*
 * Exposes a score table kept elsewhere to scripts. Each routine reads its arguments, calls the
 * HighScore functions and, for a query, stores the answer in the result. The drawing routine reads
 * that same table, with places counted from 1, and keeps no copy.
 */
#include "shell/Function_Interaction_HighScores.h"

#include "draw/Text_Draw.h"
#include "game/High_Score.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"

#include <cstdio>

namespace {

void F_HighScoreClear(RValue&, CInstance*, CInstance*, int, RValue*)
{
    HighScore_Clear();
}

void F_HighScoreAdd(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = ZqGS(args, 0);
    HighScore_Add(name, ZqGI32(args, 1));
}

void F_HighScoreValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, HighScore_GetValue(ZqGI32(args, 0)));
}

// A place without a name reads as an empty text.
void F_HighScoreName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = HighScore_GetName(ZqGI32(args, 0));
    RValue_SetString(&result, name != nullptr ? name : "");
}

// Ten rows, each a tenth of the height apart: the name at the left edge and the score ending at
// the right edge.
void F_DrawHighScore(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t x1 = ZqGI32(args, 0), y1 = ZqGI32(args, 1), x2 = ZqGI32(args, 2), y2 = ZqGI32(args, 3);
    // Integer division drops the remainder: for y from 0 to 205 the step is 20, so the tenth row
    // starts at 180.
    const int32_t step = (y2 - y1) / kHighScoreCount;
    for (int32_t place = 1; place <= kHighScoreCount; ++place) {
        const float y = float(y1 + (place - 1) * step);
        // A place without a name still gets its score drawn.
        if (const char* name = HighScore_GetName(place))
            Text_Draw(float(x1), y, name, -1, -1);
        // A 32-bit value needs at most 11 characters with its sign, plus the terminator.
        char score[16];
        std::snprintf(score, sizeof score, "%d", HighScore_GetValue(place));
        Text_Draw(float(x2 - Text_StringWidth(score, -1)), y, score, -1, -1);
    }
}

constexpr BuiltinRoutine kHighScoreRoutines[] = {
    {"highscore_clear", F_HighScoreClear}, {"highscore_add", F_HighScoreAdd},
    {"highscore_value", F_HighScoreValue}, {"highscore_name", F_HighScoreName},
    {"draw_highscore", F_DrawHighScore},
};

} // namespace

BuiltinRoutines HighScoreRoutines()
{
    return kHighScoreRoutines;
}
