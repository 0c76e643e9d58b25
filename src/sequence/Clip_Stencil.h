#pragma once
// Clipping through the stencil, one level per clip mask being drawn. Inside n open levels the
// stencil holds n where every mask drew: a level's mask adds one where the enclosing levels'
// masks all drew, its subject draws where the stencil equals the level, and the mask drawn again
// takes the one away, so the stencil is as the level found it once the level closes.
#include <cstdint>

// A value of a record that is left as it is when the record is applied.
constexpr uint32_t STENCIL_STATE_UNSET = 0xCAFEBABEu;
constexpr int STENCIL_STATE_COUNT = 9;

// The render states a clip level changes, in record order: stencil reference, stencil enable,
// stencil comparison, stencil pass operation, colour write mask, depth write, alpha test enable,
// alpha reference and alpha comparison.
struct StencilRecord
{
    uint32_t values[STENCIL_STATE_COUNT];
    StencilRecord* pNext;
};

// The open levels, innermost at the head; each record holds the states in force when its level
// opened, which closing the level puts back.
struct ClipStencilStack
{
    StencilRecord* head;
    StencilRecord* tail;
    int32_t count;
};

extern ClipStencilStack g_ClipStencilStack;
// The states in force when the outermost level opened.
extern StencilRecord g_ClipStencilSaved;

// Reads the nine requested states of the state block into the record.
void StencilState_Save(StencilRecord& record);
// Requests every value of the record that is not unset.
void StencilState_Apply(const StencilRecord& record);

// Opens a level and sets the states its mask is drawn with.
void ClipLevel_Open();
// The states the innermost level's subject is drawn with.
void ClipLevel_BeginSubject();
// The states its mask is drawn with a second time, to take the level's mark off the stencil.
void ClipLevel_BeginErase();
// Closes the innermost level, putting back the states in force when it opened.
void ClipLevel_Close();

// A level open for the scope's life, so that an error thrown while its tracks draw still closes it.
class ClipLevelScope
{
public:
    ClipLevelScope() { ClipLevel_Open(); }
    ~ClipLevelScope() { ClipLevel_Close(); }
    ClipLevelScope(const ClipLevelScope&) = delete;
    ClipLevelScope& operator=(const ClipLevelScope&) = delete;
};
