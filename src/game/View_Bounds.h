#pragma once
// The rectangle a view shows of the room, for the view events: its bounding rectangle and, for a
// turned view, its four corners.

class CRoom;

struct ViewBounds
{
    float left, top, right, bottom;
    bool turned;
    // Top-left, top-right, bottom-right, bottom-left of the unturned rectangle (x, y pairs).
    float corners[8];
};

// The bounds of view v (0 to 7) of the room: older data from the view record, version-2 data
// from the view's camera (all zero without one).
ViewBounds View_GetBounds(CRoom* room, int view);
// A point lies outside the view.
bool View_PointOutside(const ViewBounds& b, float x, float y);
// A box (left, top, right, bottom) lies wholly outside the view.
bool View_BoxOutside(const ViewBounds& b, const float* box);
// A box that touches the view reaches or crosses its edge.
bool View_BoxOnBoundary(const ViewBounds& b, const float* box);
