/*
 * Gives the collector an object through which it reaches a sprite's nine-slice: the constructor
 * registers it as a container, and Mark passes the marking on.
 */
#include "sprite/Sprite_GCProxy.h"

#include "sprite/NineSlice_Data.h"
#include "sprite/Sprite_Class.h"
#include "vm/GCObjectContainer.h"

Sprite_GCProxy::Sprite_GCProxy(CSprite* sprite) : ZqObjectBase(0, static_cast<int32_t>(VALUE_UNSET)), m_pSprite(sprite)
{
    m_kind = OBJECT_KIND_CONTAINER;
    Object_RegisterNew(this);
    GCContainerAdd(this);
}

Sprite_GCProxy::~Sprite_GCProxy() = default;

bool Sprite_GCProxy::Mark(uint32_t* bitset, int32_t bitCount)
{
    // When the base answers false, the nine-slice is not visited either.
    if (!ZqObjectBase::Mark(bitset, bitCount))
        return false;
    if (m_pSprite != nullptr && m_pSprite->nineSlice != nullptr)
        m_pSprite->nineSlice->Mark(bitset, bitCount);
    return true;
}

void Sprite_GCProxy::Free(bool keepMap)
{
    ZqObjectBase::Free(keepMap);
    // Has to stay last, since no member may be touched afterwards.
    delete this;
}

void Sprite_GCProxy::FreeDeferred(bool keepMap, DeferredFreeList* list)
{
    ZqObjectBase::FreeDeferred(keepMap, list);
    delete this;
}
