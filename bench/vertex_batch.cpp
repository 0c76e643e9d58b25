// Quads per second through the vertex batch into an offscreen target, against a minimal
// hand-written GL loop that draws the same quads into a framebuffer object of the same size.
// Real time counts: the rasteriser's own threads do much of the work.
#include "shell/Window_Main.h"
#include "gfx/Builtin_Shaders.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_Present.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"
#include "platform/gpu/GL_Api.h"
#include "platform/window/Main_Window.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Draws the same 20,000 textured quads in two ways: through the renderer's AllocVerts batch, and
// through a single buffer and draw call issued directly to GL. StartRenderer, SmallTexture and
// QuadVertices serve both, so context, texture and geometry match. Each iteration ends in Finish,
// which makes the time include the drawing and not just the queueing of commands. The direct GL
// benchmark changes bindings in the context it shares with the renderer, so it has to restore them
// before it returns.
constexpr int kTarget = 256;
constexpr int kQuads = 20000;
constexpr float kQuadSide = 4.0f;

// The layout is shared by both paths: 24 bytes, with texture coordinates at offset 0, colour at 8
// and position at 12. A change here must also reach the stride given to AllocVerts and the
// attribute offsets in BM_HandWrittenGL.
struct Vertex24
{
    float u, v;
    uint32_t colour;
    float x, y, z;
};

// Starts once per process and remembers the result. After a failure, later calls return false
// without trying again, so each benchmark skips itself.
bool StartRenderer()
{
    static bool started = false;
    static bool ok = false;
    if (started)
        return ok;
    started = true;
    // The final 0 keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    CreateMainWindow(kTarget, kTarget);
    ok = g_hMainWindow != nullptr && GR_D3D_Init(g_hMainWindow, kTarget, kTarget, 0) && BeginFrame();
    return ok;
}

GR_Texture* SmallTexture()
{
    static GR_Texture* texture = nullptr;
    if (texture == nullptr) {
        std::vector<uint32_t> pixels(16 * 16, 0xFF80C0FF);
        texture = CreateTexture(16, 16, 0, 0, 6);
        SetTexturePixels(texture, 16, 16, reinterpret_cast<const uint8_t*>(pixels.data()));
    }
    return texture;
}

// Writes two triangles that share the corners 0 and 2. Taking the remainder by 252 keeps x and y
// at 251 or less, so the far edge stays within the 256 target. Quad 40, for example, starts at x
// 280 % 252 = 28 and y 520 % 252 = 16. The positions repeat every 252 quads, so the quads overlap
// heavily and blend over one another.
void QuadVertices(Vertex24* out, int i)
{
    const float x = static_cast<float>((i * 7) % (kTarget - 4));
    const float y = static_cast<float>((i * 13) % (kTarget - 4));
    const float x1 = x + kQuadSide;
    const float y1 = y + kQuadSide;
    const uint32_t c = 0xFFFFFFFF;
    out[0] = {0, 0, c, x, y, 0};
    out[1] = {1, 0, c, x1, y, 0};
    out[2] = {1, 1, c, x1, y1, 0};
    out[3] = {0, 0, c, x, y, 0};
    out[4] = {1, 1, c, x1, y1, 0};
    out[5] = {0, 1, c, x, y1, 0};
}

void BM_VertexBatch(benchmark::State& state)
{
    if (!StartRenderer()) {
        state.SkipWithError("no GL context");
        return;
    }
    GR_Texture* texture = SmallTexture();
    // The counter is a running total, so the draws of this run are the difference from this value,
    // divided by the iterations at the end.
    const int drawsBefore = g_DrawCallCount;
    for (auto _ : state) {
        for (int i = 0; i < kQuads; ++i)
            QuadVertices(static_cast<Vertex24*>(AllocVerts(PRIM_TRIANGLELIST, texture, 24, 6)), i);
        FlushVerts();
        BatchEndFrame(); // one frame per iteration, as scene end does
        g_GL.Finish();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
    state.counters["draws_per_frame"] =
        static_cast<double>(g_DrawCallCount - drawsBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_VertexBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

const char* const kHandVertex = R"(#version 330 core
uniform mat4 mvp;
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 texcoord;
out vec4 v_colour;
out vec2 v_texcoord;
void main()
{
    gl_Position = mvp * vec4(position, 1.0);
    v_colour = colour;
    v_texcoord = texcoord;
}
)";

const char* const kHandPixel = R"(#version 330 core
uniform sampler2D tex;
in vec4 v_colour;
in vec2 v_texcoord;
out vec4 fragColour;
void main()
{
    fragColour = texture(tex, v_texcoord) * v_colour;
}
)";

GLuint HandProgram()
{
    GLuint vs = g_GL.CreateShader(GL_VERTEX_SHADER);
    g_GL.ShaderSource(vs, 1, &kHandVertex, nullptr);
    g_GL.CompileShader(vs);
    GLuint ps = g_GL.CreateShader(GL_FRAGMENT_SHADER);
    g_GL.ShaderSource(ps, 1, &kHandPixel, nullptr);
    g_GL.CompileShader(ps);
    GLuint program = g_GL.CreateProgram();
    g_GL.AttachShader(program, vs);
    g_GL.AttachShader(program, ps);
    g_GL.LinkProgram(program);
    // The shaders are still attached, so GL only marks them here and frees them along with the
    // program.
    g_GL.DeleteShader(vs);
    g_GL.DeleteShader(ps);
    return program;
}

void BM_HandWrittenGL(benchmark::State& state)
{
    if (!StartRenderer()) {
        state.SkipWithError("no GL context");
        return;
    }
    GR_Texture* texture = SmallTexture();
    // Comes before texture->pObjects is read for the bind further down.
    EnsureD3DTexture(texture, false, -1);
    GLuint target = 0;
    GLuint fbo = 0;
    g_GL.GenTextures(1, &target);
    g_GL.BindTexture(GL_TEXTURE_2D, target);
    // The null pointer allocates the storage without uploading pixels.
    g_GL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTarget, kTarget, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g_GL.GenFramebuffers(1, &fbo);
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    g_GL.Viewport(0, 0, kTarget, kTarget);
    // With scissor, depth and culling off, no quad is clipped or rejected by state the renderer
    // left behind. The flipped y axis also reverses the winding, which culling could act on.
    g_GL.Disable(GL_SCISSOR_TEST);
    g_GL.Disable(GL_DEPTH_TEST);
    g_GL.Disable(GL_CULL_FACE);
    g_GL.Enable(GL_BLEND);
    g_GL.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GLuint program = HandProgram();
    g_GL.UseProgram(program);
    // Maps pixels to clip space with y pointing down: x 0 becomes -1 and x 256 becomes 1, while y
    // 0 becomes 1 and y 256 becomes -1. The translation stands in the last row here.
    const float mvp[16] = {2.0f / kTarget, 0, 0, 0, 0, -2.0f / kTarget, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    // Column-major for GL: the translation goes in the last column.
    float columnMajor[16];
    // Transposes mvp, which moves the translation to indices 3 and 7. The upload passes GL_TRUE,
    // so GL reads the array row by row and the translation ends up in the last column, where the
    // shader's mvp * vec4 needs it. The loop and that flag must change together.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            columnMajor[4 * c + r] = mvp[4 * r + c];
    const GLint location = g_GL.GetUniformLocation(program, "mvp");
    auto uniformMatrix = reinterpret_cast<PFNGLUNIFORMMATRIX4FVPROC>(SDL_GL_GetProcAddress("glUniformMatrix4fv"));
    uniformMatrix(location, 1, GL_TRUE, columnMajor);
    g_GL.ActiveTexture(GL_TEXTURE0);
    g_GL.BindTexture(GL_TEXTURE_2D, texture->pObjects->texture);
    // A bound sampler object would override the texture's own parameters, so it is removed for the
    // filter set next to apply.
    g_GL.BindSampler(0, 0);
    g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    GLuint vao = 0;
    GLuint vbo = 0;
    g_GL.GenVertexArrays(1, &vao);
    g_GL.BindVertexArray(vao);
    g_GL.GenBuffers(1, &vbo);
    g_GL.BindBuffer(GL_ARRAY_BUFFER, vbo);
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(sizeof(Vertex24)) * 6 * kQuads;
    g_GL.BufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
    // Each call records the buffer bound at that moment, so vbo must be bound first. The locations
    // match those in kHandVertex, and GL_TRUE on the colour scales bytes of 0 to 255 to 0.0 to
    // 1.0.
    g_GL.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex24), reinterpret_cast<void*>(12));
    g_GL.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex24), reinterpret_cast<void*>(8));
    g_GL.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex24), nullptr);
    for (GLuint i = 0; i < 3; ++i)
        g_GL.EnableVertexAttribArray(i);
    std::vector<Vertex24> vertices(6 * kQuads);
    for (auto _ : state) {
        for (int i = 0; i < kQuads; ++i)
            QuadVertices(&vertices[6 * static_cast<size_t>(i)], i);
        // Invalidating lets the driver drop the old contents instead of waiting for them, which is
        // fine because the copy rewrites all 2,880,000 bytes. The buffer must be unmapped before
        // the draw.
        void* dest = g_GL.MapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
        std::memcpy(dest, vertices.data(), static_cast<size_t>(bytes));
        g_GL.UnmapBuffer(GL_ARRAY_BUFFER);
        g_GL.DrawArrays(GL_TRIANGLES, 0, 6 * kQuads);
        g_GL.Finish();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
    // Deleting the bound buffer, vertex array and framebuffer resets those bindings to zero. The
    // program is still in use, so GL frees it only once another replaces it.
    g_GL.DeleteBuffers(1, &vbo);
    g_GL.DeleteVertexArrays(1, &vao);
    g_GL.DeleteProgram(program);
    g_GL.DeleteFramebuffers(1, &fbo);
    g_GL.DeleteTextures(1, &target);
    // Hand the renderer its own bindings back.
    g_GL.Enable(GL_SCISSOR_TEST);
    ReleaseVertexBuffers();
    CreateBuiltinShaders();
    BindRenderTargets();
}
BENCHMARK(BM_HandWrittenGL)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
