#pragma once
// Text files opened by the file built-ins.

// Data structures, buffers and files.
void FileText_CloseAll();
