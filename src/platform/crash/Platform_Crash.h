#pragma once
// Fatal-signal handling and the async-signal-safe pieces a crash report is written with.
#include <cstddef>
#include <cstdint>

// Called on the alternate signal stack with the signal number and the fault address; must not
// return.
using PlatformFaultHandler = void (*)(int signal, const void* address);

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on an alternate signal
// stack (so that a stack overflow is reported too). Safe to call again.
bool PlatformCrash_Install(PlatformFaultHandler handler);

// The rest is safe inside the handler: no allocation, no locks, no stdio.
void PlatformCrash_Write(int fd, const char* text);
void PlatformCrash_WriteDecimal(int fd, uint64_t value);
void PlatformCrash_WriteHex(int fd, uint64_t value, int minDigits);
// The native call stack, one frame per line.
void PlatformCrash_WriteBacktrace(int fd);
// Creates the folder and its parents; true when it exists afterwards.
bool PlatformCrash_MakeFolders(const char* path);
// A new file for writing (replacing one of the same name), or -1 with the error in *error.
int PlatformCrash_CreateFile(const char* path, int* error);
void PlatformCrash_Close(int fd);
[[noreturn]] void PlatformCrash_Exit(int code);
// A new random UUID as 36 characters and a terminator (not safe in the handler: made before).
void PlatformCrash_NewUuid(char out[37]);
