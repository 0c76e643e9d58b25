#pragma once
// One Direct3D 11 shader stage (shader-model 4/5 bytecode in its container) translated once, at
// load, into GLSL 3.30 that links by name with its partner stage.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A texture register sampled with a sampler register; the GLSL names it "<stage>_t<I>_s<J>".
struct ShaderCombinedSampler
{
    int texture;
    int sampler;
    std::string name;
};

struct TranslatedStage
{
    std::string glsl;
    std::string log;                 // the translators' messages, empty when quiet
    std::vector<int> constantBuffers; // registers of the constant buffers used, named "<stage>_cb<N>"
    std::vector<ShaderCombinedSampler> samplers;
    // Interpolation of the pixel stage's inputs, one bit per location.
    uint32_t flatInputs = 0;
    uint32_t noPerspectiveInputs = 0;
    uint32_t centroidInputs = 0;
};

// Translates the pixel stage first: the vertex stage copies its interpolation qualifiers onto the
// outputs of the same location. False with `out.log` saying why.
bool TranslateShaderStage(const uint8_t* bytecode, size_t size, bool pixel, const TranslatedStage* pixelStage,
                          TranslatedStage& out);

// The translator's own rewrite, exposed for tests: every GLSL.std.450 Fma becomes a multiply
// followed by an add (the GLSL writer miscompiles Fma for 3.30 targets).
void SplitFusedMultiplyAdds(std::vector<uint32_t>& spirv);
