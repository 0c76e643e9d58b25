#pragma once
// What the code chunks need to know about a program before any of them is written: the code
// list, and the function and variable reference chains in the order the loader walks them.
#include "Program.h"

#include <map>
#include <string>
#include <vector>

namespace tools {

struct ReferenceSite
{
    size_t block = 0;
    uint32_t at = 0; // instruction offset in the block
};

struct ReferenceChain
{
    std::string name;
    std::vector<ReferenceSite> sites; // ascending file order
    int scope = -1;                   // variables: the scope of the first site that names one
    int id = -1;                      // variables: the record's id; -1: its place among the records
};

// How VARI and the code-locals table describe the variables.
enum class VariableLayout
{
    // As the language's compiler writes them: instance and global variables first, then per code
    // entry an "arguments" record and a record for each of its locals (numbered from 2 within the
    // entry), and the code-locals table listing each entry's locals.
    Compiler,
    // Locals first, one record per name, and no code-locals table: the loader gives the locals
    // the lowest ids, which a locals object's slots are then numbered by.
    LocalsFirst,
};

class ProgramLayout
{
public:
    explicit ProgramLayout(const Program& program, VariableLayout kind = VariableLayout::Compiler);

    const Program& program;

    struct Entry
    {
        const CodeEntryDef* def;
        size_t block;
    };
    std::vector<Entry> codeList; // in code-index order

    const VariableLayout kind;
    std::vector<ReferenceChain> functions;
    // The VARI records, in the order of the kind of layout.
    std::vector<ReferenceChain> variables;
    // The VARI head: the counts of global names and of instance and global records, then the
    // number of local records (LocalsFirst) or the most locals of one entry (Compiler).
    size_t globalVariableCount = 0;
    size_t instanceVariableCount = 0;
    size_t localVariableCount = 0;
    // Compiler: each code entry's locals by code index, "arguments" first (id 2, then 3, ...).
    std::vector<std::vector<std::string>> entryLocals;
    std::vector<int> blockLocals; // LocalsFirst: locals count a block needs, from its local references

    // The locals word of code entry i.
    int EntryLocalsCount(size_t i) const;

    // Code index of a named entry; raises ToolError for an unknown name.
    int CodeIndex(const std::string& name) const;

private:
    void LayOutLocalsFirst();
    void LayOutCompiler();

    std::map<std::string, int> m_codeIndex;
};

} // namespace tools
