// STAND-IN: the audio system's start-up event, until audio is built.
#include "shell/Runner_Services.h"

void Audio_QueueSystemStatus() {}
