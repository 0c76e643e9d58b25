#pragma once
// The speaker layouts of the output formats and the panning table built from them.
#include <cstdint>

namespace ZqOpenAL {

// The settings store the mixer reads its options from. It has no store behind it: every key
// answers its default.
const char* AL_ConfigValue(const char* key, const char* defaultValue);

// Replaces the angles (radians) of the panned speakers from a "layout" text: comma-separated
// "name = degrees" entries. Entries without "=", with an unknown name or with an angle outside
// -180..180 are skipped, the latter two with a message on the diagnostics console.
void AL_ApplySpeakerLayout(const char* key, const char* text, const int32_t* pChannels, double* pAngles, int32_t count);

} // namespace ZqOpenAL
