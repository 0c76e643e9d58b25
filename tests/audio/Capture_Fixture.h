#pragma once
// A file for the disk driver's recording side and the check of what a recording gave back: zero or
// more silent samples, then an unbroken stretch of the file, then silence again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/RunProcess.h"
#include "support/Scoped_Environment.h"
#include "support/TempDir.h"

// Writes one second of float samples at 48000 Hz and answers them as the capture converter
// turns them into 16-bit samples.
inline std::vector<int16_t> WriteCaptureFile(const std::string& path)
{
    const ProcessResult written = RunProcess(
        "/usr/bin/python3",
        {"-c", "import struct,sys\n"
               "with open(sys.argv[1], 'wb') as f:\n"
               "    for i in range(48000):\n"
               "        f.write(struct.pack('<f', ((i * 7919) % 20000) / 20000.0 * 1.6 - 0.8))\n",
         path});
    EXPECT_EQ(written.exitCode, 0) << written.err;
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<int16_t> expected;
    for (size_t i = 0; i + sizeof(float) <= bytes.size(); i += sizeof(float)) {
        float value = 0.0f;
        std::memcpy(&value, &bytes[i], sizeof value);
        expected.push_back(static_cast<int16_t>(value * 32767.0f));
    }
    return expected;
}

// The disk driver for the rest of the test: its recording side reads a capture file written into
// the folder, its output side writes beside it. Answers the file's samples as recorded.
struct DiskDriverRecording
{
    TempDir dir;
    ScopedEnvironment environment;
    std::vector<int16_t> expected;

    DiskDriverRecording()
    {
        const std::string path = (dir / "in.raw").string();
        expected = WriteCaptureFile(path);
        environment.Set("SDL_AUDIODRIVER", "disk");
        environment.Set("SDL_DISKAUDIOFILEIN", path);
        environment.Set("SDL_DISKAUDIOFILE", (dir / "out.raw").string());
    }
};

// The captured samples are silence, then at least minRun samples of the file in order, then
// silence; answers where the stretch began.
inline size_t ExpectSilenceThenStretch(const std::vector<int16_t>& captured, const std::vector<int16_t>& expected,
                                       size_t minRun)
{
    size_t first = 0;
    while (first < captured.size() && captured[first] == 0)
        ++first;
    EXPECT_LT(first + 8, captured.size()) << "nothing but silence";
    if (first + 8 >= captured.size())
        return first;
    // Where in the file the recording begins: the first place its next samples match.
    size_t at = 0;
    while (at + 8 < expected.size() &&
           !std::equal(captured.begin() + first, captured.begin() + first + 8, expected.begin() + at))
        ++at;
    EXPECT_LT(at + 8, expected.size()) << "the recording is not a stretch of the file";
    size_t run = 0;
    while (first + run < captured.size() && at + run < expected.size() && captured[first + run] == expected[at + run])
        ++run;
    EXPECT_GT(run, minRun);
    for (size_t i = first + run; i < captured.size(); ++i) {
        EXPECT_EQ(captured[i], 0) << "after the stretch, at " << i;
        if (captured[i] != 0)
            break;
    }
    return first;
}
