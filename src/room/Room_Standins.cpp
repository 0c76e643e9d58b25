// STAND-IN: backgrounds, until the background table is built.
#include "room/Background.h"
#include "shell/Runner_Services.h"

void Background_FreeAll() {}
// STAND-IN: the background table reads BGND; until then no index names a background.
bool BackgroundExists(int32_t) { return false; }
CBackground* Background_Data(int32_t) { return nullptr; }
int32_t CBackground::GetWidth() const { return 0; }
int32_t CBackground::GetHeight() const { return 0; }
