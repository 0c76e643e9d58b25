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
};

class ProgramLayout
{
public:
    explicit ProgramLayout(const Program& program);

    const Program& program;

    struct Entry
    {
        const CodeEntryDef* def;
        size_t block;
    };
    std::vector<Entry> codeList; // in code-index order

    std::vector<ReferenceChain> functions;
    // Locals first, so that the loader gives them the lowest user-variable ids: the locals object
    // of a code entry has one slot per id from 100000 up to its locals count.
    std::vector<ReferenceChain> variables;
    size_t localVariableCount = 0;
    size_t globalVariableCount = 0;
    std::vector<int> blockLocals; // locals count a block needs, from its local references

    // Code index of a named entry; raises ToolError for an unknown name.
    int CodeIndex(const std::string& name) const;

private:
    std::map<std::string, int> m_codeIndex;
};

} // namespace tools
