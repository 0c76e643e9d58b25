/*
 * Builds shader entries and the program blobs they point to. While the JSON is read, each stage is
 * turned into finished bytes: source text is kept as it is, and an assembly description is
 * assembled and packed with its tables by WriteShaderBlob. Writing the chunk then only places the
 * offset table, the entries and the programs, linked by labels. Offsets inside a blob count from
 * its own first byte, so it can be placed without adjusting them.
 */
#include "ShadersChunk.h"

#include "Dxbc.h"
#include "Program.h"

#include <cstring>
#include <sstream>

namespace tools {

namespace {

// Overwrites four existing bytes, lowest first: 0x11223344 is stored as 44 33 22 11. It does not
// grow the vector, so the range must already exist.
void Put(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The count includes the leading name, but the result holds only the numbers after it: ["tex", 2]
// with count 2 returns {2}. Callers read the name themselves from element 0.
std::vector<uint32_t> Numbers(const JsonField& item, size_t count, const char* form)
{
    const std::vector<JsonField> parts = item.Array();
    if (parts.size() != count)
        item.Fail(std::string("expected ") + form);
    std::vector<uint32_t> out;
    for (size_t i = 1; i < parts.size(); ++i)
        out.push_back(static_cast<uint32_t>(parts[i].Int(0, UINT32_MAX)));
    return out;
}

std::vector<uint8_t> ReadStage(const JsonField& value)
{
    if (value.IsString()) {
        const std::string text = value.String();
        std::vector<uint8_t> bytes(text.begin(), text.end());
        // The terminating zero belongs to the program and is counted in its size.
        bytes.push_back(0);
        return bytes;
    }
    ShaderBlobDef blob;
    std::string text;
    // Tells an empty "inputs" list from a missing one: an empty list means no inputs, while a
    // missing one has them taken from the assembly text.
    bool inputsGiven = false;
    for (const auto& [key, v] : value.Members({"asm", "buffers", "variables", "samplers", "inputs", "word0"})) {
        if (key == "asm") {
            if (v.IsString()) {
                text = v.String();
            } else {
                // Each line gets its own line break, so that a ';' comment ends with its line and
                // statements stay apart.
                for (const std::string& line : v.Strings())
                    text += line + "\n";
            }
        } else if (key == "word0") {
            blob.word0 = static_cast<uint32_t>(v.Int(0, UINT32_MAX));
        } else if (key == "buffers") {
            for (const JsonField& item : v.Array()) {
                const std::vector<uint32_t> n = Numbers(item, 3, "[name, slot, size]");
                blob.buffers.push_back({item.Array()[0].String(), n[0], n[1]});
            }
        } else if (key == "variables") {
            for (const JsonField& item : v.Array()) {
                const std::vector<uint32_t> n =
                    Numbers(item, 8, "[name, buffer, offset, size, class, columns, rows, elements]");
                // The numbers follow the order of the form text above, which must agree with the
                // member order of the variable record.
                blob.variables.push_back({item.Array()[0].String(), n[0], n[1], n[2], n[3], n[4], n[5], n[6]});
            }
        } else if (key == "samplers") {
            for (const JsonField& item : v.Array()) {
                const std::vector<uint32_t> n = Numbers(item, 2, "[name, slot]");
                blob.samplers.push_back({item.Array()[0].String(), n[0]});
            }
        } else {
            inputsGiven = true;
            for (const JsonField& item : v.Array()) {
                const std::vector<uint32_t> n = Numbers(item, 2, "[name, index]");
                blob.inputs.push_back({item.Array()[0].String(), n[0]});
            }
        }
    }
    // Assembly waits until all members are read, because inputs are derived from the same text. An
    // assembler error is passed on through Fail so that it is reported against this JSON value.
    try {
        blob.bytecode = AssembleDxbc(text, value.Path() + ".asm");
    } catch (const ToolError& e) {
        value.Fail(e.what());
    }
    if (!inputsGiven)
        blob.inputs = DxbcTextInputs(text);
    return WriteShaderBlob(blob);
}

} // namespace

// Lays out a 13-word header, the four tables, the names, padding and then the bytecode. The table
// positions follow from the counts alone: one buffer and one variable put the buffers at 52, the
// variables at 72 and the samplers at 104.
std::vector<uint8_t> WriteShaderBlob(const ShaderBlobDef& blob)
{
    const size_t header = 13 * 4;
    const size_t buffers = header;
    const size_t variables = buffers + 20 * blob.buffers.size();
    const size_t samplers = variables + 32 * blob.variables.size();
    const size_t inputs = samplers + 12 * blob.samplers.size();
    std::vector<uint8_t> out(inputs + 20 * blob.inputs.size());
    // Appends a zero-terminated text behind the tables and returns its offset. This may reallocate
    // the vector, so positions are kept as indices and not as pointers.
    auto name = [&](const std::string& text) {
        const uint32_t at = static_cast<uint32_t>(out.size());
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
        return at;
    };
    // An empty table is given offset 0 instead of the position it would have had. The last word,
    // the bytecode offset, is filled in at the end, when the length of the names is known.
    const uint32_t words[13] = {blob.word0,
                                static_cast<uint32_t>(blob.buffers.size()),
                                static_cast<uint32_t>(blob.variables.size()),
                                static_cast<uint32_t>(blob.samplers.size()),
                                0,
                                static_cast<uint32_t>(blob.inputs.size()),
                                static_cast<uint32_t>(blob.bytecode.size()),
                                blob.buffers.empty() ? 0u : static_cast<uint32_t>(buffers),
                                blob.variables.empty() ? 0u : static_cast<uint32_t>(variables),
                                blob.samplers.empty() ? 0u : static_cast<uint32_t>(samplers),
                                0,
                                blob.inputs.empty() ? 0u : static_cast<uint32_t>(inputs),
                                0};
    for (int i = 0; i < 13; ++i)
        Put(out, 4 * i, words[i]);
    for (size_t i = 0; i < blob.buffers.size(); ++i) {
        const ShaderBlobDef::Buffer& b = blob.buffers[i];
        const size_t at = buffers + 20 * i;
        Put(out, at, name(b.name));
        Put(out, at + 4, b.slot);
        // Bytes 8 to 15 of the record are not set here and keep the zeros the vector was created
        // with. The same goes for the unused tails of sampler and input records.
        Put(out, at + 16, b.size);
    }
    for (size_t i = 0; i < blob.variables.size(); ++i) {
        const ShaderBlobDef::Variable& v = blob.variables[i];
        const size_t at = variables + 32 * i;
        Put(out, at, name(v.name));
        const uint32_t fields[7] = {v.buffer, v.offset, v.size, v.classCode, v.columns, v.rows, v.elements};
        for (int f = 0; f < 7; ++f)
            Put(out, at + 4 + 4 * f, fields[f]);
    }
    for (size_t i = 0; i < blob.samplers.size(); ++i) {
        const size_t at = samplers + 12 * i;
        Put(out, at, name(blob.samplers[i].name));
        Put(out, at + 4, blob.samplers[i].slot);
    }
    for (size_t i = 0; i < blob.inputs.size(); ++i) {
        const size_t at = inputs + 20 * i;
        Put(out, at, name(blob.inputs[i].name));
        Put(out, at + 4, blob.inputs[i].index);
    }
    // Names have arbitrary lengths, so the end is padded before the bytecode offset is taken: a
    // size of 109 becomes 112.
    while (out.size() % 4 != 0)
        out.push_back(0);
    if (!blob.bytecode.empty()) {
        Put(out, 12 * 4, static_cast<uint32_t>(out.size()));
        out.insert(out.end(), blob.bytecode.begin(), blob.bytecode.end());
    }
    return out;
}

std::vector<ShaderBlobDef::Input> DxbcTextInputs(std::string_view text)
{
    std::vector<ShaderBlobDef::Input> inputs;
    std::stringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        // Cuts off a ';' comment. Without one, find returns npos and substr keeps the whole line.
        std::stringstream words(line.substr(0, line.find(';')));
        std::string op, name;
        uint32_t index = 0;
        // All three words must be read before the line counts, so "isgn POSITION 0" gives
        // {POSITION, 0}, while "isgn POSITION" is skipped without an error.
        if (words >> op >> name >> index && op == "isgn")
            inputs.push_back({name, index});
    }
    return inputs;
}

void ShadersChunk::Write(GameDataWriter& out) const
{
    const std::string p = "shader.";
    out.U32(static_cast<uint32_t>(m_shaders.size()));
    for (size_t i = 0; i < m_shaders.size(); ++i) {
        // An absent shader still takes a slot, so later shaders keep their index. Labels use that
        // index too: with shader 1 absent, the entries are "shader.0" and "shader.2".
        if (m_shaders[i].present)
            out.OffsetOf(p + std::to_string(i));
        else
            out.U32(0);
    }
    for (size_t i = 0; i < m_shaders.size(); ++i) {
        const ShaderDef& s = m_shaders[i];
        if (!s.present)
            continue;
        out.Define(p + std::to_string(i));
        out.TextRef(s.name);
        out.U32(s.type);
        // All eight slots are written, with 0 for a missing program, so the attribute count sits
        // at the same place in each entry.
        for (int k = 0; k < 8; ++k) {
            if (s.programs[k])
                out.OffsetOf(p + std::to_string(i) + ".program" + std::to_string(k));
            else
                out.U32(0);
        }
        out.U32(static_cast<uint32_t>(s.attributes.size()));
        for (const std::string& attribute : s.attributes)
            out.TextRef(attribute);
    }
    // The programs follow the entries, each after zero padding to 8 bytes.
    for (size_t i = 0; i < m_shaders.size(); ++i) {
        const ShaderDef& s = m_shaders[i];
        // The conditions mirror those of the entry loop, so that each program label referred to
        // there is defined here.
        for (int k = 0; s.present && k < 8; ++k) {
            if (!s.programs[k])
                continue;
            // The padding must come before the label, or the offset would point at the padding and
            // not at the program.
            out.Align(8);
            out.Define(p + std::to_string(i) + ".program" + std::to_string(k));
            out.Bytes(s.programs[k]->data(), s.programs[k]->size());
        }
    }
}

std::unique_ptr<ChunkWriter> ReadShadersChunk(const JsonField& value)
{
    std::vector<ShaderDef> shaders;
    for (const JsonField& item : value.Array()) {
        ShaderDef shader;
        // A null item keeps its place in the list as an absent shader.
        if (item.IsNull()) {
            shader.present = false;
            shaders.push_back(std::move(shader));
            continue;
        }
        // From JSON only two of the eight slots can be filled: "vertex" goes to slot 6 and "pixel"
        // to slot 7.
        for (const auto& [key, v] : item.Members({"name", "type", "attributes", "vertex", "pixel"})) {
            if (key == "name")
                shader.name = v.String();
            else if (key == "type")
                shader.type = static_cast<uint32_t>(v.Int(0, UINT32_MAX));
            else if (key == "attributes")
                shader.attributes = v.Strings();
            else
                shader.programs[key == "vertex" ? 6 : 7] = ReadStage(v);
        }
        shaders.push_back(std::move(shader));
    }
    return std::make_unique<ShadersChunk>(std::move(shaders));
}

} // namespace tools
