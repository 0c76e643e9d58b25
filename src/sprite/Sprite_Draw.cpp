// The nine draw operations of a sprite: frame choice, culling against the visible rectangle, and
// dispatch on the kind and the nine-slice state.
#include "sprite/Sprite_Class.h"

#include "core/Frame_Timer.h"
#include "core/Game_Data_Reader.h"
#include "core/Message_Box.h"
#include "core/Timing.h"
#include "gfx/Graphics_Hooks.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_TextureDraw.h"
#include "core/Console.h"
#include "sprite/NineSlice_Data.h"
#include "sprite/Skeleton_Instance.h"
#include "sprite/Skeleton_Runtime.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Profiling.h"
#include "sprite/Vector_Sprite.h"
#include "vm/RuntimeError.h"

#include <algorithm>
#include <cmath>

// DrawInstance and DrawInstanceSimple return without drawing while this hook is null, because it
// fills the SpriteInstanceState they work from.
SpriteReadInstanceHook g_SpriteReadInstance = nullptr;
bool g_SwfAAEnabled = false;
float g_SwfAALevel = 1.0f;
bool g_SkeletonBlendModesEnabled = false;

namespace {

constexpr float kPi = 3.1415927f;
constexpr uint32_t kWhite = 0xFFFFFF;
using Sample = SpriteProfilerSample;

// The page entry and texture calls take radians, while DrawVector, the nine-slice and the skeleton
// are handed the angle in degrees unchanged. 90 becomes about 1.5708.
inline float Radians(float degrees)
{
    return degrees * kPi / 180.0f;
}

// The point, grown by the reach, meets the visible rectangle; or culling cannot be trusted.
bool Visible(float x, float y, float reach, bool skeleton)
{
    // Has to come before g_ModelViewBounds is read, since a set dirty flag means the bounds may
    // still describe earlier matrices.
    if (g_MatricesDirty)
        UpdateModelViewBounds();
    // A skeleton passes whatever its reach, so the radius the callers work out has no effect for
    // that kind.
    if (g_CullingDisabled || skeleton)
        return true;
    const GR_Bounds& b = g_ModelViewBounds;
    // Each side is compared on its own, so the test is against the rectangle widened by the reach,
    // and touching the edge counts as visible. With left 0, right 640 and reach 20, x = -20 passes
    // and x = -21 fails, as does x = 661.
    if (b.top - y <= reach && y - b.bottom <= reach && b.left - x <= reach && x - b.right <= reach)
        return true;
    // Reached only for a point outside the widened rectangle. The hook is asked only for version 2
    // data, because the flag is tested first.
    return g_IsVersion2Data && g_GraphicsHooks.activeCameraTransforms();
}

// A failed draw is only logged and the caller carries on. The format must hold exactly one %s; a
// null name is replaced by an empty string because %s needs a valid pointer.
void ReportFailure(const char* format, const CSprite* sprite)
{
    g_pDebugConsole->Printf(format, sprite->name != nullptr ? sprite->name : "");
}

// Shared by DrawPart, DrawGeneral, DrawPos and DrawTiled, which have no nine-slice path. The other
// draws hand such a sprite to nineSlice->Draw.
void RefuseNineSlice()
{
    RuntimeError("This function can't be used to draw sprites that have nine-slice drawing enabled");
}

} // namespace

// The result depends on g_pSkeletonDrawInstance, which DrawInstance and DrawInstanceSimple set
// just before calling and clear afterwards. Callers test skeleton for null first, since it is
// dereferenced here without a check.
float CSprite::SkeletonFrame(float frame) const
{
    // The instance being drawn counts frames of its own animation; otherwise the first animation
    // plays at the sprite's rate.
    CSkeletonInstance* own = g_pSkeletonDrawInstance != nullptr && g_SkeletonInstanceHooks.skeletonOf != nullptr
                                 ? g_SkeletonInstanceHooks.skeletonOf(g_pSkeletonDrawInstance)
                                 : nullptr;
    if (own != nullptr)
        return WrapFloat(frame, own->GetFrameCount(this, 0));
    const SkSkeletonData* data = skeleton->GetSkeletonData();
    // Missing data or an empty animation list gives a duration of 0, which keeps animations[0]
    // from being read when it does not exist.
    const float duration = data != nullptr && !data->animations.empty() ? data->animations[0]->duration : 0.0f;
    const float fps = float(g_FrameTimer.GetFPS());
    // With unit 0 playbackSpeed itself is the rate, and with other units the game's frame rate is.
    // For a duration of 2, a playbackSpeed of 30 gives a wrap length of 60, while another unit at
    // 60 fps gives 120.
    const float rate = playbackSpeedUnit == 0 ? playbackSpeed : fps;
    return WrapFloat(frame, rate * duration) * fps;
}

// The cheap refusals come first, then the frame is wrapped, the sprite is culled, and the kind
// picks the route. Only a bitmap sprite gets as far as the nine-slice test, and only one without
// an active nine-slice is drawn from its page entry or texture.
void CSprite::Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    const Sample sample(SAMPLE_SPRITE_DRAW);
    // An empty sprite must leave before WrapFrame, which would have no range to wrap into. A
    // negative frame is refused only when the sprite has a sequence; otherwise it is wrapped.
    if (frameCount < 1 || (sequence != nullptr && frame < 0))
        return;
    // Floor keeps negative frames in step: -0.5 becomes -1 before wrapping, where a plain cast
    // would give 0.
    const int f = WrapFrame(int(std::floor(frame)), frameCount);
    // The larger scale is used so the radius covers both axes, and the absolute value keeps a
    // mirrored sprite from getting a negative reach. Radius 40 with scales -2 and 1 gives 80.
    const float reach = float(boundingRadius) * std::max(std::fabs(xscale), std::fabs(yscale));
    if (!Visible(x, y, reach, kind == SPRITE_KIND_SKELETON))
        return;
    switch (kind) {
    case SPRITE_KIND_VECTOR:
        DrawVector(f, float(xOrigin), float(yOrigin), x, y, xscale, yscale, angle, colour, alpha);
        return;
    case SPRITE_KIND_SKELETON:
        // SkeletonFrame gets the original frame and not f, because it does its own wrapping and
        // the fraction would be lost.
        if (skeleton != nullptr)
            skeleton->DrawInstance(SkeletonFrame(frame), x, y, xscale, yscale, angle, colour, alpha);
        return;
    default:
        break;
    }
    if (HasActiveNineSlice()) {
        // The nine-slice takes a finished size instead of scales: width 32 at xscale 3 is passed
        // as 96. The last argument is true only in DrawStretched.
        nineSlice->Draw(x, y, float(width) * xscale, float(height) * yscale, angle, colour, alpha, f, this, false);
        return;
    }
    // Page entries take precedence; FrameTexture is used only when the sprite has no frames array.
    const bool drawn = frames != nullptr
                           ? TPE_Draw(frames[f], float(xOrigin), float(yOrigin), x, y, xscale, yscale, Radians(angle), colour, alpha)
                           : TextureDraw(FrameTexture(f), float(xOrigin), float(yOrigin), x, y, xscale, yscale, Radians(angle),
                                         colour, alpha);
    if (!drawn)
        ReportFailure("Error attempting to draw sprite %s\n", this);
}

// Follows the same route as Draw with scale 1, angle 0, white and full alpha. The radius needs no
// scaling, and the frame is already whole.
void CSprite::DrawSimple(int frame, float x, float y)
{
    const Sample sample(SAMPLE_SPRITE_DRAW_SIMPLE);
    if (frameCount < 1 || (sequence != nullptr && frame < 0))
        return;
    const int f = WrapFrame(frame, frameCount);
    if (!Visible(x, y, float(boundingRadius), kind == SPRITE_KIND_SKELETON))
        return;
    switch (kind) {
    case SPRITE_KIND_VECTOR:
        DrawVector(f, float(xOrigin), float(yOrigin), x, y, 1, 1, 0, kWhite, 1);
        return;
    case SPRITE_KIND_SKELETON:
        // The wrapped whole frame goes in directly, without the conversion SkeletonFrame makes for
        // Draw.
        if (skeleton != nullptr)
            skeleton->DrawInstance(float(f), x, y, 1, 1, 0, kWhite, 1);
        return;
    default:
        break;
    }
    if (HasActiveNineSlice()) {
        nineSlice->Draw(x, y, float(width), float(height), 0, kWhite, 1, f, this, false);
        return;
    }
    // The simple draw calls take no origin, so it is subtracted here. This is enough because
    // nothing is scaled or turned: x 100 with origin 16 draws from 84.
    const float left = x - float(xOrigin), top = y - float(yOrigin);
    if (frames != nullptr) {
        // Each numbered message belongs to a single branch, so a log line shows which operation
        // and which route failed.
        if (!TPE_DrawSimple(frames[f], left, top))
            ReportFailure("Error attempting to draw sprite (7) %s\n", this);
    } else if (!TextureDrawSimple(FrameTexture(f), left, top)) {
        ReportFailure("Error attempting to draw sprite (6) %s\n", this);
    }
}

// The instance is read once into s, and everything after that works from this snapshot. The sprite
// drawn is this one; only position, frame, scale, angle, blend and alpha come from the instance.
void CSprite::DrawInstance(CInstance* inst)
{
    const Sample sample(SAMPLE_SPRITE_DRAW);
    if (frameCount < 1 || inst == nullptr || g_SpriteReadInstance == nullptr)
        return;
    SpriteInstanceState s;
    g_SpriteReadInstance(inst, &s);
    const int f = WrapFrame(int(s.imageIndex), frameCount);
    const float reach = float(boundingRadius) * std::max(std::fabs(s.xscale), std::fabs(s.yscale));
    if (!Visible(s.x, s.y, reach, kind == SPRITE_KIND_SKELETON))
        return;
    switch (kind) {
    case SPRITE_KIND_VECTOR:
        DrawVector(f, float(xOrigin), float(yOrigin), s.x, s.y, s.xscale, s.yscale, s.angle, s.blend, s.alpha);
        return;
    case SPRITE_KIND_SKELETON:
        if (skeleton != nullptr) {
            // Must be set before the next line, because SkeletonFrame reads it while the arguments
            // are evaluated, and cleared afterwards so that a later Draw does not wrap its frame
            // by this instance's animation.
            g_pSkeletonDrawInstance = inst;
            skeleton->DrawInstance(SkeletonFrame(s.imageIndex), s.x, s.y, s.xscale, s.yscale, s.angle, s.blend, s.alpha);
            g_pSkeletonDrawInstance = nullptr;
        }
        return;
    default:
        break;
    }
    if (HasActiveNineSlice()) {
        nineSlice->Draw(s.x, s.y, float(width) * s.xscale, float(height) * s.yscale, s.angle, s.blend, s.alpha, f, this,
                        false);
        return;
    }
    if (frames != nullptr) {
        if (!TPE_Draw(frames[f], float(xOrigin), float(yOrigin), s.x, s.y, s.xscale, s.yscale, Radians(s.angle), s.blend,
                      s.alpha))
            ReportFailure("Error attempting to draw sprite (3) %s\n", this);
    } else if (!TextureDraw(FrameTexture(f), float(xOrigin), float(yOrigin), s.x, s.y, s.xscale, s.yscale,
                            Radians(s.angle), s.blend, s.alpha)) {
        ReportFailure("Error attempting to draw sprite (4) %s\n", this);
    }
}

// Takes only the position and image index from the instance; its scale, angle, blend and alpha are
// ignored.
void CSprite::DrawInstanceSimple(CInstance* inst)
{
    const Sample sample(SAMPLE_SPRITE_DRAW_SIMPLE);
    if (frameCount < 1 || inst == nullptr || g_SpriteReadInstance == nullptr)
        return;
    SpriteInstanceState s;
    g_SpriteReadInstance(inst, &s);
    const int f = WrapFrame(int(s.imageIndex), frameCount);
    if (!Visible(s.x, s.y, float(boundingRadius), kind == SPRITE_KIND_SKELETON))
        return;
    switch (kind) {
    case SPRITE_KIND_VECTOR:
        DrawVector(f, float(xOrigin), float(yOrigin), s.x, s.y, 1, 1, 0, kWhite, 1);
        return;
    case SPRITE_KIND_SKELETON:
        if (skeleton != nullptr) {
            g_pSkeletonDrawInstance = inst;
            // Goes through SkeletonFrame, unlike DrawSimple, so the instance pointer has to be set
            // here as well.
            skeleton->DrawInstance(SkeletonFrame(s.imageIndex), s.x, s.y, 1, 1, 0, kWhite, 1);
            g_pSkeletonDrawInstance = nullptr;
        }
        return;
    default:
        break;
    }
    if (HasActiveNineSlice()) {
        nineSlice->Draw(s.x, s.y, float(width), float(height), 0, kWhite, 1, f, this, false);
        return;
    }
    const float left = s.x - float(xOrigin), top = s.y - float(yOrigin);
    if (frames != nullptr) {
        if (!TPE_DrawSimple(frames[f], left, top))
            ReportFailure("Error attempting to draw sprite (9) %s\n", this);
    } else if (!TextureDrawSimple(FrameTexture(f), left, top)) {
        ReportFailure("Error attempting to draw sprite (8) %s\n", this);
    }
}

// Neither culls nor applies the sprite's origin: x and y are passed on as given. Vector and
// skeleton sprites return silently.
void CSprite::DrawPart(int frame, float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                       uint32_t colour, float alpha)
{
    if (frameCount < 1 || (sequence != nullptr && frame < 0) || kind != SPRITE_KIND_BITMAP)
        return;
    if (HasActiveNineSlice())
        RefuseNineSlice();
    const int f = WrapFrame(frame, frameCount);
    if (frames != nullptr) {
        if (!TPE_DrawPart(frames[f], left, top, w, h, x, y, xscale, yscale, 0, colour, alpha))
            ReportFailure("Error attempting to draw sprite (12) %s\n", this);
    } else if (!TextureDrawPart(FrameTexture(f), left, top, w, h, x, y, xscale, yscale, 0, colour, alpha)) {
        ReportFailure("Error attempting to draw sprite (13) %s\n", this);
    }
}

void CSprite::DrawGeneral(int frame, float left, float top, float w, float h, float x, float y, float xscale,
                          float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    if (frameCount < 1 || (sequence != nullptr && frame < 0) || kind != SPRITE_KIND_BITMAP)
        return;
    const int f = WrapFrame(frame, frameCount);
    // The culling centre is found by turning half the part's size about x, y, with the larger
    // scale used for both axes. A 40 by 20 part at (100, 100), scale 1 and angle 90, has its
    // centre at (110, 80).
    const float a = Radians(angle), c = std::cos(a), s = std::sin(a), m = std::max(xscale, yscale);
    const float cx = x + m * (c * w / 2 + s * h / 2), cy = y - m * (s * w / 2 - c * h / 2);
    // Half the diagonal reaches the corners at any angle; for 40 by 20 at scale 1 it is about
    // 22.4.
    const float reach = m * std::sqrt(w * w + h * h) / 2;
    if (!Visible(cx, cy, reach, false))
        return;
    if (HasActiveNineSlice())
        RefuseNineSlice();
    if (frames != nullptr) {
        if (!TPE_DrawGeneral(frames[f], left, top, w, h, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha))
            ReportFailure("Error attempting to draw sprite (14) %s\n", this);
    } else if (!TextureDrawGeneral(FrameTexture(f), left, top, w, h, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha)) {
        ReportFailure("Error attempting to draw sprite (15) %s\n", this);
    }
}

void CSprite::DrawPos(int frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha)
{
    if (frameCount < 1 || (sequence != nullptr && frame < 0))
        return;
    // Stands before the frames test, so the error is raised even for a sprite that has no page
    // entries to draw.
    if (HasActiveNineSlice())
        RefuseNineSlice();
    // Free corner positions are supported only through page entries, so a sprite without them
    // draws nothing and logs nothing.
    if (frames == nullptr)
        return;
    const int f = WrapFrame(frame, frameCount);
    if (!TPE_DrawPos(frames[f], x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha))
        ReportFailure("Error attempting to draw sprite (5) %s\n", this);
}

void CSprite::DrawStretched(int frame, float x, float y, float w, float h, uint32_t colour, float alpha)
{
    if (frameCount < 1 || (sequence != nullptr && frame < 0))
        return;
    // A zero sprite size would divide by zero below. Target sizes of zero or less draw nothing, so
    // this operation cannot mirror.
    if (w <= 0 || h <= 0 || width <= 0 || height <= 0)
        return;
    const int f = WrapFrame(frame, frameCount);
    // The target size becomes a scale: w 96 on a sprite 32 wide gives 3. The origin is passed as 0
    // below, which makes x, y the top left corner whatever the sprite's own origin.
    const float xscale = w / float(width), yscale = h / float(height);
    if (kind == SPRITE_KIND_VECTOR) {
        DrawVector(f, 0, 0, x, y, xscale, yscale, 0, colour, alpha);
        return;
    }
    // A skeleton sprite has neither page entries nor frame textures to stretch.
    if (kind == SPRITE_KIND_SKELETON)
        return;
    if (HasActiveNineSlice()) {
        nineSlice->Draw(x, y, w, h, 0, colour, alpha, f, this, true);
        return;
    }
    if (frames != nullptr) {
        if (!TPE_Draw(frames[f], 0, 0, x, y, xscale, yscale, 0, colour, alpha))
            ReportFailure("Error attempting to draw sprite (10) %s\n", this);
    } else if (!TextureDraw(FrameTexture(f), 0, 0, x, y, xscale, yscale, 0, colour, alpha)) {
        ReportFailure("Error attempting to draw sprite (11) %s\n", this);
    }
}

// There is no Visible test here, since copies of the tile can fall in view when x, y itself lies
// far outside.
void CSprite::DrawTiled(int frame, float x, float y, float xscale, float yscale, bool htile, bool vtile, float areaLeft,
                        float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha)
{
    if (frameCount < 1 || (sequence != nullptr && frame < 0))
        return;
    const int f = WrapFrame(frame, frameCount);
    if (kind == SPRITE_KIND_VECTOR) {
        DrawVectorTiled(f, x, y, xscale, yscale, htile, vtile, areaLeft, areaTop, areaWidth, areaHeight, colour, alpha);
        return;
    }
    if (kind == SPRITE_KIND_SKELETON)
        return;
    // Vector and skeleton sprites have already returned, so the refusal concerns bitmap sprites
    // only.
    if (HasActiveNineSlice())
        RefuseNineSlice();
    if (frames != nullptr) {
        if (!TPE_DrawTiled(frames[f], float(xOrigin), float(yOrigin), x, y, xscale, yscale, htile, vtile, areaLeft, areaTop,
                           areaWidth, areaHeight, colour, alpha))
            ReportFailure("Error attempting to draw sprite (16) %s\n", this);
    } else if (!TextureDrawTiled(FrameTexture(f), float(xOrigin), float(yOrigin), x, y, xscale, yscale, htile, vtile,
                                 areaLeft, areaTop, areaWidth, areaHeight, colour, alpha)) {
        ReportFailure("Error attempting to draw sprite (17) %s\n", this);
    }
}
