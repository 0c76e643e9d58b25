#include "platform/gpu/GL_Api.h"

#include <SDL.h>
#include <cstring>

GL_Api g_GL;

bool GL_HasExtension(const char* name)
{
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
    g_GL.hasS3TC = GL_HasExtension("GL_EXT_texture_compression_s3tc");
    return true;
}

void GL_UnloadFunctions()
{
    g_GL = GL_Api{};
}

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
