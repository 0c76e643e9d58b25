#pragma once
// The oriented tests of rotated-rectangle masks: the instance's quad and the separating-axis
// checks against it.

class CInstance;

// The four corners of the instance's mask rectangle, (X0,Y0), (X1,Y0), (X1,Y1), (X0,Y1), placed
// with its position, scales and angle; x then y of each.
void GetInstanceQuad(CInstance* inst, float quad[8]);
// The point lies strictly inside the quad along both of its axes.
bool QuadContainsPoint(const float quad[8], float x, float y);
// No axis of either quad separates them; touching intervals separate.
bool QuadsOverlap(const float a[8], const float b[8]);

// STAND-IN: the sprite's per-pixel point test (the frame, the box, the position rounded, scales,
// angle and the point rounded); and the skeleton's. Until the sprite Parts are built a mask is
// solid over its box, so both answer true.
bool Sprite_PointCollision(int sprite, int frame, const float bbox[4], int x, int y, float scaleX, float scaleY,
                           float angle, int pointX, int pointY);
bool Skeleton_PointCollision(CInstance* inst, float x, float y);
// STAND-IN: the sprites' two-mask pixel test (each instance's frame, box, position, scales and
// angle). Masks are solid over their boxes until the sprite Parts are built: true.
bool Sprite_InstanceCollision(CInstance* a, CInstance* b);
