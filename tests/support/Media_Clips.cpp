/*
 * Assembles ffmpeg argument lists for small synthetic clips and runs them through Make, which
 * returns the path of the output file. FfmpegRgbaFrame uses Make as well, then reads the raw file
 * back into memory, while ProbedDurationMs runs ffprobe and parses what it prints. A failed tool
 * run is recorded as a test failure, but the function still returns.
 */
#include "support/Media_Clips.h"

#include "support/RunProcess.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

const std::string kFfmpeg = "/usr/bin/ffmpeg";
const std::string kFfprobe = "/usr/bin/ffprobe";

std::string Make(const std::filesystem::path& path, std::vector<std::string> args)
{
    // These go in front because the callers' lists begin with inputs, and ffmpeg takes the output
    // path last. -y overwrites an existing file instead of asking.
    args.insert(args.begin(), {"-hide_banner", "-loglevel", "error", "-y"});
    args.push_back(path.string());
    const ProcessResult result = RunProcess(kFfmpeg, args);
    // EXPECT lets the caller continue, so after a failure the returned path may name no usable
    // file.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return path.string();
}

} // namespace

std::string MakeTestPatternClip(const std::filesystem::path& folder)
{
    return Make(folder / "pattern.mp4",
                {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
                 "sine=frequency=440:duration=2", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-qp", "0", "-c:a", "aac",
                 "-shortest"});
}

std::string MakeGreyClip(const std::filesystem::path& folder, int width, int height, double seconds,
                         const std::string& extension)
{
    // std::to_string writes six decimals, so 0.5 seconds becomes "duration=0.500000".
    const std::string source = "color=c=gray:size=" + std::to_string(width) + "x" + std::to_string(height) +
                               ":rate=25:duration=" + std::to_string(seconds);
    return Make(folder / ("grey." + extension), {"-f", "lavfi", "-i", source, "-pix_fmt", "yuv420p", "-c:v", "libx264"});
}

std::string MakeSubtitledClip(const std::filesystem::path& folder)
{
    // Make waits for ffmpeg to end, so the subtitles are read before scratch goes out of scope.
    TempDir scratch;
    const std::filesystem::path subtitles = scratch.WriteFile("lines.srt", "1\n00:00:00,000 --> 00:00:00,400\nHello\n\n");
    return Make(folder / "subtitled.mkv", {"-f", "lavfi", "-i", "color=c=gray:size=32x16:rate=25:duration=0.5", "-i",
                                           subtitles.string(), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:s", "srt"});
}

std::string MakeSineSound(const std::filesystem::path& folder, double seconds)
{
    return Make(folder / "tone.ogg",
                {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + std::to_string(seconds), "-c:a", "libvorbis"});
}

std::vector<uint8_t> FfmpegRgbaFrame(const std::string& clip, int frame)
{
    TempDir folder;
    const std::filesystem::path raw = folder / "frame.rgba";
    // The filter counts frames from 0. The comma is escaped because a bare one would separate two
    // filters.
    Make(raw, {"-i", clip, "-vf", "select=eq(n\\," + std::to_string(frame) + ")", "-frames:v", "1", "-f", "rawvideo",
               "-pix_fmt", "rgba"});
    const std::string bytes = ReadWholeFile(raw);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

double ProbedDurationMs(const std::string& clip)
{
    const ProcessResult result = RunProcess(
        kFfprobe, {"-v", "error", "-show_entries", "format=duration", "-of", "default=noprint_wrappers=1:nokey=1", clip});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // ffprobe prints seconds: "2.000000" gives 2000.0. Text that is not a number gives 0.
    return std::atof(result.out.c_str()) * 1000.0;
}
