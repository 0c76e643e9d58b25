// STAND-IN: text files and buffers, until the data subsystem's file and buffer parts are built.
#include "shell/Runner_Services.h"

#include "data/Support_Data_Structures.h"


// STAND-IN: the asynchronous stage of the frame loop owns the async_load map id; it lives here
// until that stage is built.
int32_t g_AsyncLoadMap = -1;
