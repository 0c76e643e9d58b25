/*
 * Translates assembly text into a Program of code blocks, scripts and name lists. Each line is cut
 * into tokens, leading labels are noted, and the rest goes to a directive or to the instruction
 * encoder, which queues bytes and moves the block offset on. A block ends at the next .code or at
 * the end of the text; only then are its bytes joined, the instruction starts checked and the
 * branch distances filled in, because a branch may name a later label. Errors stop the run by
 * throwing. A separate function joins two assembled programs and refuses clashing code entry
 * names.
 */
#include "Assembler.h"

#include "Bytecode.h"
#include "TextLiterals.h"
#include "VariableOperand.h"

#include <bit>
#include <cstring>
#include <map>
#include <set>

namespace tools {

namespace {

// Commas only separate, like blanks, so `a,,b` gives two tokens and no token is ever empty. A
// semicolon outside quotes ends the line. Quoted tokens keep their quotes and escapes, which lets
// later steps tell a text from a bare word.
std::vector<std::string> Tokenize(std::string_view line, bool& badQuote)
{
    std::vector<std::string> tokens;
    badQuote = false;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ';')
            break;
        if (c == ' ' || c == '\t' || c == ',' || c == '\r') {
            ++i;
            continue;
        }
        size_t start = i;
        if (c == '"') {
            ++i;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // text. If the backslash is the last character, i ends up one past the size, hence the
            // >= below.
            while (i < line.size() && line[i] != '"')
                i += (line[i] == '\\') ? 2 : 1;
            if (i >= line.size()) {
                badQuote = true;
                return tokens;
            }
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ',' && line[i] != ';' &&
                   line[i] != '\r')
                ++i;
        }
        tokens.emplace_back(line.substr(start, i - start));
    }
    return tokens;
}

// Lowest byte first: 0x01020304 is stored as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutU64(std::vector<uint8_t>& out, uint64_t v)
{
    PutU32(out, static_cast<uint32_t>(v));
    PutU32(out, static_cast<uint32_t>(v >> 32));
}

// Copies in the host's byte order, so it gives back what PutU32 stored on a little-endian host.
// The caller must make sure that four bytes exist at `at`.
uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// From the top: opcode in bits 24 to 31, second type in 20 to 23, first type in 16 to 19, and a
// 16-bit value below. Opcode 7 with t1 = 5, t2 = 2 and value 0 gives 0x07250000. The masks keep a
// negative value from spilling into the types.
uint32_t MakeWord(Opcode op, unsigned t1, unsigned t2, uint32_t low16)
{
    return uint32_t(op) << 24 | (t2 & 0xF) << 20 | (t1 & 0xF) << 16 | (low16 & 0xFFFF);
}

// One assembled line, kept until the block ends so that branches can name later labels.
struct Pending
{
    // Kept for error messages: when the block is checked, m_line has long moved on.
    int line = 0;
    // Byte position within the block, not within the whole program.
    uint32_t offset = 0;
    std::vector<uint8_t> bytes;
    bool branch = false;
    std::string label;    // target label, or empty for a relative count of words
    int32_t words = 0;    // relative target when no label
    bool valueWord = false; // raw `.word` data: does not itself start an instruction
};

// Holds the state of one run. The offset, the pending lines and the labels belong to the open
// block and are cleared when it ends, while the code entry names and their lines span the whole
// text. Run moves the program out at the end, so an object serves one text.
class Assembler
{
public:
    explicit Assembler(std::string_view source) : m_source(source) {}

    Program Run(std::string_view text)
    {
        size_t pos = 0;
        // With <= the text after the last newline is still handled as a line, even when it is
        // empty. `end + 1` then goes past the size and ends the loop.
        while (pos <= text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string_view::npos)
                end = text.size();
            ++m_line;
            Line(text.substr(pos, end - pos));
            pos = end + 1;
        }
        // No directive closes a block, so the last one has to be finished here or its bytes would
        // never reach the program.
        FinishBlock();
        return std::move(m_program);
    }

private:
    [[noreturn]] void Fail(const std::string& message) const
    {
        throw ToolError(std::string(m_source) + ":" + std::to_string(m_line) + ": " + message);
    }

    void Line(std::string_view line)
    {
        bool badQuote = false;
        std::vector<std::string> tokens = Tokenize(line, badQuote);
        if (badQuote)
            Fail("unterminated string");
        // Several labels may stand before one instruction, and a line may hold labels alone. The
        // size test keeps a lone colon from becoming a label with an empty name.
        while (!tokens.empty() && tokens[0].size() > 1 && tokens[0].back() == ':' && tokens[0][0] != '"') {
            Label(tokens[0].substr(0, tokens[0].size() - 1));
            tokens.erase(tokens.begin());
        }
        if (tokens.empty())
            return;
        std::string head = tokens[0];
        tokens.erase(tokens.begin());
        if (head[0] == '.')
            Directive(head, tokens);
        else
            Instruction(head, tokens);
    }

    // A label stands for the current offset, so one after the last instruction marks the end of
    // the block. Labels are cleared with their block, and the next block may use the same names
    // again.
    void Label(const std::string& name)
    {
        if (!m_inBlock)
            Fail("label '" + name + "' outside a .code block");
        if (!m_labels.emplace(name, m_offset).second)
            Fail("label '" + name + "' defined twice");
    }

    // ---- directives ----

    void EntryOptions(CodeEntryDef& entry, const std::vector<std::string>& tokens, size_t from)
    {
        // Starts at `from` to pass over the entry's name. An option that is not given leaves its
        // field as it was, and a repeated one overwrites the earlier value.
        for (size_t i = from; i < tokens.size(); ++i) {
            const std::string& t = tokens[i];
            size_t eq = t.find('=');
            if (eq == std::string::npos)
                Fail("expected key=value, got '" + t + "'");
            std::string key = t.substr(0, eq), value = t.substr(eq + 1);
            if (key == "locals")
                entry.locals = static_cast<int>(Integer(value, 0, 0xFFFF));
            else if (key == "args")
                entry.arguments = static_cast<uint16_t>(Integer(value, 0, 0x1FFF));
            else if (key == "argflags")
                entry.argumentFlags = static_cast<uint8_t>(Integer(value, 0, 7));
            else
                Fail("unknown code entry option '" + key + "'");
        }
    }

    void Directive(const std::string& name, const std::vector<std::string>& tokens)
    {
        auto need = [&](size_t min, size_t max) {
            if (tokens.size() < min || tokens.size() > max)
                Fail(name + ": wrong number of operands");
        };
        if (name == ".code" || name == ".entry") {
            if (tokens.empty())
                Fail(name + " needs a name");
            if (name == ".code") {
                // The old block must be finished before the new one is added, because FinishBlock
                // works on the last block of the program. It also sets m_offset back to 0, where
                // the new block's first entry starts.
                FinishBlock();
                m_program.blocks.emplace_back();
                m_inBlock = true;
            } else if (!m_inBlock) {
                Fail(".entry outside a .code block");
            }
            // Names must be unique over the whole text, not just within the block. Both .code and
            // .entry come through here: .entry adds a further entry at the current offset of the
            // open block.
            if (!m_codeNames.insert(tokens[0]).second)
                Fail("code entry '" + tokens[0] + "' defined twice");
            CodeEntryDef entry;
            entry.name = tokens[0];
            entry.start = m_offset;
            EntryOptions(entry, tokens, 1);
            m_program.blocks.back().entries.push_back(entry);
            // Grows in step with the entries, so the lines of the open block's entries are always
            // the last ones in the list. FinishBlock relies on this to find them.
            m_entryLines.push_back(m_line);
        } else if (name == ".script") {
            need(2, 3);
            ScriptDef script{tokens[0], tokens[1], false, false};
            if (tokens.size() == 3) {
                if (tokens[2] != "constructor")
                    Fail("expected 'constructor', got '" + tokens[2] + "'");
                script.constructor = true;
            }
            m_program.scripts.push_back(script);
        } else if (name == ".emptyscript") {
            need(0, 0);
            m_program.scripts.push_back(ScriptDef{"", "", false, true});
        } else if (name == ".globalinit") {
            need(1, 1);
            m_program.globalInit.push_back(tokens[0]);
        } else if (name == ".gameend") {
            need(1, 1);
            m_program.gameEnd.push_back(tokens[0]);
        } else if (name == ".function") {
            need(1, 1);
            m_program.functions.push_back(tokens[0]);
        } else if (name == ".source") {
            need(1, 1);
            if (!m_inBlock)
                Fail(".source outside a .code block");
            std::optional<std::string> text = ParseQuoted(tokens[0]);
            if (!text)
                Fail(".source needs a quoted text");
            if (m_program.blocks.back().source)
                Fail("the block already has a source text");
            m_program.blocks.back().source = std::move(*text);
        } else if (name == ".line") {
            need(1, 1);
            // The source text has to be known already, since the line number is turned into a
            // position in it right away. The record then ties that position to the offset of
            // whatever is assembled next.
            if (!m_inBlock || !m_program.blocks.back().source)
                Fail(".line before the block's .source");
            const std::string& source = *m_program.blocks.back().source;
            const uint32_t position = LineStart(source, static_cast<uint32_t>(Integer(tokens[0], 1, INT32_MAX)));
            m_program.blocks.back().lines.push_back(LineRecord{m_offset, position});
        } else if (name == ".word") {
            if (!m_inBlock)
                Fail(".word outside a .code block");
            need(1, SIZE_MAX);
            for (const std::string& t : tokens) {
                // Each value gets its own record, and Add moves the offset before the next Begin
                // reads it.
                Pending p = Begin();
                p.valueWord = true;
                // The range covers both the signed and the unsigned reading of 32 bits, so -1 and
                // 4294967295 both give four FF bytes.
                PutU32(p.bytes, static_cast<uint32_t>(Integer(t, INT32_MIN, UINT32_MAX)));
                Add(std::move(p));
            }
        } else {
            Fail("unknown directive '" + name + "'");
        }
    }

    // Where line `line` (from 1) of the source starts, in code points, as the interpreter counts.
    uint32_t LineStart(const std::string& source, uint32_t line) const
    {
        uint32_t position = 0, current = 1;
        for (size_t i = 0; current < line; ++i) {
            if (i == source.size())
                Fail("the source has no line " + std::to_string(line));
            const unsigned char c = static_cast<unsigned char>(source[i]);
            if ((c & 0xC0) != 0x80)
                ++position;
            if (c == '\n')
                ++current;
        }
        return position;
    }

    // ---- instructions ----

    int64_t Integer(const std::string& text, int64_t min, int64_t max) const
    {
        // Callers cast the result to narrower types without a check of their own, so the limits
        // they pass must suit the target field.
        auto v = ParseInteger(text, min, max);
        if (!v)
            Fail("expected an integer from " + std::to_string(min) + " to " + std::to_string(max) + ", got '" +
                 text + "'");
        return *v;
    }

    // A 16-bit immediate given as a scope name or a number.
    uint32_t ScopeImmediate(const std::string& text) const
    {
        // Names are tried before numbers. A negative number keeps its low 16 bits, so -1 becomes
        // 0xFFFF.
        if (auto scope = ParseScopeName(text))
            return static_cast<uint16_t>(*scope);
        return static_cast<uint16_t>(Integer(text, INT16_MIN, INT16_MAX));
    }

    // Notes the offset before the line's own bytes count. No other record may be added between
    // this and the matching Add, or the noted offset would be wrong.
    Pending Begin() const
    {
        Pending p;
        p.line = m_line;
        p.offset = m_offset;
        return p;
    }

    // The only place where the offset moves forward. All bytes of the line must be in the record
    // by now, or the labels and records after it would be placed too early.
    void Add(Pending&& p)
    {
        m_offset += static_cast<uint32_t>(p.bytes.size());
        m_pending.push_back(std::move(p));
    }

    void Instruction(const std::string& head, const std::vector<std::string>& ops)
    {
        if (!m_inBlock)
            Fail("instruction outside a .code block");
        std::vector<std::string> parts;
        for (size_t start = 0;;) {
            size_t dot = head.find('.', start);
            // When no dot is left, `dot - start` is still larger than what remains, so substr
            // takes the rest. `push.i.v` gives push, i and v.
            parts.push_back(head.substr(start, dot - start));
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        auto op = ParseMnemonic(parts[0]);
        if (!op)
            Fail("unknown instruction '" + parts[0] + "'");
        std::vector<unsigned> types;
        for (size_t i = 1; i < parts.size(); ++i) {
            auto t = ParseTypeSuffix(parts[i]);
            if (!t)
                Fail("unknown type '." + parts[i] + "'");
            types.push_back(*t);
        }
        // Encode and its helpers read the types, the mnemonic and the operands from these members.
        // m_ops points at the caller's vector and is valid only until this call returns.
        m_types = types;
        m_mnemonic = parts[0];
        m_ops = &ops;
        Pending p = Begin();
        Encode(*op, p);
        Add(std::move(p));
    }

    // Checks the number of type suffixes only; which types fit is up to each case in Encode.
    void Types(size_t min, size_t max) const
    {
        if (m_types.size() < min || m_types.size() > max) {
            if (max == 0)
                Fail(m_mnemonic + " takes no type");
            Fail(m_mnemonic + " takes " + (min == max ? std::to_string(min) : std::to_string(min) + " or " + std::to_string(max)) +
                 " type(s)");
        }
    }
    // A missing type reads as 0 and is encoded as 0, so a case that needs the type to be written
    // out must call Types first.
    unsigned T1() const { return m_types.empty() ? 0 : m_types[0]; }
    unsigned T2() const { return m_types.size() < 2 ? 0 : m_types[1]; }

    void Operands(size_t min, size_t max) const
    {
        if (m_ops->size() < min || m_ops->size() > max)
            Fail(m_mnemonic + ": wrong number of operands");
    }
    // Does not check the index, so a case calls Operands first, or tests for an empty list itself
    // as dup and pushenv do.
    const std::string& Op(size_t i) const { return (*m_ops)[i]; }

    // Writes the word and the variable-reference operand; records the name for the chain.
    void EncodeVariable(Pending& p, Opcode op, const std::string& text)
    {
        std::string error;
        auto var = ParseVariableOperand(text, error);
        if (!var)
            Fail(error);
        PutU32(p.bytes, MakeWord(op, T1(), T2(), var->immediate));
        PutU32(p.bytes, var->operand);
        // Without a name there is nothing to chain, and the operand word stays as it was parsed.
        if (!var->name.empty()) {
            VariableSite site;
            // The site holds the offset of the instruction word; the operand word lies 4 bytes
            // further on.
            site.at = p.offset;
            site.name = var->name;
            // The parsed scope counts only when the immediate holds it; otherwise kScopePopped is
            // recorded in its place. The same condition guards the test for a local on the next
            // line, which a PushLocal opcode passes regardless of scope.
            site.scope = var->scopeImmediate ? var->scope : kScopePopped;
            site.local = op == Opcode::PushLocal || (var->scopeImmediate && var->scope == -7);
            m_program.blocks.back().variables.push_back(site);
        }
    }

    // The constant operand of push and break, by the first type.
    void EncodeConstant(Pending& p, unsigned type, const std::string& text)
    {
        // Doubles and longs put 8 bytes, everything else 4. These sizes must agree with
        // InstructionSize, by which FinishBlock walks the block. Floats are parsed as doubles and
        // then narrowed: 1.5 is stored as 0x3FC00000.
        switch (type) {
        case kTypeDouble: {
            auto v = ParseDouble(text);
            if (!v)
                Fail("expected a number, got '" + text + "'");
            PutU64(p.bytes, std::bit_cast<uint64_t>(*v));
            return;
        }
        case kTypeFloat: {
            auto v = ParseDouble(text);
            if (!v)
                Fail("expected a number, got '" + text + "'");
            PutU32(p.bytes, std::bit_cast<uint32_t>(static_cast<float>(*v)));
            return;
        }
        case kTypeLong:
            PutU64(p.bytes, static_cast<uint64_t>(Integer(text, INT64_MIN, INT64_MAX)));
            return;
        case kTypeBool:
            if (text == "true" || text == "false") {
                PutU32(p.bytes, text == "true" ? 1 : 0);
                return;
            }
            // A bool that is not spelled out as a word may still be given as a number.
            [[fallthrough]];
        default:
            PutU32(p.bytes, static_cast<uint32_t>(Integer(text, INT32_MIN, UINT32_MAX)));
        }
    }

    // Puts the word with its distance bits still zero; FinishBlock ORs the distance into the low
    // 23 bits. `extra` must therefore stay clear of those bits.
    void EncodeBranch(Pending& p, Opcode op, uint32_t extra, const std::string& target)
    {
        p.branch = true;
        PutU32(p.bytes, uint32_t(op) << 24 | extra);
        // A leading sign makes the target a count of words from the start of this instruction:
        // `-2` means 8 bytes before it. The limits are those of a signed 23-bit number. Without a
        // sign the text is a label, even if it is all digits.
        if (!target.empty() && (target[0] == '+' || target[0] == '-'))
            p.words = static_cast<int32_t>(Integer(target, -0x400000, 0x3FFFFF));
        else
            p.label = target;
    }

    // Fills p with the instruction word and any operand, after checking the counts of types and
    // operands. Names that cannot be turned into numbers here are recorded in the open block along
    // with the offset of their instruction.
    void Encode(Opcode op, Pending& p)
    {
        switch (op) {
        case Opcode::Push:
            Types(1, 2);
            // The first type decides where the value goes: a variable reference, the low 16 bits
            // of the word itself, a string index, or a constant after the word.
            if (T1() == kTypeVariable) {
                Operands(1, 1);
                EncodeVariable(p, op, Op(0));
            } else if (T1() == kTypeImmediate) {
                Operands(1, 1);
                PutU32(p.bytes, MakeWord(op, T1(), T2(), static_cast<uint32_t>(Integer(Op(0), INT16_MIN, INT16_MAX))));
            } else if (T1() == kTypeString) {
                Operands(1, 1);
                PutU32(p.bytes, MakeWord(op, T1(), T2(), 0));
                // `#5` writes index 5 as it stands. A quoted text leaves the operand 0 and is
                // recorded in the block's strings instead.
                if (Op(0)[0] == '#') {
                    PutU32(p.bytes, static_cast<uint32_t>(Integer(Op(0).substr(1), 0, UINT32_MAX)));
                } else {
                    auto text = ParseQuoted(Op(0));
                    if (!text)
                        Fail("expected a quoted text or #index, got '" + Op(0) + "'");
                    m_program.blocks.back().strings.push_back(SymbolSite{p.offset, *text});
                    PutU32(p.bytes, 0);
                }
            } else {
                // Some types carry no operand. For them a given value is an error, and the
                // instruction is the word alone.
                bool hasOperand = OperandSize(T1()) > 0;
                Operands(hasOperand ? 1 : 0, hasOperand ? 1 : 0);
                PutU32(p.bytes, MakeWord(op, T1(), T2(), 0));
                if (hasOperand)
                    EncodeConstant(p, T1(), Op(0));
            }
            return;
        case Opcode::PushImmScope:
        case Opcode::PushShort:
        case Opcode::PopImmScope:
            // The pop form needs both types, while the two push forms can do with one. The value
            // sits in the word itself, so no operand follows.
            Types(op == Opcode::PopImmScope ? 2 : 1, 2);
            Operands(1, 1);
            PutU32(p.bytes, MakeWord(op, T1(), T2(), ScopeImmediate(Op(0))));
            return;
        case Opcode::PushLocal:
        case Opcode::PushGlobal:
        case Opcode::PushBuiltin:
            Types(1, 2);
            if (T1() != kTypeVariable)
                Fail(m_mnemonic + " takes .v as its first type");
            Operands(1, 1);
            EncodeVariable(p, op, Op(0));
            return;
        case Opcode::Pop:
            Types(2, 2);
            if (T1() == kTypeVariable || T1() == kTypeInt) {
                Operands(1, 1);
                EncodeVariable(p, op, Op(0));
            } else if (T1() == kTypeImmediate) {
                Operands(2, 2);
                uint32_t count = static_cast<uint32_t>(Integer(Op(0), 0, 255));
                // The count fills the low byte and the move, as a signed byte, the one above it:
                // count 4 and move -1 give 0xFF04.
                uint32_t move = static_cast<uint8_t>(Integer(Op(1), -128, 127));
                PutU32(p.bytes, MakeWord(op, T1(), T2(), count | move << 8));
            } else {
                Fail("pop takes .v, .i or .e as its first type");
            }
            return;
        case Opcode::Dup:
            Types(1, 2);
            if (!m_ops->empty() && Op(0) == "swap") {
                Operands(3, 3);
                // Bit 15 marks the swap form, with b in bits 11 to 14 and a in bits 0 to 10: `swap
                // 2 1` gives 0x8802. The plain form below stops at 0x7FFF, so it can never set the
                // mark.
                uint32_t a = static_cast<uint32_t>(Integer(Op(1), 0, 0x7FF));
                uint32_t b = static_cast<uint32_t>(Integer(Op(2), 0, 0xF));
                PutU32(p.bytes, MakeWord(op, T1(), T2(), 0x8000 | b << 11 | a));
            } else {
                Operands(1, 1);
                PutU32(p.bytes, MakeWord(op, T1(), T2(), static_cast<uint32_t>(Integer(Op(0), 0, 0x7FFF))));
            }
            return;
        case Opcode::Set: {
            Types(2, 2);
            Operands(1, 1);
            // The kind goes into bits 8 to 15 and the low byte stays 0, so `kind=3` gives 0x0300.
            // The numeric form can express kinds that have no name.
            int kind = 0;
            if (auto named = ParseComparisonName(Op(0)))
                kind = *named;
            else if (Op(0).rfind("kind=", 0) == 0)
                kind = static_cast<int>(Integer(Op(0).substr(5), 0, 255));
            else
                Fail("expected a comparison such as < or ===, got '" + Op(0) + "'");
            PutU32(p.bytes, MakeWord(op, T1(), T2(), uint32_t(kind) << 8));
            return;
        }
        case Opcode::B:
        case Opcode::Bt:
        case Opcode::Bf:
            Types(0, 0);
            Operands(1, 1);
            EncodeBranch(p, op, 0, Op(0));
            return;
        case Opcode::PushEnv:
            Types(0, 0);
            // The word `struct` adds one bit and moves the target to the second operand. On its
            // own it is refused, not taken for a label.
            if (!m_ops->empty() && Op(0) == "struct") {
                Operands(2, 2);
                EncodeBranch(p, op, kPushEnvStructBit, Op(1));
            } else {
                Operands(1, 1);
                EncodeBranch(p, op, 0, Op(0));
            }
            return;
        case Opcode::PopEnv:
            Types(0, 0);
            Operands(1, 1);
            // This form has no target. p.branch stays false, so FinishBlock leaves the word as it
            // is.
            if (Op(0) == "exit")
                PutU32(p.bytes, uint32_t(op) << 24 | kPopEnvExitBits);
            else
                EncodeBranch(p, op, 0, Op(0));
            return;
        case Opcode::Call:
            Types(1, 2);
            if (T1() != kTypeInt)
                Fail("call takes .i as its first type (callv calls a value)");
            Operands(2, 2);
            PutU32(p.bytes, MakeWord(op, T1(), T2(), static_cast<uint32_t>(Integer(Op(1), 0, 0xFFFF))));
            // `#` gives the function index directly, and it may be negative. A name leaves the
            // operand 0 and is recorded in the block's functions. The second operand is already in
            // the low 16 bits of the word.
            if (Op(0)[0] == '#') {
                PutU32(p.bytes, static_cast<uint32_t>(Integer(Op(0).substr(1), INT32_MIN, INT32_MAX)));
            } else {
                m_program.blocks.back().functions.push_back(SymbolSite{p.offset, Op(0)});
                PutU32(p.bytes, 0);
            }
            return;
        case Opcode::CallValue:
            // Unlike call, this puts no operand word after the instruction.
            Types(1, 2);
            Operands(1, 1);
            PutU32(p.bytes, MakeWord(op, T1(), T2(), static_cast<uint32_t>(Integer(Op(0), 0, 0xFFFF))));
            return;
        case Opcode::Ret:
        case Opcode::Exit:
        case Opcode::Popz:
            Types(1, 2);
            Operands(0, 0);
            PutU32(p.bytes, MakeWord(op, T1(), T2(), 0));
            return;
        case Opcode::Break: {
            Types(1, 2);
            bool hasOperand = OperandSize(T1()) > 0;
            Operands(hasOperand ? 2 : 1, hasOperand ? 2 : 1);
            int subop = 0;
            // The first operand selects the operation, by name or by number, and goes into the low
            // 16 bits: -5 becomes 0xFFFB. A second one is required exactly when the first type has
            // an operand.
            if (auto named = ParseBreakName(Op(0)))
                subop = *named;
            else
                subop = static_cast<int>(Integer(Op(0), INT16_MIN, INT16_MAX));
            PutU32(p.bytes, MakeWord(op, T1(), T2(), static_cast<uint16_t>(subop)));
            if (hasOperand)
                EncodeConstant(p, T1(), Op(1));
            return;
        }
        default: { // conv and the arithmetic, logic and shift instructions
            bool unary = op == Opcode::Neg || op == Opcode::Not;
            Types(unary ? 1 : 2, 2);
            uint32_t low = 0;
            // The options are ORed together, so their order does not matter: `mode=2 unsigned` on
            // a shr gives 0x8200.
            for (const std::string& t : *m_ops) {
                if (t.rfind("mode=", 0) == 0)
                    low |= static_cast<uint32_t>(Integer(t.substr(5), 0, 15)) << 8;
                else if (t == "unsigned" && op == Opcode::Shr)
                    low |= 0x8000;
                else
                    Fail(m_mnemonic + ": unexpected operand '" + t + "'");
            }
            PutU32(p.bytes, MakeWord(op, T1(), T2(), low));
            return;
        }
        }
    }

    // ---- block end: labels, branch checks, output ----

    void FinishBlock()
    {
        // Also reached at the first .code and for a text without code, when there is nothing to
        // finish.
        if (!m_inBlock)
            return;
        CodeBlock& block = m_program.blocks.back();
        // The records were queued in offset order, so joining them puts each line's bytes at its
        // own p.offset. The patching of branches below depends on that.
        for (const Pending& p : m_pending)
            block.bytes.insert(block.bytes.end(), p.bytes.begin(), p.bytes.end());
        const uint32_t size = static_cast<uint32_t>(block.bytes.size());

        // Where instructions start is decided the way the interpreter decides it: by walking the
        // words, each one's length given by its own operand bit and first type.
        std::set<uint32_t> starts;
        for (uint32_t at = 0; at < size;) {
            starts.insert(at);
            at += InstructionSize(GetU32(block.bytes, at));
            if (at > size) {
                // Steps back by this block's number of entries to reach its first one: with 5
                // lines noted and 2 entries here, index 3. m_line is changed so that Fail reports
                // that line and not the current one.
                m_line = m_entryLines[m_entryLines.size() - block.entries.size()];
                Fail("the last instruction of '" + block.entries[0].name + "' runs past the end of its block");
            }
        }
        for (const Pending& p : m_pending) {
            // A .word may hold an opcode that claims the words after it as its operand. Further
            // .word data may fill that place, but a written instruction there would never be run
            // as one.
            if (!p.valueWord && !starts.count(p.offset)) {
                m_line = p.line;
                Fail("instruction lies inside the operand of a .word instruction");
            }
        }
        for (size_t i = 0; i < block.entries.size(); ++i) {
            uint32_t start = block.entries[i].start;
            // An entry may stand at the very end of the block with nothing after it. That offset
            // is not in `starts`, since the walk stops before it, so it is allowed separately.
            if (start != size && !starts.count(start)) {
                m_line = m_entryLines[m_entryLines.size() - block.entries.size() + i];
                Fail("code entry '" + block.entries[i].name + "' does not start an instruction");
            }
        }
        for (const Pending& p : m_pending) {
            if (!p.branch)
                continue;
            m_line = p.line;
            int64_t target;
            if (!p.label.empty()) {
                auto it = m_labels.find(p.label);
                if (it == m_labels.end())
                    Fail("unknown label '" + p.label + "'");
                target = it->second;
            } else {
                // Labels and relative counts both become a byte offset in the block. The 64-bit
                // sum can go below 0 without wrapping, so the check below sees it.
                target = int64_t(p.offset) + int64_t(p.words) * 4;
            }
            // The range is tested first, which makes the cast for the lookup exact. A jump to the
            // end of the block is allowed although no instruction starts there.
            if (target < 0 || target > size || (target != size && !starts.count(static_cast<uint32_t>(target))))
                Fail("branch target " + std::to_string(target) + " does not start an instruction");
            // The distance counts words from the branch's own start, not from the instruction
            // after it. A branch at 16 to a label at 8 gives -2, stored as 0x7FFFFE in the low 23
            // bits.
            int64_t words = (target - p.offset) / 4;
            if (words < -0x400000 || words > 0x3FFFFF)
                Fail("branch too far");
            uint32_t word = GetU32(block.bytes, p.offset) | (static_cast<uint32_t>(words) & 0x7FFFFF);
            std::memcpy(block.bytes.data() + p.offset, &word, 4);
        }
        // Clears what belongs to this block alone. m_codeNames and m_entryLines are kept, because
        // names must differ between blocks too.
        m_pending.clear();
        m_labels.clear();
        m_offset = 0;
        m_inBlock = false;
    }

    // Only a view, so the caller's text must outlive the run.
    std::string_view m_source;
    int m_line = 0;
    Program m_program;
    bool m_inBlock = false;
    uint32_t m_offset = 0;
    std::vector<Pending> m_pending;
    std::map<std::string, uint32_t> m_labels;
    std::set<std::string> m_codeNames;
    std::vector<int> m_entryLines; // line of every code entry so far, in order

    std::vector<unsigned> m_types;
    std::string m_mnemonic;
    const std::vector<std::string>* m_ops = nullptr;
};

} // namespace

Program Assemble(std::string_view text, std::string_view sourceName)
{
    // Every text gets a fresh Assembler, so line numbers start over and names are compared only
    // within it. Clashes between texts show up in AppendProgram.
    return Assembler(sourceName).Run(text);
}

// All names are checked before anything is moved, so a clash throws while both programs are still
// whole. Names repeated within `more` are caught as well. Only code entry names are compared;
// scripts and the other lists are joined as they are, duplicates included.
void AppendProgram(Program& into, Program&& more)
{
    std::set<std::string> names;
    for (const CodeBlock& block : into.blocks)
        for (const CodeEntryDef& entry : block.entries)
            names.insert(entry.name);
    for (const CodeBlock& block : more.blocks)
        for (const CodeEntryDef& entry : block.entries)
            if (!names.insert(entry.name).second)
                throw ToolError("code entry '" + entry.name + "' defined twice");
    for (auto& block : more.blocks)
        into.blocks.push_back(std::move(block));
    for (auto& script : more.scripts)
        into.scripts.push_back(std::move(script));
    // The entries of `into` stay in front, so the order in which programs are appended decides the
    // order of these lists.
    into.globalInit.insert(into.globalInit.end(), more.globalInit.begin(), more.globalInit.end());
    into.gameEnd.insert(into.gameEnd.end(), more.gameEnd.begin(), more.gameEnd.end());
    into.functions.insert(into.functions.end(), more.functions.begin(), more.functions.end());
}

} // namespace tools
