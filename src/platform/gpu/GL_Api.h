#pragma once
// The OpenGL entry points the renderer uses, loaded once per context through SDL. Calls go through
// g_GL (g_GL.Clear(...)) so that no symbol of the system GL library is bound at link time and a
// context that lacks a function is detected at creation instead of crashing at the first draw.
#include <SDL_opengl.h>

#define GL_API_FUNCTIONS(X)                                                                          \
    X(decltype(&::glClear), Clear)                                                           \
    X(decltype(&::glClearColor), ClearColor)                                                 \
    X(PFNGLCLEARBUFFERFVPROC, ClearBufferfv)                                                         \
    X(PFNGLCLEARBUFFERFIPROC, ClearBufferfi)                                                         \
    X(decltype(&::glViewport), Viewport)                                    \
    X(decltype(&::glScissor), Scissor)                                     \
    X(decltype(&::glEnable), Enable)                                                              \
    X(decltype(&::glDisable), Disable)                                                             \
    X(decltype(&::glGetError), GetError)                                                            \
    X(decltype(&::glGetIntegerv), GetIntegerv)                                                 \
    X(decltype(&::glGetString), GetString)                                                 \
    X(PFNGLGETSTRINGIPROC, GetStringi)                                                               \
    X(decltype(&::glFinish), Finish)                                                                \
    X(decltype(&::glFlush), Flush)                                                                 \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                                                 \
    X(PFNGLBLENDEQUATIONPROC, BlendEquation)                                                         \
    X(PFNGLBLENDCOLORPROC, BlendColor)                                                               \
    X(decltype(&::glColorMask), ColorMask)                       \
    X(decltype(&::glDepthFunc), DepthFunc)                                                           \
    X(decltype(&::glDepthMask), DepthMask)                                                        \
    X(decltype(&::glStencilFunc), StencilFunc)                                          \
    X(decltype(&::glStencilOp), StencilOp)                                           \
    X(decltype(&::glStencilMask), StencilMask)                                                         \
    X(decltype(&::glCullFace), CullFace)                                                            \
    X(decltype(&::glFrontFace), FrontFace)                                                           \
    X(decltype(&::glPolygonMode), PolygonMode)                                                 \
    X(decltype(&::glReadPixels), ReadPixels)           \
    X(decltype(&::glPixelStorei), PixelStorei)                                                  \
    X(decltype(&::glGenTextures), GenTextures)                                               \
    X(decltype(&::glDeleteTextures), DeleteTextures)                                      \
    X(decltype(&::glBindTexture), BindTexture)                                                 \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                         \
    X(decltype(&::glTexImage2D), TexImage2D)                                                                                    \
    X(decltype(&::glTexSubImage2D), TexSubImage2D)                                                                                 \
    X(decltype(&::glTexParameteri), TexParameteri)                                        \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                                     \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                               \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                     \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                           \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                                     \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                       \
    X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                                                             \
    X(decltype(&::glReadBuffer), ReadBuffer)                                                          \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                                                     \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                                                   \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                                             \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                                                   \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample)                       \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                               \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                         \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                               \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                               \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                                         \
    X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange)                                                       \
    X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                                                             \
    X(PFNGLBINDBUFFERBASEPROC, BindBufferBase)                                                       \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                     \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                               \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                     \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                             \
    X(PFNGLVERTEXATTRIBIPOINTERPROC, VertexAttribIPointer)                                           \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                     \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)                                   \
    X(decltype(&::glDrawArrays), DrawArrays)                                          \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                           \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                           \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                         \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                             \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                                   \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                           \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                         \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                           \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                                               \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                             \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                           \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                                 \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                         \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                               \
    X(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex)                                           \
    X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding)                                             \
    X(PFNGLGETACTIVEUNIFORMBLOCKIVPROC, GetActiveUniformBlockiv)                                             \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                               \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                                 \
    X(PFNGLGENSAMPLERSPROC, GenSamplers)                                                             \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                                                       \
    X(PFNGLBINDSAMPLERPROC, BindSampler)                                                             \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                                                 \
    X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                                                 \
    X(PFNGLCLIPCONTROLPROC, ClipControl)                                                             \
    X(PFNGLFENCESYNCPROC, FenceSync)                                                                 \
    X(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync)                                                       \
    X(PFNGLDELETESYNCPROC, DeleteSync)

// Optional entry points: null when the context does not offer them.
#define GL_API_OPTIONAL_FUNCTIONS(X) X(PFNGLGETGRAPHICSRESETSTATUSPROC, GetGraphicsResetStatus)

struct GL_Api
{
#define GL_API_MEMBER(type, name) type name = nullptr;
    GL_API_FUNCTIONS(GL_API_MEMBER)
    GL_API_OPTIONAL_FUNCTIONS(GL_API_MEMBER)
#undef GL_API_MEMBER
    bool hasAnisotropy = false;
    bool hasS3TC = false;
};

extern GL_Api g_GL;

// Loads every entry point for the current context. False, with the name of the first missing
// required function in *missing, when the context cannot serve the renderer.
bool GL_LoadFunctions(const char** missing);

// True when the current context lists the extension.
bool GL_HasExtension(const char* name);

// Forgets every entry point (no context is current any more).
void GL_UnloadFunctions();

// True while the entry points of a current context are loaded (not forgotten, not deferred).
bool GL_Loaded();

// Fills every required entry point with a stand-by that first calls bringUp (which creates the
// context and loads the real entry points) and then forwards the call. A device that comes up
// only when first used needs no check at each call site: whatever GL call comes first brings it
// up. When bringUp fails, the stand-bys do nothing and return zero.
void GL_DeferFunctions(bool (*bringUp)());

// The symbolic name of a GL error code ("GL_INVALID_OPERATION"), or "GL error" for an unknown one.
const char* GL_ErrorName(GLenum error);

#ifndef GL_TEXTURE_MAX_ANISOTROPY
#define GL_TEXTURE_MAX_ANISOTROPY 0x84FE
#endif
