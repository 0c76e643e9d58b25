/*
 * Fills the g_GL table in one of two ways: GL_LoadFunctions resolves the entry points at once,
 * while GL_DeferFunctions installs stand-bys that run a bring-up callback on the first call. The
 * callback is expected to end in GL_LoadFunctions, which replaces the stand-bys, so later calls go
 * straight to the driver.
 */
#include "platform/gpu/GL_Api.h"

#include <SDL.h>
#include <cstring>
#include <type_traits>

GL_Api g_GL;

namespace {

bool s_loaded = false;
bool (*s_bringUp)() = nullptr;

template <typename F, F GL_Api::*Member>
struct GL_StandBy;

// Takes the pointer type apart so that each stand-by has its entry's exact signature. The member
// is a template argument because a plain GL function has no other way to know which entry it
// stands for.
template <typename R, typename... A, R(APIENTRY* GL_Api::*Member)(A...)>
struct GL_StandBy<R(APIENTRY*)(A...), Member>
{
    static R APIENTRY Call(A... args)
    {
        // GL_Loaded() guards against a bring-up that reported success yet left the stand-bys in
        // place: forwarding would call this function again without end.
        if (s_bringUp == nullptr || !s_bringUp() || !GL_Loaded()) {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R{};
        }
        // Reads the table again, since the bring-up has replaced this entry with the real
        // function.
        return (g_GL.*Member)(args...);
    }
};

} // namespace

bool GL_HasExtension(const char* name)
{
    // Stays 0 if the query writes nothing, and the loop is then skipped.
    GLint count = 0;
    g_GL.GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* ext = reinterpret_cast<const char*>(g_GL.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (ext != nullptr && std::strcmp(ext, name) == 0)
            return true;
    }
    return false;
}

bool GL_LoadFunctions(const char** missing)
{
    g_GL = GL_Api{};
    s_loaded = false;
#define GL_API_LOAD(type, name)                                                                     \
    g_GL.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                         \
    if (g_GL.name == nullptr) {                                                                     \
        *missing = "gl" #name;                                                                      \
        return false;                                                                               \
    }
    GL_API_FUNCTIONS(GL_API_LOAD)
#undef GL_API_LOAD
#define GL_API_LOAD_OPTIONAL(type, name) g_GL.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));
    GL_API_OPTIONAL_FUNCTIONS(GL_API_LOAD_OPTIONAL)
#undef GL_API_LOAD_OPTIONAL
    g_GL.hasAnisotropy = GL_HasExtension("GL_ARB_texture_filter_anisotropic") || GL_HasExtension("GL_EXT_texture_filter_anisotropic");
    // Extension checks call through g_GL, so they must come after GetIntegerv and GetStringi are
    // loaded.
    g_GL.hasS3TC = GL_HasExtension("GL_EXT_texture_compression_s3tc");
    // Set last, so GL_Loaded is true only once every required function was found.
    s_loaded = true;
    s_bringUp = nullptr;
    return true;
}

void GL_UnloadFunctions()
{
    g_GL = GL_Api{};
    s_loaded = false;
    s_bringUp = nullptr;
}

bool GL_Loaded()
{
    return s_loaded;
}

void GL_DeferFunctions(bool (*bringUp)())
{
    g_GL = GL_Api{};
    s_loaded = false;
    s_bringUp = bringUp;
// Optional entries get no stand-by and stay null until the real load.
#define GL_API_STAND_BY(type, name) g_GL.name = &GL_StandBy<type, &GL_Api::name>::Call;
    GL_API_FUNCTIONS(GL_API_STAND_BY)
#undef GL_API_STAND_BY
}

// Returns string literals, which the caller must not free.
const char* GL_ErrorName(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    case 0x0507: return "GL_CONTEXT_LOST";
    default: return "GL error";
    }
}
