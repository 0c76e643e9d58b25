// The highscore step of the family registration: it registers no built-in of its own (the
// highscore built-ins belong to the interaction family) and loads the table.
#include "game/High_Score.h"
#include "game/Function_HighScore.h"

void Function_HighScore_Init()
{
    HighScore_Load();
}
