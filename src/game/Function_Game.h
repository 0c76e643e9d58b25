#pragma once
// Built-in family: instances, motion, collisions, paths, rooms and the game. The order fixes the ids.

void Function_Game_Init();
