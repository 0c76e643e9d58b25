/*
 * Translates between the numeric codes of the bytecode and the names used in the text form, in
 * both directions. Each pair of functions reads one shared table, so what the disassembler prints
 * is what the assembler accepts. Where the code is not itself a table index, the functions convert
 * it by a fixed formula. A code without a name gives an empty text, and an unknown name gives
 * nullopt.
 */
#include "Bytecode.h"

#include <array>
#include <utility>

namespace tools {

namespace {

// The pairs are searched by value, so their order is free. The array size has to match the number
// of pairs: a spare element would hold an empty name, which ParseMnemonic would then find for an
// empty text.
constexpr std::array<std::pair<Opcode, std::string_view>, 35> kMnemonics = {{
    {Opcode::Push, "push"},     {Opcode::PushImmScope, "pushv"}, {Opcode::PushLocal, "pushl"},  {Opcode::PushGlobal, "pushg"},
    {Opcode::PushBuiltin, "pushb"}, {Opcode::PushShort, "pushi"}, {Opcode::Pop, "pop"},         {Opcode::PopImmScope, "popv"},
    {Opcode::Dup, "dup"},       {Opcode::Conv, "conv"},         {Opcode::Mul, "mul"},           {Opcode::Div, "div"},
    {Opcode::Rem, "rem"},       {Opcode::Mod, "mod"},           {Opcode::Add, "add"},           {Opcode::Sub, "sub"},
    {Opcode::And, "and"},       {Opcode::Or, "or"},             {Opcode::Xor, "xor"},           {Opcode::Neg, "neg"},
    {Opcode::Not, "not"},       {Opcode::Shl, "shl"},           {Opcode::Shr, "shr"},           {Opcode::Set, "set"},
    {Opcode::B, "b"},           {Opcode::Bt, "bt"},             {Opcode::Bf, "bf"},             {Opcode::Call, "call"},
    {Opcode::CallValue, "callv"}, {Opcode::PushEnv, "pushenv"}, {Opcode::PopEnv, "popenv"},     {Opcode::Ret, "ret"},
    {Opcode::Exit, "exit"},     {Opcode::Popz, "popz"},         {Opcode::Break, "break"},
}};

// The index is the type code itself, so the order must follow TypeCode: "d" is 0, "ds" is 7, "e"
// is 15.
constexpr std::array<std::string_view, 16> kTypeSuffixes = {
    "d", "f", "i", "l", "b", "v", "s", "ds", "~", "u", "t10", "t11", "t12", "t13", "t14", "e"};

// Index k holds the name of scope code -(k + 1).
constexpr std::array<std::string_view, 16> kScopeNames = {
    "self",   "other",     "all",    "noone",       "global",     "builtin",  "local", "localself",
    "target", "container", "globalchain", "localchain", "argslot", "unset", "args",  "static"};

// Index k holds comparison kind k + 1.
constexpr std::array<std::string_view, 15> kComparisonNames = {
    "<", "<=", "==", "!=", ">=", ">", "s<", "s>", "s<=", "s>=", "in", "s==", "s!=", "===", "!=="};

// Index k holds sub-operation -(k + 1).
constexpr std::array<std::string_view, 9> kBreakNames = {
    "chkindex", "pushaf", "popaf", "pushac", "setowner", "isstaticok", "setstatic", "savearef", "restorearef"};

template <size_t N>
std::string_view At(const std::array<std::string_view, N>& table, int k)
{
    // Callers pass converted codes without checking them, so k may be negative or too large; both
    // give an empty name.
    return (k >= 0 && k < static_cast<int>(N)) ? table[k] : std::string_view();
}

template <size_t N>
std::optional<int> IndexOf(const std::array<std::string_view, N>& table, std::string_view text)
{
    for (size_t k = 0; k < N; ++k)
        if (table[k] == text)
            return static_cast<int>(k);
    return std::nullopt;
}

} // namespace

unsigned OperandSize(unsigned type)
{
    switch (type) {
    case kTypeDouble:
    case kTypeLong:
        return 8;
    case kTypeFloat:
    case kTypeInt:
    case kTypeBool:
    case kTypeVariable:
    case kTypeString:
    case kTypeDebugString:
        return 4;
    default:
        // Types without operand bytes, such as immediate and undefined, make an instruction of one
        // word.
        return 0;
    }
}

std::string TypeSuffix(unsigned type)
{
    return std::string(At(kTypeSuffixes, static_cast<int>(type)));
}

std::optional<unsigned> ParseTypeSuffix(std::string_view text)
{
    auto k = IndexOf(kTypeSuffixes, text);
    return k ? std::optional<unsigned>(*k) : std::nullopt;
}

std::string_view OpcodeMnemonic(uint8_t opcode)
{
    for (const auto& [op, name] : kMnemonics)
        if (uint8_t(op) == opcode)
            return name;
    return {};
}

std::optional<Opcode> ParseMnemonic(std::string_view text)
{
    for (const auto& [op, name] : kMnemonics)
        if (name == text)
            return op;
    return std::nullopt;
}

// Scope -5 becomes index 4, "global". Zero and positive scopes become negative indices and so have
// no name.
std::string_view ScopeName(int scope) { return At(kScopeNames, -scope - 1); }

std::optional<int> ParseScopeName(std::string_view text)
{
    auto k = IndexOf(kScopeNames, text);
    // This is the inverse of ScopeName: "global" is found at index 4 and gives -5.
    return k ? std::optional<int>(-*k - 1) : std::nullopt;
}

// Kinds count from 1: kind 3 is index 2, "==", and kind 0 has no name.
std::string_view ComparisonName(int kind) { return At(kComparisonNames, kind - 1); }

std::optional<int> ParseComparisonName(std::string_view text)
{
    auto k = IndexOf(kComparisonNames, text);
    return k ? std::optional<int>(*k + 1) : std::nullopt;
}

// Sub-operations count down from -1 as scopes do: -3 is index 2, "popaf".
std::string_view BreakName(int subop) { return At(kBreakNames, -subop - 1); }

std::optional<int> ParseBreakName(std::string_view text)
{
    auto k = IndexOf(kBreakNames, text);
    return k ? std::optional<int>(-*k - 1) : std::nullopt;
}

} // namespace tools
