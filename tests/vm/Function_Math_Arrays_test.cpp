/*
 * Calls the array built-ins by name and compares the whole array, rendered as text, with an
 * expected string. Most cases build an array with Numbers, keep it in a Held, pass its value to
 * Invoke and read the same array back through Show, so they check changes made in place rather
 * than a returned array. Steps inside a test share arrays, and later expectations start from what
 * earlier calls left behind. SetUp fixes the global epsilon that array_equals depends on.
 */
#include "Builtin_Call.h"

#include "vm/Array_Compare.h"
#include "vm/Function_Math.h"

#include <string>

namespace {

class MathArrays : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        // Set after the base SetUp, so this value holds whatever the base fixture or an earlier
        // test left in the global.
        g_Epsilon = 1e-05;
    }

    // A new array value holding the numbers.
    static RValue Numbers(std::initializer_list<double> values)
    {
        RValue v;
        RValue_SetUndefined(&v);
        // The count is normally followed by that many doubles, so 0 starts an empty array. The
        // length of the list is only known at run time, which is why the elements are pushed one
        // by one.
        CreateRealArray(&v, 0);
        for (double d : values) {
            RValue n = Number(d);
            ArrayPushValue(&v, &n);
        }
        return v;
    }

    // The elements as text: numbers, "u" for undefined, "[..]" for arrays.
    static std::string Show(const RValue& v)
    {
        // The kind is tested before pArray, because the pointer means something only for arrays. A
        // mismatch comes back as text, so it shows up in the failed comparison instead of crashing
        // the test.
        if (RValue_Kind(&v) != VALUE_ARRAY || v.pArray == nullptr)
            return "<not an array>";
        std::string out = "[";
        for (int32_t i = 0; i < v.pArray->m_length; ++i) {
            const RValue& e = v.pArray->m_elements[i];
            if (i > 0)
                out += ",";
            // The cast cuts off any fraction, so 2.7 would print as 2; Show is therefore only used
            // on arrays of whole numbers. Kinds without a branch of their own, booleans included,
            // print as "u" just like undefined.
            if (RValue_Kind(&e) == VALUE_REAL)
                out += std::to_string(static_cast<long long>(e.val));
            else if (RValue_Kind(&e) == VALUE_ARRAY)
                out += Show(e);
            else if (RValue_Kind(&e) == VALUE_STRING)
                out += StringOf(&e);
            else
                out += "u";
        }
        return out + "]";
    }

    // Takes one more reference on the array and returns a second value pointing at the same
    // storage, so that two Held objects can each have their own reference. The argument must hold
    // an array, since pArray is used unchecked.
    static RValue Shared(const RValue& v)
    {
        ArrayAddRef(v.pArray);
        return v;
    }
};

TEST_F(MathArrays, ChangesReachEveryHolderWithoutACopy)
{
    Held a(Numbers({1, 2}));
    Held b(Shared(a.v));
    Call push;
    Invoke(push, "array_push", {a.v, Number(3), Number(4)});
    EXPECT_EQ(push.error, "");
    // The pointers must still match after growing from 2 to 4 elements: the array object stays in
    // place and b sees the pushed values.
    EXPECT_EQ(a.v.pArray, b.v.pArray);
    EXPECT_EQ(Show(b.v), "[1,2,3,4]");
    Call set;
    g_CurrentArrayOwner = 77; // another frame: a script store would clone, the built-in does not
    // Writes through b and reads through a, the reverse of the push above.
    Invoke(set, "array_set", {b.v, Number(0), Number(9)});
    EXPECT_EQ(Show(a.v), "[9,2,3,4]");
}

TEST_F(MathArrays, CreateInsertDeletePop)
{
    Call three;
    // Without a second argument the new elements are the number 0; with one, they take that value.
    Invoke(three, "array_create", {Number(3)});
    EXPECT_EQ(Show(three.result), "[0,0,0]");
    Call empty;
    Invoke(empty, "array_create", {Number(0), Number(5)});
    EXPECT_EQ(Show(empty.result), "[]");
    Call filled;
    Invoke(filled, "array_create", {Number(2), Number(7)});
    EXPECT_EQ(Show(filled.result), "[7,7]");

    Held a(Numbers({1, 2}));
    Call in1;
    Invoke(in1, "array_insert", {a.v, Number(1), Number(5)});
    EXPECT_EQ(Show(a.v), "[1,5,2]");
    Held b(Numbers({1, 2}));
    Call in5;
    // Index 5 lies past the two elements, so places 2, 3 and 4 are filled with 0 before 6 lands at
    // index 5.
    Invoke(in5, "array_insert", {b.v, Number(5), Number(6)});
    EXPECT_EQ(Show(b.v), "[1,2,0,0,0,6]");

    Call del;
    // Removes the 2 and two of the padding zeros, indices 1 to 3, which leaves 1, 0 and 6.
    Invoke(del, "array_delete", {b.v, Number(1), Number(3)});
    EXPECT_EQ(Show(b.v), "[1,0,6]");
    Call atEnd;
    // An index equal to the length, here 3, is accepted and removes nothing; 4 is the first index
    // that raises the error.
    Invoke(atEnd, "array_delete", {b.v, Number(3), Number(1)});
    EXPECT_EQ(atEnd.error, "");
    EXPECT_EQ(Show(b.v), "[1,0,6]");
    Call tooFar;
    Invoke(tooFar, "array_delete", {b.v, Number(4), Number(1)});
    EXPECT_EQ(tooFar.error, "array_delete :: index is not within the array bounds");
    Call cut;
    // A count that runs past the end is cut to what is there, so 50 removes the last two elements.
    Invoke(cut, "array_delete", {b.v, Number(1), Number(50)});
    EXPECT_EQ(Show(b.v), "[1]");

    Call pop;
    Invoke(pop, "array_pop", {b.v});
    EXPECT_EQ(pop.result.val, 1.0);
    Call popEmpty;
    // The pop before this took the only element. Popping an empty array gives undefined and leaves
    // it empty.
    Invoke(popEmpty, "array_pop", {b.v});
    EXPECT_EQ(RValue_Kind(&popEmpty.result), VALUE_UNDEFINED);
    EXPECT_EQ(Show(b.v), "[]");

    Call resize;
    // a still holds [1,5,2] from the insert above. Growing pads with 0, and a negative size, as in
    // the next call, empties the array.
    Invoke(resize, "array_resize", {a.v, Number(5)});
    EXPECT_EQ(Show(a.v), "[1,5,2,0,0]");
    Call shrink;
    Invoke(shrink, "array_resize", {a.v, Number(-3)});
    EXPECT_EQ(Show(a.v), "[]");
}

// Source and destination are the same array, so the order of reading and writing matters. Copying
// 2 elements from 0 to 1 in a plain forward loop would read back the 1 just written and give
// [1,1,1]; copying from 1 to 0 backwards would give [3,3,3].
TEST_F(MathArrays, CopyOntoItselfReadsBeforeItWrites)
{
    struct Case {
        double to, from, count;
        const char* expected;
    } cases[] = {
        {1, 0, 2, "[1,1,2]"}, // towards the end
        {0, 1, 2, "[2,3,3]"}, // towards the start
        {0, 0, 3, "[1,2,3]"},
        {2, 0, 3, "[1,2,1,2,3]"}, // past the end: the array grows
    };
    for (const Case& c : cases) {
        // Each case needs a fresh array, since the copy changes it and the last case also makes it
        // longer.
        Held a(Numbers({1, 2, 3}));
        Call copy;
        Invoke(copy, "array_copy", {a.v, Number(c.to), a.v, Number(c.from), Number(c.count)});
        EXPECT_EQ(copy.error, "");
        EXPECT_EQ(Show(a.v), c.expected) << c.to << " " << c.from;
    }
    Held a(Numbers({1, 2, 3}));
    Held d(Numbers({}));
    Call missing;
    // The count of 5 is limited by the source: only index 2 is left to read, and the destination
    // is not padded for the rest.
    Invoke(missing, "array_copy", {d.v, Number(0), a.v, Number(2), Number(5)}); // only one source element exists
    EXPECT_EQ(Show(d.v), "[3]");
}

TEST_F(MathArrays, EqualsUsesTheEpsilon)
{
    // 0.000001 and 0 differ by less than the epsilon of 0.00001 and count as equal, while 0.5 is
    // far outside it.
    Held a(Numbers({0.000001}));
    Held b(Numbers({0}));
    Call eq;
    Invoke(eq, "array_equals", {a.v, b.v});
    EXPECT_EQ(RValue_Kind(&eq.result), VALUE_BOOL);
    EXPECT_EQ(eq.result.val, 1.0);
    Held c(Numbers({0.5}));
    Call ne;
    Invoke(ne, "array_equals", {a.v, c.v});
    EXPECT_EQ(ne.result.val, 0.0);
    // The message names the offending argument counted from 0, so both positions are tried.
    EXPECT_EQ(Error("array_equals", {a.v, Number(1)}), "array_equals :: argument 1 is not an array");
    EXPECT_EQ(Error("array_equals", {Number(1), a.v}), "array_equals :: argument 0 is not an array");
}

TEST_F(MathArrays, MessagesOfTheTable)
{
    Held a(Numbers({1, 2}));
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    };
    // The expected texts are written out in full because they do not all follow from the name
    // called: array_set_2D reports itself as array_set_2d. All rows that pass an array share a,
    // which has 2 elements, hence the [2] in the range messages.
    const Case cases[] = {
        {"array_set", {a.v, Number(-1), Number(0)}, "array_set :: variable Index [-1] out of range [2]"},
        {"array_set", {Number(1), Number(0), Number(0)}, "array_set :: argument 0 is not an array"},
        {"array_set", {a.v, Number(0)}, "array_set :: takes 3 arguments"},
        {"array_set_post", {a.v, Number(5), Number(0)}, "array_set_post :: variable Index [5] out of range [2]"},
        {"array_get", {a.v, Number(2)}, "array_get :: Index [2] out of range [2]"},
        {"array_get", {Number(3), Number(0)}, "array_get :: argument 0 is not an array 0(00000000)"},
        {"array_get_2D", {a.v, Number(0), Number(0)}, "array_get_2D :: first referenced entry is not an array"},
        {"array_get_2D", {a.v, Number(0)}, "array_get_2D :: takes 3 arguments"},
        {"array_set_2D", {a.v, Number(-1), Number(0), Number(0)}, "array_set_2d :: variable Index [-1] out of range [2]"},
        {"array_insert", {a.v, Number(-1), Number(0)}, "array_insert :: base index cannot be negative"},
        {"array_delete", {a.v, Number(0), Number(-1)}, "array_delete :: count delete cannot be negative"},
        {"array_push", {Number(0), Number(1)}, "array_push :: argument 0 is not an array"},
        {"array_copy", {a.v, Number(0), Number(0), Number(0), Number(1)}, "array_copy :: argument 2 is not an array"},
    };
    for (const Case& c : cases) {
        Call call;
        for (const RValue& v : c.args) {
            // Each argument is built with RValue_Copy, so the call gets its own value and the
            // const table keeps the original.
            RValue copy;
            copy.kind = v.kind;
            copy.flags = v.flags;
            RValue_Copy(&copy, &v);
            call.args.push_back(copy);
        }
        Run(call, c.name);
        EXPECT_EQ(call.error, c.message) << c.name;
    }
    // The failed calls, those with a valid array but a bad index included, must leave it as it
    // was.
    EXPECT_EQ(Show(a.v), "[1,2]");
}

TEST_F(MathArrays, TwoDimensionalAccess)
{
    Held a(Numbers({1}));
    Call set;
    // Row 2 does not exist yet: the outer array grows from 1 to 3 elements, and the new row grows
    // to 2 so that column 1 can take the 8.
    Invoke(set, "array_set_2D", {a.v, Number(2), Number(1), Number(8)});
    EXPECT_EQ(set.error, "");
    EXPECT_EQ(Show(a.v), "[1,0,[0,8]]"); // only the row written becomes an array
    Call get;
    Invoke(get, "array_get_2D", {a.v, Number(2), Number(1)});
    EXPECT_EQ(get.result.val, 8.0);
    Call post;
    // The post form returns the value the cell held before the write, so 8 and not 9.
    Invoke(post, "array_set_2D_post", {a.v, Number(2), Number(1), Number(9)});
    EXPECT_EQ(post.result.val, 8.0);
    Call length;
    Invoke(length, "array_length_2d", {a.v, Number(2)});
    EXPECT_EQ(length.result.val, 2.0);
    Call height;
    // The height counts the outer elements whether or not they are arrays: 1, 0 and the row make
    // 3.
    Invoke(height, "array_height_2d", {a.v});
    EXPECT_EQ(height.result.val, 3.0);
    Call notArray;
    Invoke(notArray, "array_length", {Number(4)});
    EXPECT_EQ(RValue_Kind(&notArray.result), VALUE_UNDEFINED);
}

TEST_F(MathArrays, SortUpDownAndImmutable)
{
    Held a(Numbers({3, 1, 2, 5, 4}));
    Call up;
    Invoke(up, "array_sort", {a.v, Number(1)});
    // A number is a comparison function's index: built-in 1 here is is_real, which answers 1 for
    // any pair, so nothing is "less" and the order stays.
    EXPECT_EQ(Show(a.v), "[3,1,2,5,4]");
    RValue yes;
    // The direction has to be a real boolean value: true sorts ascending and false descending,
    // while the number 1 is taken as a function.
    RValue_SetBool(&yes, true);
    Call asc;
    Invoke(asc, "array_sort", {a.v, yes});
    EXPECT_EQ(Show(a.v), "[1,2,3,4,5]");
    RValue no;
    RValue_SetBool(&no, false);
    Call desc;
    Invoke(desc, "array_sort", {a.v, no});
    EXPECT_EQ(Show(a.v), "[5,4,3,2,1]");

    // Sets the flag directly on the array. Sort, insert and resize then report a refused resize,
    // while push reports a refused write.
    a.v.pArray->m_arrayFlags |= ARRAY_FLAG_IMMUTABLE;
    EXPECT_EQ(Error("array_sort", {a.v, yes}), "Unable to resize an immutable array");
    EXPECT_EQ(Error("array_push", {a.v, Number(1)}), "Unable to write to immutable array");
    EXPECT_EQ(Error("array_insert", {a.v, Number(0), Number(1)}), "Unable to resize an immutable array");
    EXPECT_EQ(Error("array_resize", {a.v, Number(0)}), "Unable to resize an immutable array");
    // Clears only this bit and leaves the other array flags alone, before the test lets go of the
    // array.
    a.v.pArray->m_arrayFlags &= ~ARRAY_FLAG_IMMUTABLE;
}

} // namespace
