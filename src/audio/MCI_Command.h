#pragma once
// The multimedia command strings a game can send: sound files opened under an alias, played
// (from a position, repeating), paused, resumed, stopped, closed and asked for their mode,
// position and length in milliseconds. Sound files are decoded into mixer sources of their own;
// MIDI files are not played. No command text reaches a shell or another program.
#include <string>

// The answer to one command; "" for a command it does not know or that fails.
std::string MCI_SendString(const char* command);
// Closes every open sound (the game ends).
void MCI_CloseAll();
