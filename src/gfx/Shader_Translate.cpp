/*
 * Turns one stage of Direct3D bytecode into GLSL 3.30 text in three steps: vkd3d-shader produces
 * SPIR-V, the SPIR-V words are edited to split fused multiply-adds, and SPIRV-Cross writes the
 * source. Both libraries are reached through a shared table of function pointers, filled on the
 * first translation. Blocks, samplers and varyings get names built from their register numbers, so
 * the caller can find them in the linked program by name. For a pair of stages the pixel stage
 * goes first, because the vertex stage takes over its interpolation qualifiers.
 */
#include "gfx/Shader_Translate.h"

#include "platform/library/Platform_Library.h"

#include <spirv_cross_c.h>
#include <vkd3d_shader.h>

#include <cstring>

namespace {

// The translators are opened with the first shader rather than linked: linking loads them at every
// start, for games that have no shaders as well.
#define SHADER_TRANSLATE_VKD3D_FUNCTIONS(X) \
    X(vkd3d_shader_compile) \
    X(vkd3d_shader_free_messages) \
    X(vkd3d_shader_free_shader_code)

// Each entry becomes both a table member and a symbol lookup, so a function called through s_api
// only has to be added to its library's list.
#define SHADER_TRANSLATE_SPVC_FUNCTIONS(X) \
    X(spvc_compiler_build_combined_image_samplers) \
    X(spvc_compiler_compile) \
    X(spvc_compiler_create_compiler_options) \
    X(spvc_compiler_create_shader_resources) \
    X(spvc_compiler_get_combined_image_samplers) \
    X(spvc_compiler_get_decoration) \
    X(spvc_compiler_has_decoration) \
    X(spvc_compiler_install_compiler_options) \
    X(spvc_compiler_options_set_bool) \
    X(spvc_compiler_options_set_uint) \
    X(spvc_compiler_set_decoration) \
    X(spvc_compiler_set_name) \
    X(spvc_compiler_unset_decoration) \
    X(spvc_context_create) \
    X(spvc_context_create_compiler) \
    X(spvc_context_destroy) \
    X(spvc_context_parse_spirv) \
    X(spvc_context_set_error_callback) \
    X(spvc_resources_get_resource_list_for_type)

struct TranslatorApi
{
// The type comes from the library's own header, and decltype does not evaluate its operand, so no
// link reference arises. The leading :: is needed because the member has the same name as the
// function.
#define TRANSLATOR_MEMBER(name) decltype(&::name) name = nullptr;
    SHADER_TRANSLATE_VKD3D_FUNCTIONS(TRANSLATOR_MEMBER)
    SHADER_TRANSLATE_SPVC_FUNCTIONS(TRANSLATOR_MEMBER)
#undef TRANSLATOR_MEMBER
};

TranslatorApi s_api;
// Set only after a complete load, so a failed load is tried again with the next shader.
bool s_apiLoaded = false;

// False, with the reason in the log, when a translator library or one of its functions is missing.
bool LoadTranslators(std::string& log)
{
    if (s_apiLoaded)
        return true;
    std::string error;
    void* vkd3d = PlatformLibrary_Open("libvkd3d-shader.so.1", &error);
    // The second library is not tried after the first has failed, which leaves the first failure's
    // reason in error.
    void* cross = vkd3d != nullptr ? PlatformLibrary_Open("libspirv-cross-c-shared.so.0", &error) : nullptr;
    // Filled locally and copied at the end, so s_api never holds a partly resolved table.
    TranslatorApi api;
    bool complete = cross != nullptr;
// The && stops looking up symbols after the first miss, so error describes that one.
#define TRANSLATOR_LOAD_VKD3D(name) complete = complete && PlatformLibrary_Resolve(vkd3d, #name, api.name, &error);
#define TRANSLATOR_LOAD_SPVC(name) complete = complete && PlatformLibrary_Resolve(cross, #name, api.name, &error);
    SHADER_TRANSLATE_VKD3D_FUNCTIONS(TRANSLATOR_LOAD_VKD3D)
    SHADER_TRANSLATE_SPVC_FUNCTIONS(TRANSLATOR_LOAD_SPVC)
#undef TRANSLATOR_LOAD_VKD3D
#undef TRANSLATOR_LOAD_SPVC
    if (!complete) {
        log += "the shader translator cannot be loaded: " + error + "\n";
        // Either handle can be null here, when its library did not open.
        PlatformLibrary_Close(cross);
        PlatformLibrary_Close(vkd3d);
        return false;
    }
    s_api = api;
    // The handles are dropped without closing the libraries, since the pointers in s_api need both
    // to stay loaded.
    s_apiLoaded = true;
    return true;
}

// The three kinds take bindings 0 to 15, 32 to 47 and 64 to 79. The ranges must not overlap, so
// this count cannot exceed 32 unless the bases below move too.
constexpr unsigned kRegisters = 16; // registers of each kind a stage may use
constexpr unsigned kTextureBinding = 32;
constexpr unsigned kSamplerBinding = 64;

constexpr uint32_t kOpExtInstImport = 11;
constexpr uint32_t kOpExtInst = 12;
constexpr uint32_t kOpFAdd = 129;
constexpr uint32_t kOpFMul = 133;
// A number within the GLSL.std.450 instruction set, not a core opcode, so it means something only
// together with that set's id.
constexpr uint32_t kGlslFma = 50;

// DXBC to SPIR-V. Registers map to bindings by kind so that the GLSL side can tell a constant
// buffer's, texture's or sampler's register from its binding.
bool CompileToSpirv(const uint8_t* bytecode, size_t size, std::vector<uint32_t>& spirv, std::string& log)
{
    std::vector<vkd3d_shader_resource_binding> bindings;
    auto add = [&](vkd3d_shader_descriptor_type type, unsigned reg, unsigned binding, unsigned flags) {
        vkd3d_shader_resource_binding b{};
        b.type = type;
        b.register_space = 0;
        b.register_index = reg;
        b.shader_visibility = VKD3D_SHADER_VISIBILITY_ALL;
        b.flags = flags;
        b.binding.set = 0;
        b.binding.binding = binding;
        b.binding.count = 1;
        bindings.push_back(b);
    };
    for (unsigned r = 0; r < kRegisters; ++r) {
        add(VKD3D_SHADER_DESCRIPTOR_TYPE_CBV, r, r, VKD3D_SHADER_BINDING_FLAG_BUFFER | VKD3D_SHADER_BINDING_FLAG_IMAGE);
        // With the image flag alone, a buffer read through a texture register finds no binding.
        add(VKD3D_SHADER_DESCRIPTOR_TYPE_SRV, r, kTextureBinding + r, VKD3D_SHADER_BINDING_FLAG_IMAGE);
        add(VKD3D_SHADER_DESCRIPTOR_TYPE_SAMPLER, r, kSamplerBinding + r, VKD3D_SHADER_BINDING_FLAG_BUFFER | VKD3D_SHADER_BINDING_FLAG_IMAGE);
    }
    vkd3d_shader_interface_info interface{};
    interface.type = VKD3D_SHADER_STRUCTURE_TYPE_INTERFACE_INFO;
    // Taken after the loop, because push_back may move the storage. The vector must outlive the
    // compile call.
    interface.bindings = bindings.data();
    interface.binding_count = static_cast<unsigned>(bindings.size());

    vkd3d_shader_compile_info info{};
    info.type = VKD3D_SHADER_STRUCTURE_TYPE_COMPILE_INFO;
    info.next = &interface;
    info.source.code = bytecode;
    info.source.size = size;
    info.source_type = VKD3D_SHADER_SOURCE_DXBC_TPF;
    info.target_type = VKD3D_SHADER_TARGET_SPIRV_BINARY;
    info.log_level = VKD3D_SHADER_LOG_WARNING;
    vkd3d_shader_code code{};
    char* messages = nullptr;
    const int result = s_api.vkd3d_shader_compile(&info, &code, &messages);
    // Messages can accompany a success as well, so a filled log does not mean failure.
    if (messages != nullptr) {
        log += messages;
        s_api.vkd3d_shader_free_messages(messages);
    }
    if (result < 0) {
        if (log.empty())
            log = "vkd3d-shader failed with " + std::to_string(result) + "\n";
        return false;
    }
    // The size is in bytes and SPIR-V is made of 32-bit words: 4000 bytes give 1000 words. Copying
    // them lets the library's buffer be freed at once.
    spirv.assign(static_cast<const uint32_t*>(code.code), static_cast<const uint32_t*>(code.code) + code.size / 4);
    s_api.vkd3d_shader_free_shader_code(&code);
    return true;
}

// Destroys the context on every return path. The parsed module, compiler, resource lists and GLSL
// string belong to the context, so whatever is kept must be copied before this goes out of scope.
struct CrossContext
{
    spvc_context context = nullptr;
    ~CrossContext()
    {
        if (context != nullptr)
            s_api.spvc_context_destroy(context);
    }
};

void CollectError(void* userData, const char* error)
{
    std::string& log = *static_cast<std::string*>(userData);
    log += error;
    log += "\n";
}

// Pairs each stage input or output with its location. Variables without one are left out, as they
// have no number to be named by.
std::vector<std::pair<spvc_variable_id, uint32_t>> Interface(spvc_compiler compiler, spvc_resources resources,
                                                             spvc_resource_type type)
{
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    s_api.spvc_resources_get_resource_list_for_type(resources, type, &list, &count);
    std::vector<std::pair<spvc_variable_id, uint32_t>> out;
    for (size_t i = 0; i < count; ++i) {
        if (!s_api.spvc_compiler_has_decoration(compiler, list[i].id, SpvDecorationLocation))
            continue;
        out.emplace_back(list[i].id, s_api.spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationLocation));
    }
    return out;
}

} // namespace

// Replaces each Fma(a, b, c) with a multiply and an add. The add keeps the original result id, so
// later instructions need no change; only the product needs a new id. The input is replaced only
// after the whole module has been walked.
void SplitFusedMultiplyAdds(std::vector<uint32_t>& spirv)
{
    // The header is five words, and word 3 is the id bound: every id in the module is below it.
    if (spirv.size() < 5)
        return;
    std::vector<uint32_t> out(spirv.begin(), spirv.begin() + 5);
    uint32_t glsl = 0;
    uint32_t bound = spirv[3];
    for (size_t at = 5; at < spirv.size();) {
        // The first word of an instruction holds its length above its opcode: 0x0008000C is eight
        // words of opcode 12. A length of zero would keep the loop in place forever.
        const uint32_t words = spirv[at] >> 16;
        const uint32_t opcode = spirv[at] & 0xFFFF;
        if (words == 0 || at + words > spirv.size())
            return; // malformed: leave the module as it was, the next stage will refuse it
        // The name is stored in the instruction's words, and the limit keeps the comparison inside
        // them. Imports precede all functions, so glsl is known before the first use; without an
        // import it stays 0, which is not a valid id.
        if (opcode == kOpExtInstImport && words >= 3 &&
            std::strncmp(reinterpret_cast<const char*>(&spirv[at + 2]), "GLSL.std.450", (words - 2) * 4) == 0)
            glsl = spirv[at + 1];
        if (opcode == kOpExtInst && words == 8 && spirv[at + 3] == glsl && spirv[at + 4] == kGlslFma) {
            const uint32_t type = spirv[at + 1], result = spirv[at + 2];
            // With a bound of 100, %20 = Fma(a, b, c) becomes %100 = a * b and %20 = %100 + c, and
            // the bound rises to 101. Eight words become ten.
            const uint32_t product = bound++;
            out.insert(out.end(), {(5u << 16) | kOpFMul, type, product, spirv[at + 5], spirv[at + 6]});
            out.insert(out.end(), {(5u << 16) | kOpFAdd, type, result, product, spirv[at + 7]});
        } else {
            out.insert(out.end(), spirv.begin() + static_cast<ptrdiff_t>(at), spirv.begin() + static_cast<ptrdiff_t>(at + words));
        }
        at += words;
    }
    // The header must cover the ids added above, or they would lie outside the declared bound.
    out[3] = bound;
    spirv = std::move(out);
}

// pixelStage matters only for a vertex stage; null leaves the outputs' interpolation as
// translated. It must not be the same object as out, which is reset first.
bool TranslateShaderStage(const uint8_t* bytecode, size_t size, bool pixel, const TranslatedStage* pixelStage,
                          TranslatedStage& out)
{
    out = TranslatedStage{};
    if (!LoadTranslators(out.log))
        return false;
    std::vector<uint32_t> spirv;
    if (!CompileToSpirv(bytecode, size, spirv, out.log))
        return false;
    SplitFusedMultiplyAdds(spirv);

    CrossContext cross;
    if (s_api.spvc_context_create(&cross.context) != SPVC_SUCCESS)
        return false;
    s_api.spvc_context_set_error_callback(cross.context, CollectError, &out.log);
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_compiler_options options = nullptr;
    if (s_api.spvc_context_parse_spirv(cross.context, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
        s_api.spvc_context_create_compiler(cross.context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) != SPVC_SUCCESS ||
        s_api.spvc_compiler_create_compiler_options(compiler, &options) != SPVC_SUCCESS)
        return false;
    s_api.spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
    s_api.spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    s_api.spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
    // Without this extension GLSL 3.30 has no binding qualifiers, so blocks and samplers have to
    // be assigned from outside, by name.
    s_api.spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_FALSE);
    s_api.spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SEPARATE_SHADER_OBJECTS, SPVC_FALSE);
    // The options have no effect until installed, which must come before compiling.
    s_api.spvc_compiler_install_compiler_options(compiler, options);

    const std::string prefix = pixel ? "ps" : "vs";
    // Direct3D keeps textures and samplers apart, while GLSL 3.30 knows only the two combined.
    // This creates a combined variable for each pair the shader uses, and must run before the
    // pairs are listed below.
    if (s_api.spvc_compiler_build_combined_image_samplers(compiler) != SPVC_SUCCESS)
        return false;
    spvc_resources resources = nullptr;
    if (s_api.spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS)
        return false;

    // Constant buffers: std140 blocks of vec4 arrays, named per stage because GLSL shares block
    // names between the stages of a program.
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    s_api.spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
    for (size_t i = 0; i < count; ++i) {
        // Constant buffer bindings start at 0, so the binding is the register itself. It has to be
        // read before the decoration is removed. Register 2 of a pixel stage gives block ps_cb2
        // with instance ps_cb2_data.
        const int reg = static_cast<int>(s_api.spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding));
        const std::string name = prefix + "_cb" + std::to_string(reg);
        s_api.spvc_compiler_set_name(compiler, list[i].base_type_id, name.c_str());
        s_api.spvc_compiler_set_name(compiler, list[i].id, (name + "_data").c_str());
        s_api.spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationBinding);
        s_api.spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationDescriptorSet);
        out.constantBuffers.push_back(reg);
    }

    const spvc_combined_image_sampler* combined = nullptr;
    size_t combinedCount = 0;
    s_api.spvc_compiler_get_combined_image_samplers(compiler, &combined, &combinedCount);
    for (size_t i = 0; i < combinedCount; ++i) {
        // Subtracting the bases gives back the registers: bindings 35 and 65 are texture 3 and
        // sampler 1, named ps_t3_s1 in a pixel stage. A texture read through two samplers gives
        // two entries with different names.
        const int texture =
            static_cast<int>(s_api.spvc_compiler_get_decoration(compiler, combined[i].image_id, SpvDecorationBinding)) - kTextureBinding;
        const int sampler =
            static_cast<int>(s_api.spvc_compiler_get_decoration(compiler, combined[i].sampler_id, SpvDecorationBinding)) - kSamplerBinding;
        const std::string name = prefix + "_t" + std::to_string(texture) + "_s" + std::to_string(sampler);
        s_api.spvc_compiler_set_name(compiler, combined[i].combined_id, name.c_str());
        out.samplers.push_back({texture, sampler, name});
    }

    // Varyings link by name in GLSL 3.30: both stages call the register "varyN".
    const auto varyings = Interface(compiler, resources, pixel ? SPVC_RESOURCE_TYPE_STAGE_INPUT : SPVC_RESOURCE_TYPE_STAGE_OUTPUT);
    for (const auto& [id, location] : varyings) {
        s_api.spvc_compiler_set_name(compiler, id, ("vary" + std::to_string(location)).c_str());
        // Shifting a 32-bit value by 32 or more is undefined, so such a location gets an empty
        // mask and its interpolation is neither recorded nor copied.
        const uint32_t bit = location < 32 ? 1u << location : 0;
        // The pixel stage records its qualifiers as bits and the vertex stage applies them: a flat
        // input at location 5 sets 0x20 in flatInputs, and the vertex output vary5 is then made
        // flat as well.
        if (pixel) {
            if (s_api.spvc_compiler_has_decoration(compiler, id, SpvDecorationFlat))
                out.flatInputs |= bit;
            if (s_api.spvc_compiler_has_decoration(compiler, id, SpvDecorationNoPerspective))
                out.noPerspectiveInputs |= bit;
            if (s_api.spvc_compiler_has_decoration(compiler, id, SpvDecorationCentroid))
                out.centroidInputs |= bit;
        } else if (pixelStage != nullptr) {
            // GLSL 3.30 refuses a link whose stages disagree on a varying's interpolation.
            if (pixelStage->flatInputs & bit)
                s_api.spvc_compiler_set_decoration(compiler, id, SpvDecorationFlat, 0);
            if (pixelStage->noPerspectiveInputs & bit)
                s_api.spvc_compiler_set_decoration(compiler, id, SpvDecorationNoPerspective, 0);
            if (pixelStage->centroidInputs & bit)
                s_api.spvc_compiler_set_decoration(compiler, id, SpvDecorationCentroid, 0);
        }
    }

    const char* source = nullptr;
    // All names and decorations must be set by now, since the text is generated from them here.
    if (s_api.spvc_compiler_compile(compiler, &source) != SPVC_SUCCESS || source == nullptr)
        return false;
    // Copied because the string belongs to the context, which is destroyed on return.
    out.glsl = source;
    return true;
}
