#pragma once
// Collision queries over instance targets: which instances of a target a point or a placed
// instance meets. With a list every hit is appended to it (as its id, a real) and the query
// returns null; without one the first hit is returned.

#include <cstdint>

class CDS_List;
class CInstance;

CInstance* Command_InstancePosition(float x, float y, int32_t target, CDS_List* list);
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, CDS_List* list);
