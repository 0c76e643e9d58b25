/*
 * Checks type tests, type and class names, conversions, method values and weak references on
 * values that are mostly built by hand. Kind makes a value of a chosen kind, Flag returns the
 * answer of a one-argument test, and object fields are written directly to reach a particular
 * case. The weak reference test follows one struct from creation until after it is freed, so its
 * steps must stay in order.
 */
#include "Builtin_Call.h"

#include "vm/CScriptRef.h"
#include "vm/CWeakRef.h"
#include "vm/Function_Math.h"

#include <cmath>

namespace {

class MathTypes : public BuiltinTest {
protected:
    // Writes the payload as raw 64 bits. With the default of 0 a pointer kind refers to nothing,
    // so such values suit only built-ins that look at the kind alone.
    static RValue Kind(uint32_t kind, int64_t payload = 0)
    {
        RValue v;
        v.v64 = payload;
        v.flags = 0;
        v.kind = kind;
        return v;
    }

    // Returns val without checking the kind of the result, so it does not tell a boolean answer
    // from a real one.
    double Flag(const char* name, const RValue& v)
    {
        Call call;
        Invoke(call, name, {v});
        EXPECT_EQ(call.error, "") << name;
        return call.result.val;
    }
};

TEST_F(MathTypes, TypeTests)
{
    // Only what these calls raise counts: an earlier test's error may have set the flag.
    g_ErrorWhileSuppressed = false;
    RValue b;
    RValue_SetBool(&b, true);
    Held s(Text("x"));
    Held m(Undefined());
    RValue_NewMethodObject(&m.v);
    // The table holds plain copies of s.v and m.v, so s and m have to outlive it.
    struct Case {
        const char* name;
        RValue value;
        double expected;
    } cases[] = {
        {"is_real", Kind(VALUE_INT32, 1), 0}, {"is_numeric", Kind(VALUE_INT32, 1), 1}, {"is_numeric", b, 1},
        {"is_numeric", Kind(VALUE_REF), 1}, {"is_numeric", s.v, 0}, {"is_bool", b, 1}, {"is_string", s.v, 1},
        {"is_int64", Kind(VALUE_INT64), 1}, {"is_ptr", Kind(VALUE_PTR), 1}, {"is_undefined", Undefined(), 1},
        {"is_struct", m.v, 1}, {"is_method", m.v, 1}, {"is_method", s.v, 0}, {"is_matrix", Kind(VALUE_VEC44), 1},
        {"is_nan", s.v, 0}, {"is_nan", Number(std::nan("")), 1}, {"is_infinity", Number(-INFINITY), 1},
        {"is_infinity", Number(1), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Flag(c.name, c.value), c.expected) << c.name << " of kind " << RValue_Kind(&c.value);
    // Still false means none of the calls set it, not even is_nan on the text "x", which has to
    // answer 0 quietly.
    EXPECT_FALSE(g_ErrorWhileSuppressed);
}

TEST_F(MathTypes, KindAndClassNames)
{
    Held m(Undefined());
    RValue_NewMethodObject(&m.v);
    EXPECT_EQ(Str("typeof", {m.v}), "method");
    EXPECT_EQ(Str("typeof", {Kind(VALUE_INT64)}), "int64");
    EXPECT_EQ(Str("instanceof", {m.v}), "function");
    EXPECT_EQ(Error("typeof", {Kind(VALUE_UNSET)}), "typeof : argument is unset");
    EXPECT_EQ(Error("instanceof", {m.v, m.v}), "too many arguments to instanceof");

    ZqObjectBase* point = NewStruct();
    // The class name decides the answer: the prefix tql_Script_ is cut off to give "Point", a name
    // starting with ___struct___ gives plain "struct", and a null name gives "<unknown>".
    point->m_class = "tql_Script_Point";
    EXPECT_EQ(Str("instanceof", {Object(point)}), "Point");
    point->m_class = "___struct___12";
    EXPECT_EQ(Str("instanceof", {Object(point)}), "struct");
    point->m_class = nullptr;
    EXPECT_EQ(Str("instanceof", {Object(point)}), "<unknown>");
    EXPECT_EQ(Str("instanceof", {Object(g_pGlobalObject)}), "global");
    Call number;
    // A value that is not an object gives undefined here.
    Invoke(number, "instanceof", {Number(1)});
    EXPECT_EQ(RValue_Kind(&number.result), VALUE_UNDEFINED);
}

TEST_F(MathTypes, Conversions)
{
    RValue t;
    RValue_SetBool(&t, true);
    // A boolean becomes the text of its number, "1" and not "true".
    EXPECT_EQ(Str("string", {t}), "1");
    Call arrayText;
    Held arr(Undefined());
    CreateRealArray(&arr.v, 2, 1.0, 2.0);
    EXPECT_EQ(Str("string", {arr.v}), "[ 1,2 ]");
    Held numeric(Text("12"));
    EXPECT_EQ(Num("real", {numeric}), 12.0);
    Call i;
    // The fraction is cut off, not rounded: 7.9 becomes 7. The result is an integer, so it is read
    // from v64, while the boolean below keeps its 1.0 in val.
    Invoke(i, "int64", {Number(7.9)});
    EXPECT_EQ(RValue_Kind(&i.result), VALUE_INT64);
    EXPECT_EQ(i.result.v64, 7);
    Call b;
    Invoke(b, "bool", {Number(0.6)});
    EXPECT_EQ(RValue_Kind(&b.result), VALUE_BOOL);
    EXPECT_EQ(b.result.val, 1.0);
}

TEST_F(MathTypes, MethodIndexAndSelf)
{
    Held m(Undefined());
    RValue_NewMethodObject(&m.v);
    int32_t id = -1;
    // Must succeed before id is used as an index into g_BuiltinFunctions in the next statement.
    ASSERT_TRUE(Function_Find("sqrt", &id));
    // Makes the method stand for a built-in by giving it that routine. The index then has to be
    // found back from the routine, and the script call and the C++ function must agree on it.
    static_cast<CScriptRef*>(m.v.pObj)->m_native = g_BuiltinFunctions[id].m_routine;
    EXPECT_EQ(Num("method_get_index", {m.v}), id);
    EXPECT_EQ(Method_GetFunctionIndex(&m.v), id);
    Call self;
    Invoke(self, "method_get_self", {m.v});
    EXPECT_EQ(RValue_Kind(&self.result), VALUE_UNDEFINED);
    Call notCallable;
    Invoke(notCallable, "method_get_index", {Number(3)});
    EXPECT_EQ(RValue_Kind(&notCallable.result), VALUE_UNDEFINED);

    ZqObjectBase* bound = NewStruct();
    RValue boundValue = Object(bound);
    // Until this point the method had no bound self and method_get_self gave undefined; now it
    // must return this very struct.
    RValue_Assign(&static_cast<CScriptRef*>(m.v.pObj)->m_boundSelf, &boundValue);
    Call withSelf;
    Invoke(withSelf, "method_get_self", {m.v});
    EXPECT_EQ(withSelf.result.pObj, bound);
}

TEST_F(MathTypes, WeakReferences)
{
    ZqObjectBase* target = NewStruct();
    Call made;
    Invoke(made, "weak_ref_create", {Object(target)});
    // These two stop the test on failure, since every later step depends on made.result being a
    // weak reference object.
    ASSERT_EQ(made.error, "");
    ASSERT_EQ(RValue_Kind(&made.result), VALUE_OBJECT);
    Call alive;
    Invoke(alive, "weak_ref_alive", {made.result});
    EXPECT_EQ(RValue_Kind(&alive.result), VALUE_BOOL);
    EXPECT_EQ(alive.result.val, 1.0);
    Call instanceName;
    Invoke(instanceName, "instanceof", {made.result});
    EXPECT_EQ(StringOf(&instanceName.result), "weakref");

    Held refs(Undefined());
    CreateRealArray(&refs.v, 0);
    ArrayPushValue(&refs.v, &made.result);
    Call any;
    Invoke(any, "weak_ref_any_alive", {refs.v});
    EXPECT_EQ(any.result.val, 1.0);

    // Frees the target while the weak reference and the array holding it live on. Both must now
    // answer a boolean false, which differs from the undefined given for unsuitable input.
    GC_FreeObject(target, false);
    Call dead;
    Invoke(dead, "weak_ref_alive", {made.result});
    EXPECT_EQ(RValue_Kind(&dead.result), VALUE_BOOL);
    EXPECT_EQ(dead.result.val, 0.0);
    Call none;
    Invoke(none, "weak_ref_any_alive", {refs.v});
    EXPECT_EQ(RValue_Kind(&none.result), VALUE_BOOL);
    EXPECT_EQ(none.result.val, 0.0);

    RValue n = Number(1);
    // One element that is not a weak reference makes the whole answer undefined instead of false.
    ArrayPushValue(&refs.v, &n);
    Call mixed;
    Invoke(mixed, "weak_ref_any_alive", {refs.v});
    EXPECT_EQ(RValue_Kind(&mixed.result), VALUE_UNDEFINED);
    Call pastEnd;
    // Index 5 lies past the two elements in the array.
    Invoke(pastEnd, "weak_ref_any_alive", {refs.v, Number(5)});
    EXPECT_EQ(RValue_Kind(&pastEnd.result), VALUE_UNDEFINED);
    Call ofNumber;
    Invoke(ofNumber, "weak_ref_alive", {Number(1)});
    EXPECT_EQ(RValue_Kind(&ofNumber.result), VALUE_UNDEFINED);

    // weak_ref_create raises an error for a number, where weak_ref_alive only gives undefined.
    EXPECT_EQ(Error("weak_ref_create", {Number(1)}), "invalid argument passed to weak_ref_create");
    EXPECT_EQ(Error("weak_ref_create", {}), "incorrect number of arguments to weak_ref_create");
    EXPECT_EQ(Error("weak_ref_any_alive", {Number(1)}), "first argument to weak_ref_any_alive is not an array");
}

} // namespace
