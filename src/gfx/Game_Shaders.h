#pragma once
// Game shaders: the SHDR chunk's reader, the current shader, and their device objects across
// device loss.

struct ChunkReader;
struct CShader;

bool Shader_Load(const ChunkReader& chunk);
extern CShader* g_pCurrentShader;
void ShaderMakeCurrent(CShader* shader);
void ReleaseShaderObjects();
void RestoreShaderObjects();
