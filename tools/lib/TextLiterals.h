#pragma once
// Number and string literals shared by the assembler and the disassembler, so that what one
// prints the other reads back bit for bit.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

// Decimal or 0x-hexadecimal, optionally negative, within [min, max].
std::optional<int64_t> ParseInteger(std::string_view text, int64_t min, int64_t max);
std::optional<uint64_t> ParseUnsigned64(std::string_view text);
std::optional<double> ParseDouble(std::string_view text);

// Shortest texts that read back to the same bits.
std::string FormatDouble(double value);
std::string FormatFloat(float value);

// "..." with \n \t \r \\ \" and \xHH escapes (no NUL: texts in the file end at a zero byte).
std::optional<std::string> ParseQuoted(std::string_view text);
std::string Quote(std::string_view text);

std::string Hex32(uint32_t value);

} // namespace tools
