#pragma once
// The filter and effect descriptions chunk FEDS.
#include "GameDataWriter.h"
#include "JsonField.h"

#include <memory>
#include <string>
#include <vector>

namespace tools {

struct EffectDef
{
    std::string name;
    std::string json; // the description's JSON text, written as it is
};

class EffectsChunk : public ChunkWriter
{
public:
    explicit EffectsChunk(std::vector<EffectDef> effects) : m_effects(std::move(effects)) {}
    std::string Tag() const override { return "FEDS"; }
    void Write(GameDataWriter& out) const override;

private:
    std::vector<EffectDef> m_effects;
};

// JSON "effects": an array of {name, description}; the description is a text (any text, for
// malformed data) or a JSON value, which is written as its text.
std::unique_ptr<ChunkWriter> ReadEffectsChunk(const JsonField& value);

} // namespace tools
