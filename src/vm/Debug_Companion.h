#pragma once
// The debug companion file: the game data path with the extension ".zqdebug". Same container as
// the game data file; it gives code entries their source text and offset-to-source tables and
// the remote debugger its names.

#include <cstddef>
#include <cstdint>
#include <string>

// The companion's path for a game data path: the extension after the last "." replaced.
std::string DebugCompanion_Path(const std::string& gamePath);
// Loads the companion beside the game file when it exists and reads its chunks.
void DebugCompanion_Load(const std::string& gamePath);
// Reads an image that the caller keeps alive (the loader's own, or a test's).
bool DebugCompanion_Read(const uint8_t* image, size_t size);
void DebugCompanion_Free();

// The source text of a code index, or null.
const char* DebugCompanion_Source(uint32_t codeIndex);
// The offset-to-source records of a code index (8 bytes each).
bool DebugCompanion_LineInfo(uint32_t codeIndex, const uint8_t*& records, uint32_t& bytes);
// The name of an INST entry, or null when the entry or its name is missing.
const char* DebugCompanion_InstanceName(uint32_t index);
// The whole companion image, for the remote debugger.
const uint8_t* DebugCompanion_Image(size_t& size);
