/*
 * Walks an assembled program once, in the constructor, and works out the code indices, the
 * function chains and the variable records that the chunk writers look up later. Code entries are
 * numbered first, because the compiler layout assigns locals to entries by that number. Functions
 * follow, then one of two variable layouts fills the same public fields in its own order. Sites
 * are visited block by block, so a chain lists them in block order.
 */
#include "ProgramLayout.h"

#include <algorithm>
#include <set>

namespace tools {

namespace {

// Finds the chain of a name or appends an empty one. The index holds positions, not pointers, so
// it survives growth of the vector; the returned reference doesn't, and must not be kept across
// another call on the same vector.
ReferenceChain& ChainFor(std::vector<ReferenceChain>& chains, std::map<std::string, size_t>& index,
                         const std::string& name)
{
    auto [it, added] = index.emplace(name, chains.size());
    if (added)
        chains.push_back(ReferenceChain{name, {}, -1});
    return chains[it->second];
}

} // namespace

ProgramLayout::ProgramLayout(const Program& p, VariableLayout layoutKind) : program(p), kind(layoutKind)
{
    for (size_t b = 0; b < program.blocks.size(); ++b)
        for (const CodeEntryDef& entry : program.blocks[b].entries) {
            // The size before the push is the new entry's index, so entries count up through the
            // blocks in order. Names must be unique across the whole program, since CodeIndex
            // looks them up without a block.
            if (!m_codeIndex.emplace(entry.name, static_cast<int>(codeList.size())).second)
                throw ToolError("code entry '" + entry.name + "' defined twice");
            // Points into the program, which the layout holds by reference, so the program must
            // outlive the layout and its blocks must not change meanwhile.
            codeList.push_back(Entry{&entry, b});
        }

    std::map<std::string, size_t> functionIndex;
    for (size_t b = 0; b < program.blocks.size(); ++b)
        for (const SymbolSite& site : program.blocks[b].functions)
            ChainFor(functions, functionIndex, site.name).sites.push_back(ReferenceSite{b, site.at});
    // Adds a chain without sites for a name that no call uses; a name already called keeps its
    // chain and place.
    for (const std::string& name : program.functions)
        ChainFor(functions, functionIndex, name);

    if (kind == VariableLayout::Compiler)
        LayOutCompiler();
    else
        LayOutLocalsFirst();
}

// Every name gets one record; a name used as a local anywhere counts as a local.
void ProgramLayout::LayOutLocalsFirst()
{
    std::vector<ReferenceChain> all;
    std::map<std::string, size_t> variableIndex;
    std::map<std::string, bool> isLocal, isGlobal;
    for (size_t b = 0; b < program.blocks.size(); ++b)
        for (const VariableSite& site : program.blocks[b].variables) {
            ReferenceChain& chain = ChainFor(all, variableIndex, site.name);
            chain.sites.push_back(ReferenceSite{b, site.at});
            // A popped scope tells nothing about the variable, so such a site leaves the scope for
            // a later one to settle.
            if (chain.scope == -1 && site.scope != kScopePopped)
                chain.scope = site.scope;
            isLocal[site.name] = isLocal[site.name] || site.local;
            isGlobal[site.name] = isGlobal[site.name] || site.scope == -5;
        }
    // Whether a name is local is known only after all sites are seen, hence the separate passes.
    // Each pass keeps the order of first use within its group.
    for (auto& chain : all)
        if (isLocal[chain.name]) {
            chain.scope = -7;
            variables.push_back(chain);
        }
    localVariableCount = variables.size();
    for (auto& chain : all)
        if (!isLocal[chain.name])
            variables.push_back(chain);
    for (auto& chain : all)
        globalVariableCount += isGlobal[chain.name] ? 1 : 0;
    instanceVariableCount = variables.size();

    // A block needs its highest local record index plus one, not its number of distinct locals:
    // using records 0 and 3 gives 4.
    blockLocals.assign(program.blocks.size(), 0);
    for (size_t k = 0; k < localVariableCount; ++k)
        for (const ReferenceSite& site : variables[k].sites)
            blockLocals[site.block] = std::max(blockLocals[site.block], static_cast<int>(k) + 1);
}

// Instance and global variables get one record per name; locals one record per name and code
// entry, behind an "arguments" record of the entry's own, so a local's record (and so its id)
// lies far above its entry's local count.
void ProgramLayout::LayOutCompiler()
{
    std::map<std::string, size_t> variableIndex;
    std::set<std::string> global;
    // The code index of the entry each site belongs to: the last entry of its block that starts
    // at or before it.
    std::vector<size_t> firstEntry(program.blocks.size());
    // Going backwards, the last write for a block is its lowest code index. A block's entries are
    // adjacent in codeList, so entryOf can scan on from there.
    for (size_t i = codeList.size(); i-- > 0;)
        firstEntry[codeList[i].block] = i;
    // Takes the greatest start not beyond the site, so entries needn't be sorted: with starts 0,
    // 40 and 16, a site at 20 belongs to the entry at 16. On equal starts the earlier entry stays.
    const auto entryOf = [&](size_t b, uint32_t at) {
        size_t found = firstEntry[b];
        for (size_t i = found; i < codeList.size() && codeList[i].block == b; ++i)
            if (codeList[i].def->start <= at && codeList[i].def->start > codeList[found].def->start)
                found = i;
        return found;
    };

    std::vector<std::vector<ReferenceChain>> locals(codeList.size());
    std::vector<std::map<std::string, size_t>> localIndex(codeList.size());
    for (size_t b = 0; b < program.blocks.size(); ++b)
        for (const VariableSite& site : program.blocks[b].variables) {
            if (site.local) {
                const size_t entry = entryOf(b, site.at);
                // Must come before the first local is added, so that "arguments" takes slot 0. A
                // site that itself names "arguments" joins this chain.
                if (localIndex[entry].empty())
                    ChainFor(locals[entry], localIndex[entry], "arguments");
                ChainFor(locals[entry], localIndex[entry], site.name).sites.push_back(ReferenceSite{b, site.at});
                continue;
            }
            ReferenceChain& chain = ChainFor(variables, variableIndex, site.name);
            chain.sites.push_back(ReferenceSite{b, site.at});
            if (chain.scope == -1 && site.scope != kScopePopped)
                chain.scope = site.scope;
            if (site.scope == -5)
                global.insert(site.name);
        }
    // Both counts are taken before the loop below appends the local records, so they leave locals
    // out.
    globalVariableCount = global.size();
    instanceVariableCount = variables.size();

    entryLocals.resize(codeList.size());
    for (size_t i = 0; i < codeList.size(); ++i) {
        // An entry that uses no locals still gets its "arguments" record, so its count is at least
        // 1.
        if (locals[i].empty())
            locals[i].push_back(ReferenceChain{"arguments", {}, -1});
        // Slot k gets id k + 2: an entry with locals a and b has "arguments" 2, a 3 and b 4, and a
        // count of 3. The name is copied to entryLocals before the chain is moved away.
        for (size_t k = 0; k < locals[i].size(); ++k) {
            ReferenceChain& chain = locals[i][k];
            chain.scope = -7;
            chain.id = static_cast<int>(k) + 2;
            entryLocals[i].push_back(chain.name);
            variables.push_back(std::move(chain));
        }
        localVariableCount = std::max(localVariableCount, entryLocals[i].size());
    }
}

// A count given in the entry wins, 0 included. Otherwise the compiler layout counts the entry's
// own names with "arguments", while in the other layout all entries of a block share the block's
// figure.
int ProgramLayout::EntryLocalsCount(size_t i) const
{
    const ProgramLayout::Entry& entry = codeList[i];
    if (entry.def->locals >= 0)
        return entry.def->locals;
    if (kind == VariableLayout::Compiler)
        return static_cast<int>(entryLocals[i].size());
    return blockLocals[entry.block];
}

int ProgramLayout::CodeIndex(const std::string& name) const
{
    auto it = m_codeIndex.find(name);
    if (it == m_codeIndex.end())
        throw ToolError("no code entry named '" + name + "'");
    return it->second;
}

} // namespace tools
