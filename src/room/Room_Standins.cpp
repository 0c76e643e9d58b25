// STAND-IN: backgrounds, until the background table is built.
#include "shell/Runner_Services.h"

void Background_FreeAll() {}
