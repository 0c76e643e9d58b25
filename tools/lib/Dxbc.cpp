/*
 * Assembles a short shader text into a DXBC container. The text is cut into numbered lines of
 * words, and each statement then adds either an element to the input or output signature or a run
 * of 32-bit words to the program. The parse helpers take a Fault bound to the current line, so bad
 * text ends in a ToolError that names it. The three chunks are laid out after the header, and the
 * checksum comes last because it covers the offsets and sizes written before it.
 */
#include "Dxbc.h"

#include "Program.h"

// The container checksum pads its own way and needs MD5's bare block function, which OpenSSL 3
// keeps only among its deprecated low-level calls.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace tools {

namespace {

// Stores the value low byte first whatever the host's byte order; the caller provides four
// writable bytes.
void PutU32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// ---- the text ----

struct Line
{
    int number;
    std::vector<std::string> words; // the mnemonic, then each operand (split at top-level commas)
};

// Throws "source:line: message". The call never returns, so callers use a looked-up iterator or
// index right after testing it. Only a view of the source name is kept, so that text must outlive
// the object.
class Fault
{
public:
    Fault(std::string_view source, int line) : m_source(source), m_line(line) {}
    [[noreturn]] void operator()(const std::string& message) const
    {
        throw ToolError(std::string(m_source) + ":" + std::to_string(m_line) + ": " + message);
    }

private:
    std::string_view m_source;
    int m_line;
};

// The casts matter: isspace is undefined for a negative char, which bytes above 127 can be.
std::string Trim(std::string_view s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return std::string(s.substr(a, b - a));
}

// "mad o0.xyzw, v1, l(1, 2, 3, 4)" -> {"mad", "o0.xyzw", "v1", "l(1, 2, 3, 4)"}; declarations
// split at blanks as well ("dcl_input_ps linear v1.xy").
std::vector<std::string> SplitStatement(const std::string& text)
{
    // Commas inside parentheses stay in their operand, as depth is then above zero. Empty pieces
    // are dropped, so a blank after a comma adds no word. The caller passes trimmed text, which
    // makes words[0] the mnemonic.
    std::vector<std::string> words;
    size_t space = text.find_first_of(" \t");
    words.push_back(text.substr(0, space));
    if (space == std::string::npos)
        return words;
    const std::string rest = text.substr(space + 1);
    const bool declaration = words[0].rfind("dcl_", 0) == 0 || words[0] == "isgn" || words[0] == "osgn";
    std::string current;
    int depth = 0;
    for (char ch : rest) {
        if (ch == '(')
            ++depth;
        if (ch == ')')
            --depth;
        const bool split = depth == 0 && (ch == ',' || (declaration && (ch == ' ' || ch == '\t')));
        if (split) {
            if (!Trim(current).empty())
                words.push_back(Trim(current));
            current.clear();
        } else {
            current += ch;
        }
    }
    if (!Trim(current).empty())
        words.push_back(Trim(current));
    return words;
}

int ComponentIndex(char c)
{
    switch (c) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    default: return -1;
    }
}

// Sets one bit per letter, x lowest: "xyz" gives 7. Order and repeats make no difference, and an
// empty string gives 0.
uint32_t ParseMask(const std::string& letters, const Fault& fail)
{
    uint32_t mask = 0;
    for (char c : letters) {
        const int i = ComponentIndex(c);
        if (i < 0)
            fail("bad component '" + std::string(1, c) + "'");
        mask |= 1u << i;
    }
    return mask;
}

// Packs four 2-bit component numbers, the first letter lowest. A short swizzle repeats its last
// letter: "xy" is read as x, y, y, y and gives 0x54, while "xyzw" gives 0xE4.
uint32_t ParseSwizzle(const std::string& letters, const Fault& fail)
{
    if (letters.empty() || letters.size() > 4)
        fail("bad swizzle '" + letters + "'");
    uint32_t swizzle = 0;
    for (int i = 0; i < 4; ++i) {
        const int c = ComponentIndex(letters[i < static_cast<int>(letters.size()) ? i : letters.size() - 1]);
        if (c < 0)
            fail("bad swizzle '" + letters + "'");
        swizzle |= static_cast<uint32_t>(c) << (2 * i);
    }
    return swizzle;
}

// Base 0 accepts decimal, 0x hexadecimal and, after a leading zero, octal, so "010" is 8. Empty
// text needs its own test because the end pointer then already stands on the terminator.
uint32_t ParseNumber(const std::string& text, const Fault& fail)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0')
        fail("expected a number, not '" + text + "'");
    return static_cast<uint32_t>(value);
}

// A register name: the type letters and the numbers after it ("cb0[16]" -> "cb", {0, 16}).
struct Register
{
    std::string type;
    std::vector<uint32_t> indices;
    std::string components; // after the dot
};

// Takes the leading letters as type, what follows the dot as components and the rest as one or two
// numbers: "cb0[16].xy" gives "cb", {0, 16} and "xy". A name without a number, such as "r", fails
// in ParseNumber. The type itself is not checked here.
Register ParseRegister(const std::string& text, const Fault& fail)
{
    Register reg;
    size_t i = 0;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
        reg.type += text[i++];
    const size_t dot = text.find('.', i);
    std::string body = text.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
    if (dot != std::string::npos)
        reg.components = text.substr(dot + 1);
    const size_t bracket = body.find('[');
    reg.indices.push_back(ParseNumber(body.substr(0, bracket), fail));
    if (bracket != std::string::npos) {
        if (body.back() != ']')
            fail("bad register '" + text + "'");
        reg.indices.push_back(ParseNumber(body.substr(bracket + 1, body.size() - bracket - 2), fail));
    }
    return reg;
}

// Operand type numbers as they are stored from bit 12 of the operand token.
enum : uint32_t
{
    OPERAND_TEMP = 0,
    OPERAND_INPUT = 1,
    OPERAND_OUTPUT = 2,
    OPERAND_IMMEDIATE32 = 4,
    OPERAND_SAMPLER = 6,
    OPERAND_RESOURCE = 7,
    OPERAND_CONSTANT_BUFFER = 8,
};

uint32_t RegisterType(const std::string& type, const Fault& fail)
{
    static const std::map<std::string, uint32_t> types = {{"r", OPERAND_TEMP},     {"v", OPERAND_INPUT},
                                                          {"o", OPERAND_OUTPUT},   {"s", OPERAND_SAMPLER},
                                                          {"t", OPERAND_RESOURCE}, {"cb", OPERAND_CONSTANT_BUFFER}};
    const auto found = types.find(type);
    if (found == types.end())
        fail("unknown register type '" + type + "'");
    return found->second;
}

// Operand token: 4 components selected by mask (mode 0) or swizzle (mode 1), or none.
uint32_t OperandToken(uint32_t type, size_t dimension, int mode, uint32_t selection)
{
    // The dimension is the number of index words that follow the token. For o0.xyzw, type 2 with
    // one index, mode 0 and mask 0xF gives 0x001020F2; for the source v1.xyzw, type 1 with mode 1
    // and swizzle 0xE4 gives 0x00101E46.
    uint32_t token = (type << 12) | (static_cast<uint32_t>(dimension) << 20);
    if (mode < 0)
        return token; // no components
    token |= 2;       // four components
    token |= static_cast<uint32_t>(mode) << 2;
    token |= mode == 0 ? (selection << 4) : (selection << 4);
    return token;
}

// Appends one operand to the instruction: the token, a modifier word if negated, then the indices.
// A destination's components become a write mask, a source's a swizzle; when left out, both mean
// all four in order. "-cb0[2].x" becomes 0x80208006, 0x41, 0, 2.
void EmitRegister(std::vector<uint32_t>& out, const std::string& text, bool destination, const Fault& fail)
{
    std::string body = text;
    bool negate = false;
    if (!body.empty() && body[0] == '-') {
        negate = true;
        body = Trim(body.substr(1));
    }
    if (body.rfind("l(", 0) == 0) {
        if (destination || body.back() != ')')
            fail("bad immediate '" + text + "'");
        std::vector<std::string> parts;
        std::stringstream list(body.substr(2, body.size() - 3));
        for (std::string part; std::getline(list, part, ',');)
            parts.push_back(Trim(part));
        if (parts.size() != 1 && parts.size() != 4)
            fail("an immediate has 1 or 4 values");
        // The low bits tell a reader whether one or four value words follow, so they must agree
        // with the number of parts.
        out.push_back((OPERAND_IMMEDIATE32 << 12) | (parts.size() == 1 ? 1u : 2u));
        for (const std::string& part : parts) {
            // Hexadecimal is stored as raw bits, which is how integer constants are written. This
            // test has to come before strtof, which also reads hexadecimal and would turn 0x10
            // into 16.0. A plain "1" is stored as the float bits 0x3F800000.
            if (part.rfind("0x", 0) == 0) {
                out.push_back(ParseNumber(part, fail));
                continue;
            }
            char* end = nullptr;
            const float value = std::strtof(part.c_str(), &end);
            if (part.empty() || *end != '\0')
                fail("bad immediate value '" + part + "'");
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            out.push_back(bits);
        }
        return;
    }
    const Register reg = ParseRegister(body, fail);
    const uint32_t type = RegisterType(reg.type, fail);
    uint32_t token;
    // Samplers carry no component selection, so mode -1 leaves those bits clear.
    if (type == OPERAND_SAMPLER)
        token = OperandToken(type, reg.indices.size(), -1, 0);
    else if (destination)
        token = OperandToken(type, reg.indices.size(), 0, reg.components.empty() ? 0xF : ParseMask(reg.components, fail));
    else
        token = OperandToken(type, reg.indices.size(), 1, ParseSwizzle(reg.components.empty() ? "xyzw" : reg.components, fail));
    // The top bit announces an extended token, which must come directly after this one and before
    // the indices.
    if (negate)
        token |= 0x80000000u;
    out.push_back(token);
    if (negate)
        out.push_back(0x41); // extended operand: modifier, negate
    for (uint32_t index : reg.indices)
        out.push_back(index);
}

// The what argument only words the error, as in "unknown system value 'foo'".
uint32_t NamedCode(const std::map<std::string, uint32_t>& names, const std::string& name, const char* what, const Fault& fail)
{
    const auto found = names.find(name);
    if (found == names.end())
        fail(std::string("unknown ") + what + " '" + name + "'");
    return found->second;
}

// Shared by the signature lines and the _siv declarations, so a name gives the same number in both
// places.
const std::map<std::string, uint32_t>& SystemValues()
{
    static const std::map<std::string, uint32_t> names = {
        {"position", 1},    {"clip_distance", 2}, {"cull_distance", 3}, {"vertex_id", 6},
        {"primitive_id", 7}, {"instance_id", 8},  {"is_front_face", 9}, {"target", 64},
    };
    return names;
}

// These numbers go into the opcode token of the pixel input declarations, from bit 11.
const std::map<std::string, uint32_t>& Interpolations()
{
    static const std::map<std::string, uint32_t> names = {
        {"constant", 1}, {"linear", 2}, {"linear_centroid", 3}, {"linear_noperspective", 4},
        {"linear_noperspective_centroid", 5},
    };
    return names;
}

// One isgn or osgn line. systemValue is 0 when none is named; componentType is 1 for uint, 2 for
// sint and 3 otherwise.
struct SignatureElement
{
    std::string name;
    uint32_t index;
    uint32_t systemValue;
    uint32_t reg;
    uint32_t mask;
    uint32_t componentType;
};

// Lays out the element count, the offset 8 of the first record, 24-byte records and then the
// zero-terminated names. Name offsets count from the start of this data: with POSITION as the only
// element its name lies at 8 + 24 = 32 and ends at 41, padded to 44. An input mask of xyz is
// stored as 0x707.
std::vector<uint8_t> SignatureChunk(const std::vector<SignatureElement>& elements, bool output)
{
    std::vector<uint8_t> out(8 + 24 * elements.size());
    PutU32(out.data(), static_cast<uint32_t>(elements.size()));
    PutU32(out.data() + 4, 8);
    for (size_t i = 0; i < elements.size(); ++i) {
        const SignatureElement& e = elements[i];
        uint8_t* p = out.data() + 8 + 24 * i;
        PutU32(p, static_cast<uint32_t>(out.size()));
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.push_back(0);
        p = out.data() + 8 + 24 * i; // the insert may have moved the bytes
        PutU32(p + 4, e.index);
        PutU32(p + 8, e.systemValue);
        PutU32(p + 12, e.componentType);
        PutU32(p + 16, e.reg);
        // Inputs state the components read, outputs those never written (none).
        PutU32(p + 20, e.mask | (output ? 0 : e.mask << 8));
    }
    // Keeps the chunk a multiple of four bytes, so the next one starts aligned. The padding counts
    // towards the chunk's stated size.
    while (out.size() % 4 != 0)
        out.push_back(0xAB);
    return out;
}

} // namespace

// Skips the first 20 bytes, the magic and the checksum field itself, so the result does not depend
// on what that field holds. The size must be at least 20, since the subtraction is unsigned.
void DxbcChecksum(const uint8_t* data, size_t size, uint32_t out[4])
{
    // MD5's standard starting state, set by hand because only the block function is used and the
    // padding is done below.
    MD5_CTX state{};
    state.A = 0x67452301;
    state.B = 0xefcdab89;
    state.C = 0x98badcfe;
    state.D = 0x10325476;
    const uint8_t* p = data + 20;
    const size_t length = size - 20;
    const size_t whole = length & ~static_cast<size_t>(63);
    for (size_t i = 0; i < whole; i += 64)
        MD5_Transform(&state, p + i);
    const size_t left = length - whole;
    const uint32_t bits = static_cast<uint32_t>(length * 8);
    // Equals twice the byte length plus one: 100 bytes give bits = 800 and tail = 401.
    const uint32_t tail = (bits >> 2) | 1;
    uint8_t block[64] = {};
    // With 56 or more bytes left, data and tail do not fit in one block, so the data gets its own
    // and the two length words follow in a second, cleared first. Otherwise one block holds the
    // bit count, the data from byte 4, the 0x80 marker and the tail. At 55 bytes the marker lands
    // on byte 59, just before the tail at 60.
    if (left >= 56) {
        std::memcpy(block, p + whole, left);
        block[left] = 0x80;
        MD5_Transform(&state, block);
        std::memset(block, 0, sizeof block);
        PutU32(block, bits);
        PutU32(block + 60, tail);
    } else {
        PutU32(block, bits);
        std::memcpy(block + 4, p + whole, left);
        block[4 + left] = 0x80;
        PutU32(block + 60, tail);
    }
    MD5_Transform(&state, block);
    out[0] = state.A;
    out[1] = state.B;
    out[2] = state.C;
    out[3] = state.D;
}

std::vector<uint8_t> AssembleDxbc(std::string_view text, std::string_view sourceName)
{
    std::vector<Line> lines;
    {
        std::stringstream in{std::string(text)};
        int number = 0;
        for (std::string raw; std::getline(in, raw);) {
            // Counted before blank and comment-only lines are dropped, so errors give the line
            // number of the original text.
            ++number;
            const std::string stripped = Trim(raw.substr(0, raw.find(';')));
            if (!stripped.empty())
                lines.push_back({number, SplitStatement(stripped)});
        }
    }
    if (lines.empty())
        throw ToolError(std::string(sourceName) + ": empty shader");
    const std::string& stage = lines[0].words[0];
    if (stage != "vs_4_0" && stage != "ps_4_0")
        Fault(sourceName, lines[0].number)("the first line names the stage (vs_4_0 or ps_4_0)");
    const bool pixel = stage == "ps_4_0";

    std::vector<SignatureElement> inputs, outputs;
    // The program starts with a stage and version word, then its length, which stays 0 until all
    // instructions are in.
    std::vector<uint32_t> code = {pixel ? 0x00000040u : 0x00010040u, 0};
    static const std::map<std::string, uint32_t> kOpcodes = {{"add", 0x00}, {"dp2", 0x0f}, {"dp3", 0x10},
                                                             {"dp4", 0x11}, {"mad", 0x32}, {"mov", 0x36},
                                                             {"mul", 0x38}, {"sample", 0x45}, {"ret", 0x3e},
                                                             {"utof", 0x56}};
    for (size_t n = 1; n < lines.size(); ++n) {
        const Line& line = lines[n];
        const Fault fail(sourceName, line.number);
        const std::vector<std::string>& w = line.words;
        const std::string& op = w[0];
        // The count leaves out the mnemonic, which is w[0].
        auto need = [&](size_t count) {
            if (w.size() != count + 1)
                fail(op + " takes " + std::to_string(count) + " operands");
        };
        // Word 0 is held for the opcode token, which can only be built once the instruction's
        // length is known.
        std::vector<uint32_t> instruction = {0};
        uint32_t opcode = 0;
        // Signature lines add no program words, hence the continue past the length step below.
        if (op == "isgn" || op == "osgn") {
            if (w.size() != 5 && w.size() != 6)
                fail(op + " NAME INDEX REGISTER MASK [SYSTEM VALUE | uint | sint]");
            const Register reg = ParseRegister(w[3], fail);
            static const std::map<std::string, uint32_t> kIntegerTypes = {{"uint", 1}, {"sint", 2}};
            // The optional last word is tried as an integer type first and as a system value after
            // that. "uint" gives component type 1 and system value 0; "position" gives type 3 and
            // system value 1.
            const auto integer = w.size() == 6 ? kIntegerTypes.find(w[5]) : kIntegerTypes.end();
            const bool system = w.size() == 6 && integer == kIntegerTypes.end();
            SignatureElement e{w[1], ParseNumber(w[2], fail),
                               system ? NamedCode(SystemValues(), w[5], "system value", fail) : 0, reg.indices[0],
                               ParseMask(w[4], fail), integer != kIntegerTypes.end() ? integer->second : 3};
            (op == "isgn" ? inputs : outputs).push_back(e);
            continue;
        } else if (op == "dcl_constantbuffer") {
            need(1);
            const Register reg = ParseRegister(w[1], fail);
            if (reg.type != "cb" || reg.indices.size() != 2)
                fail("expected cbN[SIZE]");
            opcode = 0x59;
            // In a declaration the second index is the buffer's size: cb0[20] emits the token, 0
            // and 20.
            instruction.insert(instruction.end(), {OperandToken(OPERAND_CONSTANT_BUFFER, 2, 1, 0xE4), reg.indices[0], reg.indices[1]});
        } else if (op == "dcl_sampler") {
            need(1);
            opcode = 0x5a;
            instruction.insert(instruction.end(), {OperandToken(OPERAND_SAMPLER, 1, -1, 0), ParseRegister(w[1], fail).indices[0]});
        } else if (op == "dcl_resource_texture2d") {
            need(1);
            opcode = 0x58 | (3u << 11);
            instruction.insert(instruction.end(), {OperandToken(OPERAND_RESOURCE, 1, -1, 0), ParseRegister(w[1], fail).indices[0], 0x5555});
        } else if (op == "dcl_input" || op == "dcl_output") {
            // Declarations pass their register as a destination, so "v0.xyz" is encoded with a
            // mask and not a swizzle.
            need(1);
            opcode = op == "dcl_input" ? 0x5f : 0x65;
            EmitRegister(instruction, w[1], true, fail);
        } else if (op == "dcl_output_siv") {
            need(2);
            opcode = 0x67;
            EmitRegister(instruction, w[1], true, fail);
            instruction.push_back(NamedCode(SystemValues(), w[2], "system value", fail));
        } else if (op == "dcl_input_ps" || op == "dcl_input_ps_siv") {
            const bool siv = op == "dcl_input_ps_siv";
            need(siv ? 3 : 2);
            // For "linear" this gives 0x62 | (2 << 11) = 0x1062.
            opcode = (siv ? 0x64 : 0x62) | (NamedCode(Interpolations(), w[1], "interpolation", fail) << 11);
            EmitRegister(instruction, w[2], true, fail);
            if (siv)
                instruction.push_back(NamedCode(SystemValues(), w[3], "system value", fail));
        } else if (op == "dcl_temps") {
            need(1);
            opcode = 0x68;
            instruction.push_back(ParseNumber(w[1], fail));
        } else {
            const auto found = kOpcodes.find(op);
            if (found == kOpcodes.end())
                fail("unknown instruction '" + op + "'");
            opcode = found->second;
            // Counts include the destination. The mnemonics must match those in kOpcodes: one
            // added only there would make at() throw std::out_of_range instead of a ToolError.
            static const std::map<std::string, size_t> kOperands = {{"add", 3}, {"dp2", 3}, {"dp3", 3}, {"dp4", 3},
                                                                    {"mad", 4}, {"mov", 2}, {"mul", 3},
                                                                    {"sample", 4}, {"ret", 0}, {"utof", 2}};
            need(kOperands.at(op));
            for (size_t i = 1; i < w.size(); ++i)
                EmitRegister(instruction, w[i], i == 1, fail);
        }
        // The length, counted in words with the opcode token included, has seven bits from bit 24;
        // 128 would run into bit 31. "mov o0.xyzw, v1.xyzw" takes 1 + 2 + 2 = 5 words, so its
        // first is 0x05000036.
        if (instruction.size() > 127)
            fail("instruction too long");
        instruction[0] = opcode | (static_cast<uint32_t>(instruction.size()) << 24);
        code.insert(code.end(), instruction.begin(), instruction.end());
    }
    // The length counts the two leading words as well.
    code[1] = static_cast<uint32_t>(code.size());

    std::vector<std::pair<const char*, std::vector<uint8_t>>> chunks;
    chunks.emplace_back("ISGN", SignatureChunk(inputs, false));
    chunks.emplace_back("OSGN", SignatureChunk(outputs, true));
    std::vector<uint8_t> program(code.size() * 4);
    for (size_t i = 0; i < code.size(); ++i)
        PutU32(program.data() + 4 * i, code[i]);
    chunks.emplace_back("SHDR", std::move(program));

    // 32 fixed bytes and one offset per chunk: 44 for the three chunks, which is also where the
    // first chunk starts.
    const size_t headerSize = 32 + 4 * chunks.size();
    std::vector<uint8_t> out(headerSize);
    std::memcpy(out.data(), "DXBC", 4);
    PutU32(out.data() + 20, 1);
    PutU32(out.data() + 28, static_cast<uint32_t>(chunks.size()));
    for (size_t i = 0; i < chunks.size(); ++i) {
        // The offset is taken before the chunk is appended and points at its 8-byte head. The size
        // in that head covers the data alone.
        PutU32(out.data() + 32 + 4 * i, static_cast<uint32_t>(out.size()));
        uint8_t head[8];
        std::memcpy(head, chunks[i].first, 4);
        PutU32(head + 4, static_cast<uint32_t>(chunks[i].second.size()));
        out.insert(out.end(), head, head + 8);
        out.insert(out.end(), chunks[i].second.begin(), chunks[i].second.end());
    }
    // The total size lies inside the checksummed range, so it has to be final before DxbcChecksum
    // runs. The result then goes into bytes 4 to 19, which the checksum skips.
    PutU32(out.data() + 24, static_cast<uint32_t>(out.size()));
    uint32_t checksum[4];
    DxbcChecksum(out.data(), out.size(), checksum);
    for (int i = 0; i < 4; ++i)
        PutU32(out.data() + 4 + 4 * i, checksum[i]);
    return out;
}

} // namespace tools
