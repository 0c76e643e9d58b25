#pragma once
// Services of the system built-ins that the file and data-structure built-ins use.
#include <cstdint>
#include <string>
#include <vector>

// Appends the names (without their folder) of the entries matching the masks in the save area
// and in the read area: a folder only when attributes include 16, a file when attributes have no
// bit but 16 or share one with the file's attributes.
void FindFiles(std::vector<std::string>* names, const char* saveMask, const char* readMask, uint32_t attributes);
// The attributes of the file's save-area path, else its read-area path, masked with 0x37;
// 0 when the file is missing.
uint32_t GetFileAttributesSaveOrRead(const char* name);
// A new memory-manager text naming this machine to the game; "NOT SUPPORTED" when none can be read.
char* GetMachineGuid();
// Tests stand in another machine: a non-null id replaces the one read from the system.
void MachineGuid_Override(const char* id);
