#pragma once
// An assembled program: bytecode blocks with their code entries, and the names that the game-data
// builder turns into string indices and function and variable reference chains.
#include <climits>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tools {

// One code entry: a named unit that starts at an offset inside a block.
struct CodeEntryDef
{
    std::string name;
    uint32_t start = 0;
    int locals = -1;      // -1: the builder counts the locals the block uses
    uint16_t arguments = 0; // low 13 bits of the argument word
    uint8_t argumentFlags = 0; // top 3 bits of the argument word
};

// A name used by the instruction that starts at byte `at` of its block; its operand word follows
// the instruction word.
struct SymbolSite
{
    uint32_t at = 0;
    std::string name;
};

struct VariableSite : SymbolSite
{
    // Scope code taken from the instruction, or kScopePopped when the scope comes from the stack.
    int scope = 0;
    bool local = false; // pushl, or scope local: the variable lives in the locals object
};
constexpr int kScopePopped = INT_MIN;

// A statement's first instruction and where the statement stands in the block's source text.
struct LineRecord
{
    uint32_t offset = 0;   // byte offset in the block
    uint32_t position = 0; // code points from the start of the source text
};

struct CodeBlock
{
    std::vector<uint8_t> bytes;
    // The block's source text and line records, for the debug companion file; a block without a
    // source gives its entries none.
    std::optional<std::string> source;
    std::vector<LineRecord> lines;
    std::vector<CodeEntryDef> entries; // the first starts at 0
    std::vector<SymbolSite> functions;  // call.i by name
    std::vector<VariableSite> variables;
    std::vector<SymbolSite> strings;    // push.s of a text
};

struct ScriptDef
{
    std::string name;
    std::string code; // name of its code entry
    bool constructor = false;
    bool empty = false; // a slot without a script
};

struct Program
{
    std::vector<CodeBlock> blocks;
    std::vector<ScriptDef> scripts;
    std::vector<std::string> globalInit; // code entry names, in run order
    std::vector<std::string> gameEnd;
    std::vector<std::string> functions;  // named in the function list even without a call
};

// Raised for bad assembly text and for descriptions the builder cannot write.
class ToolError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace tools
