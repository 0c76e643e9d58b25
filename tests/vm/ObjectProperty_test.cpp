/*
 * Checks how members of script objects are found, assigned, defined, deleted and turned into text.
 * The tests build small structs, link them by hand through m_prototype or give them accessor
 * pairs, then go through GetProperty, PutValue, ObjectDefineOwnProperty and ObjectDelete. Many of
 * these calls end in a strict flag: without it a refusal is silent or shows in the answer, and
 * with it PutValue and ObjectDelete raise an error, which ErrorOf catches as text.
 */
#include "VmFixture.h"

#include "vm/CScriptRef.h"
#include "vm/Method_Call.h"
#include "vm/RuntimeError.h"


#include <cmath>
#include <functional>

using ObjectPropertyTest = VmTest;

namespace {
// RecordingSetter leaves its receiver and argument here for the test to read. Both outlive a
// single call, so a test must reset g_setterSelf before the assignment it wants to observe.
ZqObjectBase* g_setterSelf;
double g_setterArgument;

void RecordingSetter(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    g_setterSelf = AsObject(self);
    // The -1 marks a call without arguments, which the test can tell from the 5 it assigns.
    g_setterArgument = argc > 0 ? args[0].val : -1;
}

// An accessor pair whose setter is a native method.
ZqObjectBase* NewAccessorPair(bool withSetter)
{
    // The pair is an object with two slots, and its setter belongs in slot 1. Without a setter
    // both slots stay as AllocObject made them, which is how the test gets a member that refuses
    // assignment.
    ZqObjectBase* pair = AllocObject(2, static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_ACCESSOR, true);
    if (withSetter) {
        RValue method;
        RValue_NewMethodObject(&method);
        static_cast<CScriptRef*>(method.pObj)->m_native = RecordingSetter;
        pair->m_slots[1].pObj = method.pObj;
        pair->m_slots[1].flags = 0;
        pair->m_slots[1].kind = VALUE_ACCESSOR;
    }
    return pair;
}

std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ZqTQLException& e) {
        return e.what();
    }
    // A text that no error carries, so a call that wrongly succeeds fails the comparison.
    return "<no error>";
}
}  // namespace

TEST_F(ObjectPropertyTest, InheritedMemberIsFoundAndAssignmentMakesAnOwnWritableCopy)
{
    ZqObjectBase* parent = NewStruct();
    ZqObjectBase* child = NewStruct();
    child->m_prototype = parent;
    SetVarReal(parent, "speed", 4, RVF_DEFAULT_MEMBER);

    RValue found;
    GetProperty(child, &found, "speed");
    EXPECT_EQ(found.val, 4.0);

    RValue eight = Number(8);
    // The assignment finds speed on the parent but must not write there: the child gets its own
    // member with the default flags, and the parent keeps its 4.
    PutValue(child, &eight, "speed", false);
    ASSERT_NE(Member(child, "speed"), nullptr);
    EXPECT_EQ(Member(child, "speed")->val, 8.0);
    EXPECT_EQ(Member(child, "speed")->flags, static_cast<uint32_t>(RVF_DEFAULT_MEMBER));
    EXPECT_EQ(Member(parent, "speed")->val, 4.0);
}

TEST_F(ObjectPropertyTest, NonExtensibleObjectRefusesNewMembers)
{
    ZqObjectBase* s = NewStruct();
    // Clearing this flag blocks new members only by refusing them: the assignment without strict
    // does nothing, and the strict one raises an error.
    s->m_flags &= ~OBJ_EXTENSIBLE;
    RValue one = Number(1);
    PutValue(s, &one, "fresh", false);
    RValue found;
    GetProperty(s, &found, "fresh");
    EXPECT_EQ(RValue_Kind(&found), VALUE_UNSET);
    EXPECT_EQ(ErrorOf([&] { PutValue(s, &one, "fresh", true); }), "NoMessage");
}

TEST_F(ObjectPropertyTest, AccessorMemberCallsItsSetterInsteadOfStoring)
{
    ZqObjectBase* s = NewStruct();
    ZqObjectBase* pair = NewAccessorPair(true);
    RValue pairValue = Object(pair);
    pairValue.flags = RVF_DEFAULT_MEMBER;
    SetVarRValue(s, "prop", &pairValue, RVF_DEFAULT_MEMBER);

    g_setterSelf = nullptr;
    RValue five = Number(5);
    PutValue(s, &five, "prop", true);
    EXPECT_EQ(g_setterSelf, s);
    EXPECT_EQ(g_setterArgument, 5.0);
    // The member still holds the pair, so the 5 went to the setter and did not overwrite the
    // accessor.
    EXPECT_EQ(Member(s, "prop")->pObj, pair);

    ZqObjectBase* readOnly = NewStruct();
    RValue getterOnly = Object(NewAccessorPair(false));
    SetVarRValue(readOnly, "prop", &getterOnly, RVF_DEFAULT_MEMBER);
    EXPECT_EQ(ErrorOf([&] { PutValue(readOnly, &five, "prop", true); }), "NoMessage");
}

TEST_F(ObjectPropertyTest, DeleteAnswersByConfigurability)
{
    ZqObjectBase* s = NewStruct();
    SetVarReal(s, "gone", 1, RVF_DEFAULT_MEMBER);
    // Only the writable flag is set, so this member can be assigned but not deleted.
    SetVarReal(s, "fixed", 1, RVF_WRITABLE);
    RValue result;

    ObjectDelete(s, &result, "gone", false);
    EXPECT_EQ(RValue_Kind(&result), VALUE_BOOL);
    EXPECT_EQ(result.val, 1.0);
    RValue after;
    GetProperty(s, &after, "gone");
    EXPECT_EQ(RValue_Kind(&after), VALUE_UNSET);

    // Deleting a member that does not exist counts as success.
    ObjectDelete(s, &result, "never-there", false);
    EXPECT_EQ(result.val, 1.0);

    ObjectDelete(s, &result, "fixed", false);
    EXPECT_EQ(result.val, 0.0);
    EXPECT_EQ(ErrorOf([&] { ObjectDelete(s, &result, "fixed", true); }),
              "Trying to delete a non-configurable variable in a strict mode script.");
}

TEST_F(ObjectPropertyTest, DefineRefusesChangesToLockedMembers)
{
    ZqObjectBase* s = NewStruct();
    RValue one = Number(1);
    // With neither flag set, the member can later be defined again only with the same value and
    // the same flags.
    one.flags = RVF_ENUMERABLE;  // neither configurable nor writable
    EXPECT_EQ(ObjectDefineOwnProperty(s, "locked", &one, false), 1);

    struct Case {
        double value;
        uint32_t flags;
        // 1 means that the definition was accepted and 2 that it was refused under strict. A
        // refusal without strict answers 0, as checked after the loop.
        int strictAnswer;
    };
    const Case cases[] = {
        {1, RVF_ENUMERABLE, 1},                     // the same value and flags
        {2, RVF_ENUMERABLE, 2},                     // another value
        {1, RVF_ENUMERABLE | RVF_WRITABLE, 2},      // made writable
        {1, RVF_ENUMERABLE | RVF_CONFIGURABLE, 2},  // made configurable
    };
    for (const Case& c : cases) {
        RValue v = Number(c.value);
        v.flags = c.flags;
        EXPECT_EQ(ObjectDefineOwnProperty(s, "locked", &v, true), c.strictAnswer) << c.value << " " << c.flags;
    }
    RValue two = Number(2);
    EXPECT_EQ(ObjectDefineOwnProperty(s, "locked", &two, false), 0);
    EXPECT_EQ(Member(s, "locked")->val, 1.0);
}

TEST_F(ObjectPropertyTest, SameValueComparesByKind)
{
    // The two zeros count as the same value, and NaN does not equal even itself.
    RValue a = Number(0.0), b = Number(-0.0), nan = Number(std::nan(""));
    EXPECT_TRUE(SameValue(&a, &b));
    EXPECT_FALSE(SameValue(&nan, &nan));
    RValue t = Number(1);
    RValue_SetBool(&t, true);
    EXPECT_FALSE(SameValue(&t, &t));  // bools are never equal here, deliberately
    // Two separately made strings are equal by their characters.
    RValue s1 = Text("x"), s2 = Text("x");
    EXPECT_TRUE(SameValue(&s1, &s2));
    RValue_Empty(&s1);
    RValue_Empty(&s2);
}

TEST_F(ObjectPropertyTest, StructTextFormsAndTheRecursionWarning)
{
    ZqObjectBase* empty = NewStruct();
    RValue text = Undefined();
    StructToString(&text, empty);
    EXPECT_EQ(StringOf(&text), "{  }");

    ZqObjectBase* s = NewStruct();
    // The struct holds itself, so writing it out would never end; the inner occurrence is replaced
    // by the warning text.
    RValue self = Object(s);
    SetVarRValue(s, "me", &self, RVF_DEFAULT_MEMBER);
    StructToString(&text, s);
    EXPECT_EQ(StringOf(&text), "{ me : \"Warning: recursive struct found\" }");

    ZqObjectBase* inner = NewStruct();
    SetVarReal(inner, "n", 3, RVF_DEFAULT_MEMBER);
    RValue u = Undefined();
    ZqObjectBase* outer = NewStruct();
    SetVarRValue(outer, "u", &u, RVF_DEFAULT_MEMBER);
    StructToString(&text, outer);
    EXPECT_EQ(StringOf(&text), "{ u : undefined }");

    // Through the shared prototype's "toString", as value text calls it.
    RValue method;
    // inner has no toString of its own, so this lookup succeeds only through the prototype that
    // structs share.
    GetProperty(inner, &method, "toString");
    RValue result = Undefined();
    CallMethodObject(inner, inner, &result, &method, 0, nullptr);
    EXPECT_EQ(StringOf(&result), "{ n : 3 }");
    RValue_Empty(&result);
    RValue_Empty(&text);
}

TEST_F(ObjectPropertyTest, PrototypeCycleEndsLookupsInsteadOfHanging)
{
    ZqObjectBase* a = NewStruct();
    ZqObjectBase* b = NewStruct();
    // Each object is the other's prototype, so a walk that only stops at the end of the chain
    // would go round forever. The missing name must still come back as unset.
    a->m_prototype = b;
    b->m_prototype = a;
    RValue found;
    GetProperty(a, &found, "nowhere");
    EXPECT_EQ(RValue_Kind(&found), VALUE_UNSET);
}

TEST_F(ObjectPropertyTest, NativeClassMembersReadThroughTheirGetters)
{
    struct Getter {
        static void Read(RValue& result, CInstance* self, CInstance*, int, RValue**)
        {
            RValue_SetReal(&result, static_cast<double>(AsObject(self)->m_numSlots + 40));
        }
    };
    static ZqObjectBase* prototype = nullptr;
    const NativeMember members[] = {{"answer", Getter::Read, nullptr}};
    ZqObjectBase* obj = AllocObject(0, static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_SEQUENCE, false);
    // The getter adds 40 to the slot count of its receiver, so the 42 expected below proves that
    // it ran with obj as self.
    obj->m_numSlots = 2;
    InitNativeClass(obj, &prototype, "Native", "[[Native]]", members, 1);
    EXPECT_STREQ(obj->m_class, "Native");
    EXPECT_STREQ(prototype->m_class, "[[Native]]");
    EXPECT_EQ(obj->GetOrCreateVar(Variable_FindId("answer"))->val, 42.0);
}

TEST_F(ObjectPropertyTest, ArrayClassStoresDigitMembersInItsBackingElements)
{
    ZqObjectBase* obj = NewStruct();
    obj->m_class = "Array";
    RValue backing = Undefined();
    RValue zero = Number(0);
    RValue_SetIndexed(&backing, &zero, nullptr, 0);
    // An object of class Array keeps its elements in the own variable with id 1. The local backing
    // refers to the same array, which is why the elements written through PutValue can be read
    // from it below.
    RValue_Assign(obj->GetOrCreateOwnVar(1), &backing);
    SetVarReal(obj, "3", 0, RVF_DEFAULT_MEMBER);  // the element store serves existing data members

    RValue nine = Number(9);
    PutValue(obj, &nine, "3", false);
    RefDynamicArrayOfRValue* elements = backing.pArray;
    // Writing index 3 makes the length 3 + 1 = 4. Of the gap this opens, element 1 is filled with
    // undefined while element 2 stays unset.
    ASSERT_EQ(elements->m_length, 4);
    EXPECT_EQ(RValue_Kind(&elements->m_elements[1]), VALUE_UNDEFINED);
    EXPECT_EQ(RValue_Kind(&elements->m_elements[2]), VALUE_UNSET);  // the one just below is left as it was
    EXPECT_EQ(elements->m_elements[3].val, 9.0);
    EXPECT_EQ(elements->m_elements[3].flags, static_cast<uint32_t>(RVF_CONFIGURABLE | RVF_WRITABLE));

    RValue result;
    ObjectDelete(obj, &result, "3", false);
    EXPECT_EQ(result.val, 1.0);
    // Deleting an element does not shift the others; its place is set to undefined.
    EXPECT_EQ(RValue_Kind(&elements->m_elements[3]), VALUE_UNDEFINED);
    // Index 7 lies beyond the four elements and answers 0, unlike a missing member of an ordinary
    // struct, whose deletion answers 1.
    ObjectDelete(obj, &result, "7", false);
    EXPECT_EQ(result.val, 0.0);
    RValue_Empty(&backing);
}
