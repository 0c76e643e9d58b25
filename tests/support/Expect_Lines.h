#pragma once
// Checks a program's output for lines that must appear in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

// The lines of text in order, each found after the one before.
inline void ExpectLinesInOrder(const std::string& text, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = text.find(line + "\n", at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << text;
        at = found + line.size();
    }
}
