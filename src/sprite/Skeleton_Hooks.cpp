// The renderer finds the atlas pages of skeleton sprites through the hooks filled here.
#include "sprite/Skeleton_Sprite.h"

#include "gfx/Graphics_Hooks.h"

namespace {
const bool s_GraphicsHooksFilled = (g_GraphicsHooks.skeletonAtlasPageCount = SkeletonSprite_AtlasPageCount,
                                    g_GraphicsHooks.skeletonAtlasTexture = SkeletonSprite_GetAtlasTexture, true);
} // namespace
