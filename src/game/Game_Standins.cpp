// STAND-IN: the game-data and instance services that start-up and shutdown call, until their
// subsystems are built.
#include "shell/Runner_Services.h"

#include "game/Game_Load.h"
#include "core/Console.h"
#include "shell/Runner.h"
#include "core/Runner_State.h"

// STAND-IN: the background textures come with their assets.
void Background_InitTextures() {}
