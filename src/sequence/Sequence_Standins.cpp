// STAND-IN: sequences and timelines, until they are built.
#include "shell/Runner_Services.h"

void Sequence_FreeAll() {}
void Timeline_FreeAll() {}
