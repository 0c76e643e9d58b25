#pragma once
// Method objects: a callable function together with the self it is bound to.

#include "vm/ZqObjectBase.h"

struct CScript;
struct CCode;

using TRoutine = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

enum : int32_t {
    METHOD_FLAG_CONSTRUCTOR = 0x4,
};

class CScriptRef : public ZqObjectBase {
public:
    CScriptRef(int32_t slotCount, int32_t defaultKind);
    ~CScriptRef() override;

    bool Mark(uint32_t* bitset, int32_t bitCount) override;

    CScript* m_script = nullptr;
    TRoutine m_native = nullptr;
    CCode* m_code = nullptr;
    RValue m_static;
    RValue m_boundSelf;
    ZqObjectBase* m_methodPrototype = nullptr;
    void* m_hasInstance = nullptr;
    void* m_construct = nullptr;
    const char* m_name = nullptr;
};

// Makes v an object value holding a new, empty method object.
void RValue_NewMethodObject(RValue* v);
