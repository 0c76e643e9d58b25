/*
 * Compiles and links the built-in GL programs from shader text held here, and publishes them with
 * the vertex layouts that feed them. CreateBuiltinShaders has LinkProgram build each one:
 * CompileStage makes the two shaders, LinkShaderProgram joins them, and the uniform blocks and
 * sampler are then tied to fixed slots. A failure is reported and leaves 0 in that program's place
 * while the others are still built. Creating overwrites the program names without deleting them,
 * so ReleaseBuiltinShaders has to come before a second creation.
 */
#include "gfx/Builtin_Shaders.h"

#include "gfx/Graphics_Display.h"
#include "gfx/State_Manager.h"
#include "gfx/Vertex_Builder.h"
#include "platform/gpu/GL_Api.h"

#include <string>

// 0 marks a program that is not built or failed to build.
GLuint g_BuiltinPrograms[PROGRAM_COUNT];
// Points at the constant layouts below, so nothing here is ever freed; null while the program that
// decides the entry is absent.
const GR_InputLayout* g_BuiltinLayouts[LAYOUT_COUNT];

namespace {

// Matrices are stored row by row and multiply row vectors, as the engine keeps them.
const char* const kVertexCommon = R"(#version 330 core
layout(std140, row_major) uniform ModelViewProjectionConstantBuffer
{
    mat4 worldmat;
    mat4 worldviewmat;
    mat4 worldviewprojmat;
} mvp;
layout(std140) uniform MaterialConstantBuffer
{
    int lightingenable;
    int fogenable;
    float fogstart;
    float rcpfogrange;
} material;
layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec4 COLOR;
out vec4 v_colour;
out float v_fog;
float FogFactor()
{
    if (material.fogenable == 0)
        return 0.0;
    return ((vec4(POSITION, 1.0) * mvp.worldviewmat).z - material.fogstart) * material.rcpfogrange;
}
)";

// Joined behind kVertexCommon, which supplies the blocks, POSITION, COLOR, the outputs and
// FogFactor.
const char* const kVertexUntextured = R"(
void main()
{
    gl_Position = vec4(POSITION, 1.0) * mvp.worldviewprojmat;
    v_colour = COLOR;
    v_fog = FogFactor();
}
)";

const char* const kVertexTextured = R"(
layout(location = 2) in vec2 TEXCOORD;
out vec2 v_texcoord;
void main()
{
    gl_Position = vec4(POSITION, 1.0) * mvp.worldviewprojmat;
    v_colour = COLOR;
    v_texcoord = TEXCOORD;
    v_fog = FogFactor();
}
)";

// The 3-D unlit shader is the textured one with the normal among its inputs, unused.
const char* const kNormalInput = R"(
layout(location = 3) in vec3 NORMAL;
)";

// Each light takes two vec4s, hence 8 lights in 16. Light directions point away from the light, so
// a surface is lit when its normal opposes them, which is why the dot products use -n. A point
// light does not fade with distance but stops at its range, and the distance > 0 test avoids
// dividing by zero. Ambient is added after the vertex colour is applied: sum 0.5, colour 0.8 and
// ambient 0.2 give 0.6. Alpha stays the vertex's own.
const char* const kVertex3DLit = R"(
layout(location = 2) in vec2 TEXCOORD;
layout(location = 3) in vec3 NORMAL;
layout(std140) uniform LightingConstantBuffer
{
    vec4 ambientcol;
    vec4 m_dirlights[16];   // direction, colour per light
    vec4 m_pointlights[16]; // position and range, colour per light
} lighting;
out vec2 v_texcoord;
void main()
{
    gl_Position = vec4(POSITION, 1.0) * mvp.worldviewprojmat;
    vec4 colour = COLOR;
    if (material.lightingenable != 0) {
        vec3 n = normalize(NORMAL * mat3(mvp.worldmat));
        vec3 p = (vec4(POSITION, 1.0) * mvp.worldmat).xyz;
        vec4 sum = vec4(0.0);
        for (int i = 0; i < 8; ++i) {
            sum += max(dot(-n, lighting.m_dirlights[2 * i].xyz), 0.0) * lighting.m_dirlights[2 * i + 1];
            vec3 toPoint = p - lighting.m_pointlights[2 * i].xyz;
            float distance = length(toPoint);
            if (distance < lighting.m_pointlights[2 * i].w && distance > 0.0)
                sum += max(dot(-n, toPoint / distance), 0.0) * lighting.m_pointlights[2 * i + 1];
        }
        colour.rgb = min(sum.rgb * COLOR.rgb + lighting.ambientcol.rgb, vec3(1.0));
    }
    v_colour = colour;
    v_texcoord = TEXCOORD;
    v_fog = FogFactor();
}
)";

// The alpha test drops a pixel whose alpha equals alpharef as well as those below it. Fog arrives
// unclamped from the vertices and is clamped only here, after interpolation, so a triangle
// crossing the fog's start still blends correctly. With fogstart 100 and rcpfogrange 0.005, depth
// 150 gives 0.25, while depth 50 gives -0.25 and so no fog.
const char* const kPixelCommon = R"(#version 330 core
layout(std140) uniform PixelMaterialConstantBuffer
{
    int fogenable;
    int alphatestenable;
    float alpharef;
    float padding;
    vec4 fogcol;
} material;
in vec4 v_colour;
in float v_fog;
out vec4 fragColour;
vec4 Finish(vec4 c)
{
    if (material.alphatestenable != 0 && material.alpharef >= c.a)
        discard;
    if (material.fogenable != 0)
        c.rgb = mix(c.rgb, material.fogcol.rgb, clamp(v_fog, 0.0, 1.0));
    return c;
}
)";

// With alpha testing and fog both off the pixel shaders finish without a branch: a software
// rasterizer runs every pixel through the whole shader, and the tests cost it more than the
// sampling does.
const char* const kPixelPlainCommon = R"(#version 330 core
in vec4 v_colour;
in float v_fog;
out vec4 fragColour;
vec4 Finish(vec4 c)
{
    return c;
}
)";

// LinkProgram looks the sampler up by the name simpleTexture, so a rename must be made in both
// places.
const char* const kPixelTextured = R"(
uniform sampler2D simpleTexture;
in vec2 v_texcoord;
void main()
{
    fragColour = Finish(texture(simpleTexture, v_texcoord) * v_colour);
}
)";

const char* const kPixelUntextured = R"(
void main()
{
    fragColour = Finish(v_colour);
}
)";

// Stride, element count, then location, components, type, normalised and byte offset for each
// element. The colour's four bytes are normalised, so 255 reaches the shader as 1.0.
constexpr GR_InputLayout kLayout16 = {16, 2, {{ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, 0}, {ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, 12}}};
// Texture coordinates come first in this vertex and the position last: 8 + 4 + 12 bytes make 24.
constexpr GR_InputLayout kLayout24 = {24,
                                      3,
                                      {{ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, 12},
                                       {ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, 8},
                                       {ATTRIB_TEXCOORD, 2, GL_FLOAT, GL_FALSE, 0}}};
constexpr GR_InputLayout kLayout36 = {36,
                                      4,
                                      {{ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, 0},
                                       {ATTRIB_NORMAL, 3, GL_FLOAT, GL_FALSE, 12},
                                       {ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, 24},
                                       {ATTRIB_TEXCOORD, 2, GL_FLOAT, GL_FALSE, 28}}};

// Returns 0 on failure, after reporting the compiler's log under callText and deleting the shader.
// The common text must stay first of the three, since it holds the #version line that GLSL wants
// ahead of everything else.
GLuint CompileStage(GLenum stage, const char* common, const char* extra, const char* body, const char* callText)
{
    GLuint shader = g_GL.CreateShader(stage);
    const char* sources[3] = {common, extra, body};
    g_GL.ShaderSource(shader, 3, sources, nullptr);
    g_GL.CompileShader(shader);
    GLint ok = GL_FALSE;
    g_GL.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = {};
        g_GL.GetShaderInfoLog(shader, sizeof log, nullptr, log);
        GR_ReportFailure(log, callText, __LINE__, __FILE__);
        g_GL.DeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint LinkProgram(const char* vertexExtra, const char* vertexBody, const char* pixelBody,
                   const char* pixelCommon = kPixelCommon)
{
    // Both stages are compiled before either is checked, so errors in both are reported in one
    // run.
    GLuint vs = CompileStage(GL_VERTEX_SHADER, kVertexCommon, vertexExtra, vertexBody, "GR_D3D_Device->CreateVertexShader");
    GLuint ps = CompileStage(GL_FRAGMENT_SHADER, pixelCommon, "", pixelBody, "GR_D3D_Device->CreatePixelShader");
    if (vs == 0 || ps == 0) {
        // GL ignores a delete of 0, so this frees whichever stage did compile.
        g_GL.DeleteShader(vs);
        g_GL.DeleteShader(ps);
        return 0;
    }
    char log[1024] = {};
    // The shaders are consumed by this call even when linking fails, so the failure path has none
    // to delete.
    const GLuint program = LinkShaderProgram(vs, ps, log, sizeof log);
    if (program == 0) {
        GR_ReportFailure(log, "GR_D3D_Device->CreateInputLayout", __LINE__, __FILE__);
        return 0;
    }
    // The names must match the blocks in the shader text exactly. GLSL 3.30 has no binding
    // qualifier of its own, so the slots are assigned from here.
    static const struct
    {
        const char* name;
        GLuint binding;
    } kBlocks[] = {{"ModelViewProjectionConstantBuffer", UBO_MVP},
                   {"MaterialConstantBuffer", UBO_VERTEX_MATERIAL},
                   {"LightingConstantBuffer", UBO_LIGHTING},
                   {"PixelMaterialConstantBuffer", UBO_PIXEL_MATERIAL}};
    for (const auto& block : kBlocks) {
        const GLuint index = g_GL.GetUniformBlockIndex(program, block.name);
        // A program lacks the blocks its text does not declare, such as lighting outside the lit
        // shader; those are skipped.
        if (index != GL_INVALID_INDEX)
            g_GL.UniformBlockBinding(program, index, block.binding);
    }
    const GLint sampler = g_GL.GetUniformLocation(program, "simpleTexture");
    if (sampler >= 0) {
        // Uniform1i writes to the program in use, so this one is bound briefly to point its
        // sampler at texture unit 0. No program is left bound afterwards.
        g_GL.UseProgram(program);
        g_GL.Uniform1i(sampler, 0);
        g_GL.UseProgram(0);
    }
    return program;
}

} // namespace

void CreateBuiltinShaders()
{
    // Runs even when there is no device and no program gets built.
    ReleaseVertexBuffers();
    if (!GraphicsHasDevice())
        return;
    g_BuiltinPrograms[PROGRAM_UNTEXTURED] = LinkProgram("", kVertexUntextured, kPixelUntextured);
    g_BuiltinPrograms[PROGRAM_TEXTURED] = LinkProgram("", kVertexTextured, kPixelTextured);
    g_BuiltinPrograms[PROGRAM_3D_UNLIT] = LinkProgram(kNormalInput, kVertexTextured, kPixelTextured);
    g_BuiltinPrograms[PROGRAM_3D_LIT] = LinkProgram("", kVertex3DLit, kPixelTextured);
    // The plain variants reuse the same vertex text, so they read the same inputs as their full
    // counterparts.
    g_BuiltinPrograms[PROGRAM_UNTEXTURED_PLAIN] = LinkProgram("", kVertexUntextured, kPixelUntextured, kPixelPlainCommon);
    g_BuiltinPrograms[PROGRAM_TEXTURED_PLAIN] = LinkProgram("", kVertexTextured, kPixelTextured, kPixelPlainCommon);
    // Only these three programs decide whether a layout is offered; the lit and plain ones do not
    // affect it.
    g_BuiltinLayouts[LAYOUT_36] = g_BuiltinPrograms[PROGRAM_3D_UNLIT] != 0 ? &kLayout36 : nullptr;
    g_BuiltinLayouts[LAYOUT_16] = g_BuiltinPrograms[PROGRAM_UNTEXTURED] != 0 ? &kLayout16 : nullptr;
    g_BuiltinLayouts[LAYOUT_24] = g_BuiltinPrograms[PROGRAM_TEXTURED] != 0 ? &kLayout24 : nullptr;
}

void ReleaseBuiltinShaders()
{
    for (GLuint& program : g_BuiltinPrograms) {
        // Without GL loaded there is no function to call, but the name is still cleared. Clearing
        // also makes a repeated release harmless.
        if (program != 0 && GL_Loaded())
            g_GL.DeleteProgram(program);
        program = 0;
    }
    for (const GR_InputLayout*& layout : g_BuiltinLayouts)
        layout = nullptr;
}

// Takes over both shaders whatever the outcome, so callers must not use or delete them afterwards.
// The log is written only on failure, when 0 is returned.
GLuint LinkShaderProgram(GLuint vs, GLuint ps, char* log, int logSize)
{
    const GLuint program = g_GL.CreateProgram();
    g_GL.AttachShader(program, vs);
    g_GL.AttachShader(program, ps);
    g_GL.LinkProgram(program);
    // An attached shader is only marked for deletion, so it goes when the program does.
    g_GL.DeleteShader(vs);
    g_GL.DeleteShader(ps);
    GLint ok = GL_FALSE;
    g_GL.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE)
        return program;
    g_GL.GetProgramInfoLog(program, logSize, nullptr, log);
    g_GL.DeleteProgram(program);
    return 0;
}
