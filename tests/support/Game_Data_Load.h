#pragma once
// Loads a game data image in-process the way start-up does: fresh built-in registries, the first
// pass, then the second. A load error (a runtime error) is caught and its text returned.
#include <cstdint>
#include <string>
#include <vector>

struct LoadOutcome
{
    bool loaded = false;
    std::string error; // the runtime error's text, empty when none was raised
};

// The registries as Runner_Init leaves them: built-in variables and the camera built-ins.
void ResetRegistries();
// Runs both passes over the image (which must outlive the loaded game).
LoadOutcome LoadImage(std::vector<uint8_t>& image);
