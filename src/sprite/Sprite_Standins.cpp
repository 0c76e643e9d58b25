// STAND-IN: skeleton sprites, until their reader and drawer are built. Skeleton payloads are left
// unread, so a skeleton sprite holds no skeleton data and draws nothing.
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Class.h"

CInstance* g_pSkeletonDrawInstance = nullptr;

// STAND-IN: skeleton drawing poses the skeleton; nothing is drawn yet.
void CSkeletonSprite::DrawInstance(float, float, float, float, float, float, uint32_t, float) {}
// STAND-IN: the skeleton's slot search; no slot is found.
bool CSkeletonSprite::FindSlotsAtPoint(CInstance*, float, float, int) { return false; }

// STAND-IN: a skeleton's atlas pages come with its reader; until then it has none.
int CSkeletonSprite::GetAtlasPageCount() const { return 0; }
int CSkeletonSprite::GetAtlasTexture(int) const { return -1; }

// STAND-IN: skeleton files are not read yet; no path makes a skeleton.
bool CSkeletonSprite::LoadFromFiles(const char*) { return false; }
