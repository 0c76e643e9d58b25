#pragma once
// The oriented tests of rotated-rectangle masks: the instance's quad and the separating-axis
// checks against it. Touching intervals separate in every check.

class CInstance;

// The four corners of the instance's mask rectangle, (X0,Y0), (X1,Y0), (X1,Y1), (X0,Y1), placed
// with its position, scales and angle; x then y of each.
void GetInstanceQuad(CInstance* inst, float quad[8]);
// The point lies strictly inside the quad along both of its axes.
bool QuadContainsPoint(const float quad[8], float x, float y);
// No axis of either quad separates them.
bool QuadsOverlap(const float a[8], const float b[8]);
// Neither of the quad's axes nor the segment's normal separates them.
bool QuadOverlapsSegment(const float quad[8], float x1, float y1, float x2, float y2);
// The quad against the ellipse of radii rx, ry about (cx, cy): the x axis is scaled by |ry / rx|,
// which makes the ellipse a circle, and only the scaled quad's own axes are tried.
bool QuadOverlapsEllipse(const float quad[8], float cx, float cy, float rx, float ry);

// Instances with a skeleton (Instance_Skeleton.cpp): the bounds of the instance's current pose
// (false when it has none), and the skeleton's own point, rectangle, line and ellipse tests and its
// test against another instance's skeleton or mask, all against its bounding-box attachments.
bool Skeleton_GetBounds(CInstance* inst, float bbox[4]);
bool Skeleton_PointCollision(CInstance* inst, float x, float y);
bool Skeleton_RectangleCollision(CInstance* inst, float x1, float y1, float x2, float y2);
bool Skeleton_LineCollision(CInstance* inst, float x1, float y1, float x2, float y2);
bool Skeleton_EllipseCollision(CInstance* inst, float x1, float y1, float x2, float y2);
bool Skeleton_InstanceCollision(CInstance* inst, CInstance* other);
