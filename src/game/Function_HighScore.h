#pragma once
// The highscore step of the family registration: it registers no built-in of its own (the
// highscore built-ins belong to the interaction family) and loads the table.

void Function_HighScore_Init();
