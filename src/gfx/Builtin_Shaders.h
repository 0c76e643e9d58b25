#pragma once
// The built-in shaders in GLSL 330 and the input layouts of the three built-in vertex strides.
#include <SDL_opengl.h>

#include <cstdint>

// Attribute locations shared by every built-in program and layout.
enum : GLuint
{
    ATTRIB_POSITION = 0,
    ATTRIB_COLOR = 1,
    ATTRIB_TEXCOORD = 2,
    ATTRIB_NORMAL = 3,
    ATTRIB_COUNT = 4,
};

struct GR_InputElement
{
    GLuint location;
    GLint components;
    GLenum type;
    GLboolean normalised;
    int32_t offset;
    GLboolean integer; // fed to an integer shader input unconverted
};

struct GR_InputLayout
{
    int32_t stride;
    int count;
    GR_InputElement elements[ATTRIB_COUNT];
};

// The built-in pairs of vertex and pixel shader.
enum : int
{
    PROGRAM_UNTEXTURED = 0, // 2-D untextured vertex shader, untextured pixel shader
    PROGRAM_TEXTURED = 1,   // 2-D textured vertex shader, textured pixel shader
    PROGRAM_3D_UNLIT = 2,   // 3-D unlit vertex shader, textured pixel shader
    PROGRAM_3D_LIT = 3,     // 3-D lit vertex shader, textured pixel shader
    // The 2-D pairs again, for draws with alpha testing and fog off: the same pixels, no tests.
    PROGRAM_UNTEXTURED_PLAIN = 4,
    PROGRAM_TEXTURED_PLAIN = 5,
    PROGRAM_COUNT = 6,
};

enum : int
{
    LAYOUT_16 = 0,
    LAYOUT_24 = 1,
    LAYOUT_36 = 2,
    LAYOUT_COUNT = 3,
};

extern GLuint g_BuiltinPrograms[PROGRAM_COUNT];
extern const GR_InputLayout* g_BuiltinLayouts[LAYOUT_COUNT]; // null until made

void CreateBuiltinShaders();
// The layout that feeds a vertex format (by id) to a built-in program, cached per program and
// format; null for an unknown format or one without any of the program's inputs.
const GR_InputLayout* BuiltinFormatLayout(int program, int32_t key);
// Forgets the cached format layouts (with the programs, at device release).
void ReleaseBuiltinFormatLayouts();
// Releases the programs and layouts (called by ReleaseVertexBuffers).
void ReleaseBuiltinShaders();

// Links a vertex and a pixel stage into a program and deletes both stages. On failure: 0, with the
// link log in log.
GLuint LinkShaderProgram(GLuint vs, GLuint ps, char* log, int logSize);
