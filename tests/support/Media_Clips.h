#pragma once
// Clips made at test time by the ffmpeg tool in a test's own folder, and the tool's own reading of
// them to compare the player's with.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The test pattern, 320 x 240, 2 s at 25 frames a second, yuv420p, lossless H.264, with a 440 Hz
// sine track.
std::string MakeTestPatternClip(const std::filesystem::path& folder);
// A grey picture of the size, without sound; the extension names the container ("ts": an MPEG
// transport stream, which a player reads from front to back without seeking).
std::string MakeGreyClip(const std::filesystem::path& folder, int width, int height, double seconds,
                         const std::string& extension = "mp4");
// A grey clip with a subtitle track beside its video.
std::string MakeSubtitledClip(const std::filesystem::path& folder);
// A sine tone, as a sound file without video.
std::string MakeSineSound(const std::filesystem::path& folder, double seconds);
// ffmpeg's conversion of the clip's frame to 8-bit red, green, blue, alpha.
std::vector<uint8_t> FfmpegRgbaFrame(const std::string& clip, int frame);
// The duration ffprobe reports, in milliseconds.
double ProbedDurationMs(const std::string& clip);
