#pragma once
// The built routines of the highscore built-ins of the interaction family: reading, changing and
// drawing the table of ten best scores.
#include "vm/Function_Table.h"

BuiltinRoutines HighScoreRoutines();
