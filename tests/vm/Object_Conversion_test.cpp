/*
 * Checks how structs become numbers, text and booleans, and how comparisons, text output and
 * builtin arguments rely on those conversions. A test builds a struct with NewStruct, usually
 * hangs native routines on it as valueOf or toString through SetMethod, then checks the returned
 * status as well as the value written. The routines return distinct answers, so a result shows
 * which of them was called. A pending throw is signalled through the global g_UnwindPending, which
 * outlives a test unless it is cleared.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Error_Capture.h"
#include "Value_Factory.h"
#include "vm/Language_Exceptions.h"
#include "vm/Builtin_Args.h"
#include "vm/JS_Compare.h"
#include "vm/JS_Convert.h"
#include "vm/Method_Call.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/Value_Convert.h"
#include "vm/Value_Text.h"
#include "vm/ZqObjectBase.h"
#include "support/Script_Objects.h"

namespace {

void ReturnFortyTwo(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, 42);
}

void ReturnText(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetString(&result, "custom");
}

void ReturnNumericText(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetString(&result, "7");
}

// Answers with another object, so a conversion that calls it still has no primitive in hand.
void ReturnStruct(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_NewStruct(&result);
    Struct_InitPrototype(&result);
}

// Signals the throw by raising a flag, not with a C++ exception, so control returns normally and
// the caller has to look at the flag.
void Throws(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetUndefined(&result);
    g_UnwindPending = true;
}

Val NewStruct()
{
    RValue v;
    RValue_NewStruct(&v);
    Struct_InitPrototype(&v);
    return Val::Adopt(v);
}

void SetMethod(const Val& obj, const char* name, TRoutine routine)
{
    RValue method;
    CreateNativeFunction(&method, routine, name, 0);
    SetVarRValue(obj.get()->pObj, name, &method, RVF_DEFAULT_MEMBER);
}

// Both methods sit on one struct and disagree: the number conversion must give 42 from valueOf,
// the string conversion "custom" from toString.
TEST(ObjectConversions, MemberOrderFollowsTheHint)
{
    Val obj = NewStruct();
    SetMethod(obj, "valueOf", ReturnFortyTwo);
    SetMethod(obj, "toString", ReturnText);

    Val n;
    ASSERT_EQ(ToNumber(n.get(), obj, 0), CONVERT_OK);
    EXPECT_EQ(n.get()->val, 42.0);
    Val s;
    ASSERT_EQ(ToString(s.get(), obj), CONVERT_OK);
    EXPECT_EQ(TextOf(s), "custom");
    EXPECT_TRUE(JS_ToBoolean(obj));
}

TEST(ObjectConversions, NoPrimitiveGivesStatusOne)
{
    Val obj = NewStruct();
    SetMethod(obj, "toString", ReturnStruct);
    Val out;
    EXPECT_EQ(F_JS_ToPrimitive(out.get(), obj, HINT_NUMBER), CONVERT_FAILED);
    // The plain conversion reports failure as a status, while the comparisons turn it into a
    // runtime error. The == message names the side the struct stood on, hence one case for each
    // side.
    EXPECT_EQ(RuntimeErrorOf([&] {
                  Val answer;
                  LooseEquals(answer.get(), obj, Val::Real(5));
              }),
              "Failed to convert left-hand-side of == to a primitive.");
    EXPECT_EQ(RuntimeErrorOf([&] {
                  Val answer;
                  LooseEquals(answer.get(), Val::Str("5"), obj);
              }),
              "Failed to convert right-hand-side of == to a primitive.");
    EXPECT_EQ(RuntimeErrorOf([&] {
                  Val answer;
                  LessThan(answer.get(), Val::Real(1), obj, true);
              }),
              "Comparison failed to convert left argument to primitive value.");
}

// A throw has its own status, apart from CONVERT_FAILED, and LooseEquals passes it on instead of
// raising its "Failed to convert" error.
TEST(ObjectConversions, ThrowInTransferStopsTheConversion)
{
    Val obj = NewStruct();
    SetMethod(obj, "valueOf", Throws);
    Val n;
    EXPECT_EQ(ToNumber(n.get(), obj, 0), CONVERT_THROW);
    Val answer;
    EXPECT_EQ(LooseEquals(answer.get(), obj, Val::Real(1)), CONVERT_THROW);
    // The flag is global and would leak into later tests. The checks above are EXPECT, not ASSERT,
    // so this reset runs even when one of them fails.
    g_UnwindPending = false;
}

// valueOf gives the text "7", so comparing with the number 7 takes two conversions: struct to "7",
// then "7" to 7. The answer is written as a number, 1 for true and 0 for false.
TEST(ObjectConversions, ComparisonsThroughPrimitives)
{
    Val obj = NewStruct();
    SetMethod(obj, "valueOf", ReturnNumericText);
    Val answer;
    ASSERT_EQ(LooseEquals(answer.get(), obj, Val::Real(7)), CONVERT_OK);
    EXPECT_EQ(answer.get()->val, 1.0);
    ASSERT_EQ(LooseEquals(answer.get(), Val::Str("7"), obj), CONVERT_OK);
    EXPECT_EQ(answer.get()->val, 1.0);
    ASSERT_EQ(LessThan(answer.get(), obj, Val::Str("8"), true), CONVERT_OK);
    EXPECT_EQ(answer.get()->val, 1.0);
    // An object against undefined, null or a bool-converted number other than its own: false.
    ASSERT_EQ(LooseEquals(answer.get(), obj, Val::Undefined()), CONVERT_OK);
    EXPECT_EQ(answer.get()->val, 0.0);
}

TEST(ObjectConversions, StrictEqualityIsIdentityForStructsButNotArrays)
{
    Val a = NewStruct();
    Val b = NewStruct();
    EXPECT_TRUE(StrictEquals(a, a));
    EXPECT_FALSE(StrictEquals(a, b));
    Val answer;
    ASSERT_EQ(LooseEquals(answer.get(), a, a), CONVERT_OK);
    EXPECT_EQ(answer.get()->val, 1.0);

    // The array value is put together by hand; kind must match the pointer that was filled in, as
    // it tells readers how to take the value.
    RValue arr;
    arr.pArray = CreateArrayRef();
    arr.flags = 0;
    arr.kind = VALUE_ARRAY;
    Val array = Val::Adopt(arr);
    EXPECT_FALSE(StrictEquals(array, array)); // deliberate: arrays are never strictly equal
    // Loose equality gives 0 for an array against itself too, whereas the struct above equals
    // itself both ways.
    ASSERT_EQ(LooseEquals(answer.get(), array, array), CONVERT_OK);
    EXPECT_EQ(answer.get()->val, 0.0);
}

TEST(ObjectConversions, KindNamesAndCallability)
{
    Val obj = NewStruct();
    RValue m;
    CreateNativeFunction(&m, ReturnText, "f", 0);
    Val method = Val::Adopt(m);
    EXPECT_STREQ(RValue_KindName(obj), "struct");
    EXPECT_STREQ(RValue_KindName(method), "method");
    EXPECT_FALSE(JS_IsCallable(obj));
    EXPECT_TRUE(JS_IsCallable(method));
}

// A toString member replaces the member listing altogether. Without one, strings print in quotes
// and a fractional number with two decimals, so 2.5 becomes 2.50.
TEST(ObjectText, StructsPrintThroughTheirToString)
{
    Val custom = NewStruct();
    SetMethod(custom, "toString", ReturnText);
    EXPECT_EQ(ValueText(custom), "custom");

    // Members print in property-map order, so one member each keeps the text fixed.
    Val named = NewStruct();
    SetVarString(named.get()->pObj, "name", "x", RVF_DEFAULT_MEMBER);
    EXPECT_EQ(ValueText(named), "{ name : \"x\" }");
    Val numbered = NewStruct();
    SetVarReal(numbered.get()->pObj, "n", 2.5, RVF_DEFAULT_MEMBER);
    EXPECT_EQ(ValueText(numbered), "{ n : 2.50 }");

    Val self = NewStruct();
    // The struct is its own member, so following it would never end; the second meeting prints the
    // warning in its place.
    SetVarObject(self.get()->pObj, "me", self.get()->pObj, RVF_DEFAULT_MEMBER);
    EXPECT_EQ(ValueText(self), "{ me : \"Warning: recursive struct found\" }");

    // An object value may carry a null pointer, and the writer has to print it without following
    // it.
    RValue none;
    none.pObj = nullptr;
    none.flags = 0;
    none.kind = VALUE_OBJECT;
    EXPECT_EQ(ValueText(&none), "null");
}

// Structs written by the runtime's own toString nest on the writer's own stack, up to the limit
// the text writers share; one level more is an error, which leaves nothing held behind.
TEST(ObjectText, StructsNestedPastTheLimitRaiseAndTheLevelBelowPrints)
{
    // chain[0] is empty and each later struct holds the one before it. The loop leaves
    // kTextNestingLimit + 1 structs, so the last is one level too deep and the one before it
    // exactly at the limit. With a limit of 3, that one prints as "{ m : { m : {  } } }", 2 * 8 +
    // 4 = 20 characters.
    std::vector<Val> chain{NewStruct()};
    for (int level = 1; level <= kTextNestingLimit; ++level) {
        chain.push_back(NewStruct());
        SetVarObject(chain.back().get()->pObj, "m", chain[chain.size() - 2].get()->pObj, RVF_DEFAULT_MEMBER);
    }
    // The failing write goes first: the structs printed next belong to the same chain, so anything
    // the error left behind could show in their text.
    EXPECT_EQ(RuntimeErrorOf([&] { ValueText(chain.back()); }),
              "Value nested deeper than " + std::to_string(kTextNestingLimit) + " levels cannot be written as text");
    const std::string below = ValueText(chain[chain.size() - 2]);
    // "{ m : " and " }" around each level below the innermost, which is "{  }".
    EXPECT_EQ(below.size(), 8 * size_t(kTextNestingLimit - 1) + 4);
    EXPECT_EQ(below.substr(0, 12), "{ m : { m : ");
    EXPECT_FALSE(FindInSortedPointerTable(chain.back().get()->pObj));
}

// The struct is passed as a one-element argument list, read at index 0. Number readers get 42
// through valueOf, the string reader "custom" through toString.
TEST(ObjectArguments, StructsGoThroughTheNumberConversion)
{
    g_CurrentBuiltinName = "obj_builtin";
    Val obj = NewStruct();
    SetMethod(obj, "valueOf", ReturnFortyTwo);
    SetMethod(obj, "toString", ReturnText);
    EXPECT_EQ(ZqGI32(obj.get(), 0), 42);
    EXPECT_DOUBLE_EQ(RValue_ToReal(obj), 42.0);
    EXPECT_STREQ(ZqGS(obj.get(), 0), "custom");
    // Comes after the comparison above, which still reads the text ZqGS returned.
    ArgScratch_Reset();
    g_CurrentBuiltinName = "";
}

} // namespace
