#pragma once
// Keeps a sprite's nine-slice object alive for the collector while the sprite holds it.
#include "vm/ZqObjectBase.h"

class CSprite;

class Sprite_GCProxy : public ZqObjectBase
{
public:
    explicit Sprite_GCProxy(CSprite* sprite);
    ~Sprite_GCProxy() override;
    bool Mark(uint32_t* bitset, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeDeferred(bool keepMap, DeferredFreeList* list) override;

    CSprite* m_pSprite;
};
