#pragma once
#include <cstdint>
// Extracts every entry of a zip archive under a folder; the number of entries, 0 when the archive
// cannot be opened. Entries whose names would leave the folder are skipped.
int32_t Command_Unzip(const char* zipPath, const char* folderPath);
