#pragma once
// The hand-written skeleton fixtures (tests/sprite/fixtures) and a way to hand a reader exactly
// the bytes of a text, with nothing after them, so that reading past the end is caught.
#include "support/Test_Paths.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

inline std::string SkeletonFixture(const char* name)
{
    const std::filesystem::path path = TestsSourceDir() / "sprite" / "fixtures" / name;
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

struct ExactBytes
{
    std::unique_ptr<char, decltype(&std::free)> bytes{nullptr, &std::free};
    size_t size = 0;
    explicit ExactBytes(const std::string& text) : bytes(static_cast<char*>(std::malloc(text.empty() ? 1 : text.size())), &std::free)
    {
        size = text.size();
        std::memcpy(bytes.get(), text.data(), text.size());
    }
    // The block ends with the text: no terminator follows it.
    const char* data() const { return bytes.get(); }
};
