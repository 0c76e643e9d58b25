#pragma once
// The letter case that names ignore: only ASCII letters fold. The other alphabets' case rules are
// not the same in every locale, and a name must find the same file wherever the game runs.
#include <string>
#include <string_view>

inline char FoldAsciiCase(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

inline std::string FoldAsciiCase(std::string_view text)
{
    std::string folded(text);
    for (char& c : folded)
        c = FoldAsciiCase(c);
    return folded;
}

inline bool SameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i]))
            return false;
    return true;
}
