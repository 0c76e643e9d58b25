#include "ProgramLayout.h"

#include <algorithm>

namespace tools {

namespace {

ReferenceChain& ChainFor(std::vector<ReferenceChain>& chains, std::map<std::string, size_t>& index,
                         const std::string& name)
{
    auto [it, added] = index.emplace(name, chains.size());
    if (added)
        chains.push_back(ReferenceChain{name, {}, -1});
    return chains[it->second];
}

} // namespace

ProgramLayout::ProgramLayout(const Program& p) : program(p)
{
    for (size_t b = 0; b < program.blocks.size(); ++b)
        for (const CodeEntryDef& entry : program.blocks[b].entries) {
            if (!m_codeIndex.emplace(entry.name, static_cast<int>(codeList.size())).second)
                throw ToolError("code entry '" + entry.name + "' defined twice");
            codeList.push_back(Entry{&entry, b});
        }

    std::map<std::string, size_t> functionIndex;
    for (size_t b = 0; b < program.blocks.size(); ++b)
        for (const SymbolSite& site : program.blocks[b].functions)
            ChainFor(functions, functionIndex, site.name).sites.push_back(ReferenceSite{b, site.at});
    for (const std::string& name : program.functions)
        ChainFor(functions, functionIndex, name);

    // Every name gets one record; a name used as a local anywhere counts as a local.
    std::vector<ReferenceChain> all;
    std::map<std::string, size_t> variableIndex;
    std::map<std::string, bool> isLocal, isGlobal;
    for (size_t b = 0; b < program.blocks.size(); ++b)
        for (const VariableSite& site : program.blocks[b].variables) {
            ReferenceChain& chain = ChainFor(all, variableIndex, site.name);
            chain.sites.push_back(ReferenceSite{b, site.at});
            if (chain.scope == -1 && site.scope != kScopePopped)
                chain.scope = site.scope;
            isLocal[site.name] = isLocal[site.name] || site.local;
            isGlobal[site.name] = isGlobal[site.name] || site.scope == -5;
        }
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

    blockLocals.assign(program.blocks.size(), 0);
    for (size_t k = 0; k < localVariableCount; ++k)
        for (const ReferenceSite& site : variables[k].sites)
            blockLocals[site.block] = std::max(blockLocals[site.block], static_cast<int>(k) + 1);
}

int ProgramLayout::CodeIndex(const std::string& name) const
{
    auto it = m_codeIndex.find(name);
    if (it == m_codeIndex.end())
        throw ToolError("no code entry named '" + name + "'");
    return it->second;
}

} // namespace tools
