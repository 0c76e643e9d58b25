/*
 * Reads a JSON array of effects into a chunk writer and writes them out as a count, a table of
 * offsets and the entries, tied together by labels such as "effect.0".
 */
#include "EffectsChunk.h"

namespace tools {

void EffectsChunk::Write(GameDataWriter& out) const
{
    const std::string e = "effect.";
    out.U32(0);
    out.U32(static_cast<uint32_t>(m_effects.size()));
    for (size_t i = 0; i < m_effects.size(); ++i)
        out.OffsetOf(e + std::to_string(i));
    for (size_t i = 0; i < m_effects.size(); ++i) {
        out.Define(e + std::to_string(i));
        out.TextRef(m_effects[i].name);
        out.TextRef(m_effects[i].json);
    }
}

std::unique_ptr<ChunkWriter> ReadEffectsChunk(const JsonField& value)
{
    std::vector<EffectDef> effects;
    for (const JsonField& item : value.Array()) {
        EffectDef effect;
        bool described = false;
        for (const auto& [key, v] : item.Members({"name", "description"})) {
            if (key == "name") {
                effect.name = v.String();
            } else {
                described = true;
                // A string is kept as it is; any other JSON value is stored as its compact text.
                effect.json = v.IsString() ? v.String()
                                           : json_object_to_json_string_ext(v.Raw(), JSON_C_TO_STRING_PLAIN);
            }
        }
        // Tests the flag rather than the text, so an empty description string is accepted.
        if (!described)
            item.Fail("expected a description");
        effects.push_back(std::move(effect));
    }
    return std::make_unique<EffectsChunk>(std::move(effects));
}

} // namespace tools
