#pragma once
// Built-in family: dialogs, highscores, keyboard and mouse, then the gesture settings. The order fixes the ids.

void Function_Interaction_Init();
