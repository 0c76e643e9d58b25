#pragma once
#include <cstddef>
#include <string>

#include "core/CommandLine_Switches.h"
#include "core/Timing.h" // g_SleepMargin, which "-sleepmargin" sets

// The runner's switches, read from the UTF-8 command line once per pass of the restart loop.

constexpr size_t COMMAND_LINE_TOKEN_SIZE = 4096; // longest token kept: 4,095 bytes

// The token last read by NextCommandLineToken, zero-terminated. A longer token is cut to
// COMMAND_LINE_TOKEN_SIZE - 1 bytes; the rest of it is skipped, never read as a new token.
extern char g_CommandLineToken[COMMAND_LINE_TOKEN_SIZE];

// Reads the token at position of text into g_CommandLineToken, appends a copy to the parameter list
// and returns the position after it. With no text, or only separators left, nothing is appended.
size_t NextCommandLineToken(size_t position, const char* text);

// A byte that ends a token outside double quotes: at most 32 as a signed byte, so the space, the
// control characters and every byte of a non-ASCII character.
inline bool IsCommandLineSeparator(unsigned char c)
{
    return c <= 32 || c >= 0x80;
}

// Resets the per-pass switches, empties the parameter list and applies every switch of text.
// With no text nothing is done at all.
void ParseCommandLine(const char* text);

// The process's arguments joined into one command line that ParseCommandLine splits back into the
// same tokens: an argument that is empty or holds a byte <= 32 or >= 0x80 is put in double quotes.
// A double quote cannot stand inside a token, so quotes inside an argument are left out; the rest
// of that argument stays one token.
std::string BuildCommandLineFromArgv(int argc, const char* const* argv);
