#pragma once
// The device-bound header of saved maps.

// The 80-digit header of this machine, in a new 81-byte memory-manager block.
char* DsSecure_MakeDigest();
// True when the 80 characters given are this machine's header.
bool DsSecure_CheckDigest(const char* given);
