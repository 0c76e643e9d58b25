/*
 * Turns bytecode back into the text that the assembler reads. DisassembleBlock collects a block's
 * symbol sites and entry directives by byte offset and hands them to the Decoder, which first
 * finds where the instructions start, then which of them need labels, and then prints line by
 * line. An instruction whose bits the text form cannot express is printed as raw words, so that no
 * bits are lost. DisassembleProgram joins all the blocks and adds the directives for scripts, code
 * lists and functions.
 */
#include "Disassembler.h"

#include "Bytecode.h"
#include "TextLiterals.h"
#include "VariableOperand.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>

namespace tools {

namespace {

uint32_t ReadU32(const uint8_t* p)
{
    // The copy avoids an unaligned read through a cast pointer. The bytes are taken in the byte
    // order of the machine the tool runs on.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint64_t ReadU64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

std::string LabelName(uint32_t offset)
{
    char buffer[16];
    // The offset is padded to at least four hexadecimal digits, so 0x12 gives "L0012"; the buffer
    // also holds the eight digits of the largest offset.
    std::snprintf(buffer, sizeof buffer, "L%04x", offset);
    return buffer;
}

bool TwoTypeForm(Opcode op)
{
    // These opcodes show their second type even when it is 0, which is double. The range test
    // depends on the order of the opcode values from Conv to Set.
    return op == Opcode::Pop || op == Opcode::PopImmScope || (op >= Opcode::Conv && op <= Opcode::Set && op != Opcode::Neg && op != Opcode::Not);
}

class Decoder
{
public:
    Decoder(const uint8_t* code, size_t size, const DisasmNames& names) : m_code(code), m_size(size), m_names(names)
    {
        // The walk must step exactly as Run does, because labels are printed only at offsets that
        // Run reaches. An instruction at the end whose operand is cut off still counts as a start.
        for (uint32_t at = 0; at < size && at + 4 <= size;) {
            m_starts.insert(at);
            at += InstructionSize(ReadU32(code + at));
        }
    }

    // Offset of the target of the branch at `at`, when it is one the assembler accepts.
    std::optional<uint32_t> ValidTarget(uint32_t at, uint32_t word) const
    {
        // The distance is in words and counts from the branch itself: a branch at 0x10 with -2
        // goes to 0x08. The sum is done in 64 bits so that a target before the code comes out
        // negative instead of wrapping.
        int64_t target = int64_t(at) + int64_t(BranchWords(word)) * 4;
        // The end of the code is a valid target although no instruction starts there; Run prints a
        // label for it last.
        if (target == int64_t(m_size) || (target >= 0 && m_starts.count(static_cast<uint32_t>(target))))
            return static_cast<uint32_t>(target);
        return std::nullopt;
    }

    bool IsBranch(uint32_t word) const
    {
        const Opcode op = Opcode(word >> 24);
        // The exit form of popenv keeps a fixed pattern where the others have their offset, so it
        // has no target to label.
        if (op == Opcode::PopEnv && (word & 0xFF0000) == kPopEnvExitBits)
            return false;
        return op == Opcode::B || op == Opcode::Bt || op == Opcode::Bf || op == Opcode::PushEnv || op == Opcode::PopEnv;
    }

    // The text of the instruction at `at` (whose operand bytes are all present), or nothing when
    // only the raw words can show it.
    std::optional<std::string> Text(uint32_t at) const
    {
        const uint32_t word = ReadU32(m_code + at);
        const uint8_t* operand = m_code + at + 4;
        const Opcode op = Opcode(word >> 24);
        const unsigned t1 = (word >> 16) & 0xF, t2 = (word >> 20) & 0xF;
        const uint32_t low = word & 0xFFFF;
        const int16_t imm = static_cast<int16_t>(low);
        std::string_view mnemonic = OpcodeMnemonic(uint8_t(op));
        if (mnemonic.empty())
            return std::nullopt;

        std::string head(mnemonic);
        // IsBranch refuses the exit form of popenv, but that form must not get type suffixes
        // either, so the opcode is tested again here.
        bool branch = IsBranch(word) || (op == Opcode::PopEnv);
        // Branches have no suffix, because their offset field covers the bits that hold the first
        // type and part of the second.
        if (!branch) {
            head += "." + TypeSuffix(t1);
            // For the other opcodes a second type of 0 is left out, and a nonzero one is shown so
            // that its bits are kept.
            if (TwoTypeForm(op) || t2 != 0)
                head += "." + TypeSuffix(t2);
        }
        auto with = [&](const std::string& operands) { return operands.empty() ? head : head + " " + operands; };
        auto lookup = [](const std::map<uint32_t, std::string>& map, uint32_t key) {
            auto it = map.find(key);
            return it == map.end() ? std::string() : it->second;
        };
        auto scopeText = [](int scope) {
            std::string_view name = ScopeName(scope);
            return name.empty() ? std::to_string(scope) : std::string(name);
        };
        auto variable = [&]() -> std::optional<std::string> {
            // The name may be empty here when no symbol is known for this offset. An empty result
            // means the operand cannot be put into text, and the caller falls back to raw words.
            std::string text = FormatVariableOperand(word, ReadU32(operand), lookup(m_names.variables, at));
            if (text.empty())
                return std::nullopt;
            return with(text);
        };

        switch (op) {
        case Opcode::Push:
            if (t1 == kTypeVariable)
                return variable();
            if (t1 == kTypeImmediate)
                return with(std::to_string(imm));
            // The text form of a push with an operand has no place for the low half, so a nonzero
            // one has to be shown as raw words. The same reason stands behind the other tests of
            // low that return nothing.
            if (low != 0)
                return std::nullopt;
            if (t1 == kTypeString) {
                auto it = m_names.strings.find(at);
                // Without a known string the operand is printed as a number after "#", which keeps
                // it apart from a quoted text.
                return with(it != m_names.strings.end() ? Quote(it->second) : "#" + std::to_string(ReadU32(operand)));
            }
            return with(Constant(t1, operand));
        case Opcode::PushImmScope:
            return with(t1 == kTypeVariable ? scopeText(imm) : std::to_string(imm));
        case Opcode::PushShort:
            return with(std::to_string(imm));
        case Opcode::PushLocal:
        case Opcode::PushGlobal:
        case Opcode::PushBuiltin:
            return t1 == kTypeVariable ? variable() : std::nullopt;
        case Opcode::Pop:
            if (t1 == kTypeVariable || t1 == kTypeInt)
                return variable();
            if (t1 == kTypeImmediate)
                return with(std::to_string(low & 0xFF) + ", " + std::to_string(static_cast<int8_t>(low >> 8)));
            return std::nullopt;
        case Opcode::PopImmScope:
            return with(scopeText(imm));
        case Opcode::Dup:
            // Bit 15 selects the swap form, with one number in bits 0-10 and another in bits
            // 11-14: 0x9805 gives "swap 5, 3".
            if (low & 0x8000)
                return with("swap " + std::to_string(low & 0x7FF) + ", " + std::to_string((low >> 11) & 0xF));
            return with(std::to_string(low));
        case Opcode::Set: {
            // The comparison kind is in the high byte, so 0x0300 is kind 3, "==". A kind without a
            // name is kept as a number.
            if (low & 0xFF)
                return std::nullopt;
            std::string_view kind = ComparisonName(static_cast<int>(low >> 8));
            return with(kind.empty() ? "kind=" + std::to_string(low >> 8) : std::string(kind));
        }
        case Opcode::B:
        case Opcode::Bt:
        case Opcode::Bf:
        case Opcode::PushEnv:
        case Opcode::PopEnv: {
            if (op == Opcode::PopEnv && (word & 0xFF0000) == kPopEnvExitBits)
                return low == 0 ? std::optional<std::string>(head + " exit") : std::nullopt;
            std::string prefix;
            // Bit 23 lies just above the branch offset. It has a meaning only for pushenv, so any
            // other branch that sets it is shown as raw words.
            if (word & kPushEnvStructBit) {
                if (op != Opcode::PushEnv)
                    return std::nullopt;
                prefix = "struct ";
            }
            if (auto target = ValidTarget(at, word))
                return head + " " + prefix + LabelName(*target);
            // A target outside the code or inside an instruction cannot have a label, so the
            // signed word count is printed, such as "+5" or "-3".
            int32_t words = BranchWords(word);
            return head + " " + prefix + (words >= 0 ? "+" : "") + std::to_string(words);
        }
        case Opcode::Call: {
            if (t1 != kTypeInt)
                return std::nullopt;
            std::string name = lookup(m_names.functions, at);
            if (name.empty())
                name = "#" + std::to_string(static_cast<int32_t>(ReadU32(operand)));
            return with(name + ", " + std::to_string(low));
        }
        case Opcode::CallValue:
            return with(std::to_string(low));
        case Opcode::Ret:
        case Opcode::Exit:
        case Opcode::Popz:
            return low == 0 ? std::optional<std::string>(head) : std::nullopt;
        case Opcode::Break: {
            std::string_view name = BreakName(imm);
            std::string text = name.empty() ? std::to_string(imm) : std::string(name);
            // The operand is printed only for types that have one, since for the others the next
            // bytes belong to the following instruction.
            if (OperandSize(t1) > 0)
                text += ", " + Constant(t1, operand);
            return with(text);
        }
        default: { // conv and the arithmetic, logic and shift instructions
            // Bits 8-11 are printed as a mode, and bit 15 is accepted for shr alone. Low bits
            // 0x8200 on shr give "mode=2 unsigned"; any other bit leads to raw words.
            uint32_t allowed = 0x0F00 | (op == Opcode::Shr ? 0x8000 : 0);
            if (low & ~allowed)
                return std::nullopt;
            std::string text;
            if (low & 0x0F00)
                text = "mode=" + std::to_string((low >> 8) & 0xF);
            if (low & 0x8000)
                text += text.empty() ? "unsigned" : " unsigned";
            return with(text);
        }
        }
    }

    // The operand's bytes must all be present. A type without an operand gives an empty text, and
    // the instruction is then printed without operands.
    static std::string Constant(unsigned type, const uint8_t* operand)
    {
        switch (type) {
        case kTypeDouble:
            return FormatDouble(std::bit_cast<double>(ReadU64(operand)));
        case kTypeFloat:
            return FormatFloat(std::bit_cast<float>(ReadU32(operand)));
        case kTypeLong:
            return std::to_string(static_cast<int64_t>(ReadU64(operand)));
        case kTypeDebugString:
            return std::to_string(ReadU32(operand));
        default:
            return OperandSize(type) ? std::to_string(static_cast<int32_t>(ReadU32(operand))) : std::string();
        }
    }

    std::string Run() const
    {
        // Labels are gathered in a pass of their own, because a backward branch comes after the
        // line where its label must stand.
        std::set<uint32_t> labels;
        for (uint32_t at : m_starts) {
            uint32_t word = ReadU32(m_code + at);
            if (IsBranch(word))
                if (auto target = ValidTarget(at, word))
                    labels.insert(*target);
        }
        std::string out;
        auto directivesAt = [&](uint32_t at) {
            // Several directives can share an offset. They are printed before the label of that
            // offset.
            auto range = m_names.directives.equal_range(at);
            for (auto it = range.first; it != range.second; ++it)
                out += it->second + "\n";
            if (labels.count(at))
                out += LabelName(at) + ":\n";
        };
        uint32_t at = 0;
        while (at + 4 <= m_size) {
            directivesAt(at);
            uint32_t word = ReadU32(m_code + at);
            uint32_t length = InstructionSize(word);
            std::optional<std::string> text;
            // Text reads the operand without checking the size, so it is called only when the
            // whole instruction fits.
            if (at + length <= m_size)
                text = Text(at);
            if (!text) {
                text = ".word " + Hex32(word);
                // The operand words follow the instruction word on the same line, as far as whole
                // words are left, because the walk then skips the full length.
                for (uint32_t k = 4; k < length && at + k + 4 <= m_size; k += 4)
                    *text += ", " + Hex32(ReadU32(m_code + at + k));
            }
            out += "    " + *text;
            if (m_names.offsets) {
                char buffer[24];
                std::snprintf(buffer, sizeof buffer, " ; %04x", at);
                out += buffer;
            }
            out += "\n";
            at += length;
        }
        if (at < m_size) { // a tail shorter than a word
            out += "    ; " + std::to_string(m_size - at) + " trailing byte(s)\n";
        }
        // Directives and labels at the very end have no instruction to stand before, so the loop
        // above does not reach them.
        directivesAt(static_cast<uint32_t>(m_size));
        return out;
    }

private:
    const uint8_t* m_code;
    size_t m_size;
    // Only a reference is held, so the names must outlive the Decoder; Disassemble uses it within
    // a single expression.
    const DisasmNames& m_names;
    std::set<uint32_t> m_starts;
};

std::string EntryLine(const char* directive, const CodeEntryDef& entry)
{
    std::string line = std::string(directive) + " " + entry.name;
    // Negative means that no count was given. A count of 0 is still printed, unlike the zero
    // arguments and flags below.
    if (entry.locals >= 0)
        line += " locals=" + std::to_string(entry.locals);
    if (entry.arguments)
        line += " args=" + std::to_string(entry.arguments);
    if (entry.argumentFlags)
        line += " argflags=" + std::to_string(entry.argumentFlags);
    return line;
}

} // namespace

std::string Disassemble(const uint8_t* code, size_t size, const DisasmNames& names)
{
    return Decoder(code, size, names).Run();
}

std::string DisassembleBlock(const CodeBlock& block, bool offsets)
{
    DisasmNames names;
    names.offsets = offsets;
    // The keys are offsets of instruction words, not of operands, which is how Text looks the
    // names up.
    for (const SymbolSite& site : block.functions)
        names.functions[site.at] = site.name;
    for (const VariableSite& site : block.variables)
        names.variables[site.at] = site.name;
    for (const SymbolSite& site : block.strings)
        names.strings[site.at] = site.name;
    // The first entry opens the block with .code, and the others become .entry lines in front of
    // the instruction where they start.
    for (size_t i = 0; i < block.entries.size(); ++i)
        names.directives.emplace(block.entries[i].start, EntryLine(i == 0 ? ".code" : ".entry", block.entries[i]));
    return Disassemble(block.bytes.data(), block.bytes.size(), names);
}

std::string DisassembleProgram(const Program& program)
{
    std::string out;
    for (const CodeBlock& block : program.blocks)
        out += DisassembleBlock(block);
    // An empty script still gets its line, so that the scripts after it keep their positions in
    // the list.
    for (const ScriptDef& script : program.scripts)
        out += script.empty ? ".emptyscript\n"
                            : ".script " + script.name + " " + script.code + (script.constructor ? " constructor\n" : "\n");
    for (const std::string& name : program.globalInit)
        out += ".globalinit " + name + "\n";
    for (const std::string& name : program.gameEnd)
        out += ".gameend " + name + "\n";
    for (const std::string& name : program.functions)
        out += ".function " + name + "\n";
    return out;
}

} // namespace tools
