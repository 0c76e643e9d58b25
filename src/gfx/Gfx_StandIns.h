#pragma once
// What the renderer takes from subsystems that are built elsewhere. Each declaration keeps the
// name its owner gives it; the bodies in Gfx_StandIns.cpp are placeholders until the owner lands.
#include <cstddef>
#include <cstdint>

#include "core/Matrix.h"
#include "core/Game_Data_Reader.h"
#include "core/Message_Box.h"
#include "core/Timing.h"
#include "vm/RuntimeError.h"

// Image blobs (Image_Blob.cpp): the header size of a PNG, "fioq" or "2zoq" image, false when it
// cannot be read; and its pixels, a memory-manager block (MM_FREE), null when it cannot be decoded.
bool ImageHeaderSize(const uint8_t* blob, uint32_t size, int32_t* width, int32_t* height);
uint8_t* ImageDecode(const uint8_t* blob, uint32_t size, bool allowScaling, int32_t* width, int32_t* height);


// Frame loop and debug overlay.
int64_t SpendIdleTime(int64_t microseconds);
void DebugOverlay_Draw();
void DebugTiming_Reset();
void DebugOverlay_Init();
void ProfilerBeginSample(int nameId, int category);
void ProfilerEndSample();
// True when the address lies inside the game data image or the embedded-image block, whose
// bytes are never freed by their users. The game data loader answers it (Game_Data.cpp).
bool IsInsideGameData(const void* address);

// Cameras: the active camera (null when none) and whether its view is axis-aligned orthographic.
class CCamera;
CCamera* GetActiveCamera();
bool CameraIsAxisAlignedOrtho(const CCamera* camera);

// Skeleton sprites: the atlas pages of a sprite's skeleton (0 for a sprite without one) and the
// texture index of one page.
int SkeletonSprite_AtlasPageCount(int sprite);
int SkeletonSprite_GetAtlasTexture(int sprite, int page);

// Game shaders: the current one, and their device objects across device loss.
struct CShader;
extern CShader* g_pCurrentShader;
void ShaderMakeCurrent(CShader* shader);
void ReleaseShaderObjects();
void RestoreShaderObjects();

// Vertex formats: a format id's record, null when the id is not registered.
struct VertexFormat
{
    int32_t byteSize;
    uint32_t usageMask;
};
const VertexFormat* VertexFormat_Find(int32_t id);

// Vertex buffers built by scripts: their device buffers, and the choice between the validating
// vertex writers and the release-mode ones.
void VertexBuffers_ReleaseDeviceBuffers();
void VertexBuilder_SelectWriters(bool release);
