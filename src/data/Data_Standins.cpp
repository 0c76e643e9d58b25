// STAND-IN: text files, buffers and ds containers, until the data subsystem is built.
#include "shell/Runner_Services.h"

void FileText_CloseAll() {}
void Buffer_FreeAll() {}
void DS_FreeAll() {}
