// The ds built-ins as scripts call them: results, messages and the handle rules.
#include "DsFixture.h"

#include <initializer_list>

#include "data/DS_Native.h"
#include "data/Function_DS_Routines.h"
#include "vm/Code_Function.h"
#include "data/Function_Data_Structures.h"

namespace {
// Calls a built-in with the given arguments; the result is the test's to release.
struct Call {
    RValue result;
    Call(TRoutine f, std::initializer_list<RValue> values)
    {
        // The elements of an initializer list are const, so they are copied into a vector to give
        // the routine an argument array it can write to.
        std::vector<RValue> args(values);
        // The result has to be a valid value before the call, because the destructor empties it
        // even when the routine sets nothing.
        RValue_SetUndefined(&result);
        f(result, nullptr, nullptr, int(args.size()), args.data());
    }
    ~Call() { RValue_Empty(&result); }
    // Reads the double field whatever the kind is, so a test has to check Kind first where the
    // result may be something other than a number.
    double Real() const { return result.val; }
    // The pointer leads into this Call. For a temporary it is good only until the end of the full
    // expression, so the value has to be copied within the same statement.
    RValue* get() { return &result; }
    uint32_t Kind() const { return result.kind; }
};

// Gives the text of the runtime error raised by the call, or an empty string when none was raised.
std::string ErrorOf(TRoutine f, std::initializer_list<RValue> values)
{
    return RuntimeErrorOf([&] { Call c(f, values); });
}

const std::string kMissing = "Data structure with index does not exist.";
} // namespace

TEST_F(DsTest, ExistsFollowsTheTables)
{
    double list = Call(F_DsListCreate, {}).Real();
    EXPECT_EQ(Call(F_DsExists, {Number(list), Number(DS_KIND_LIST)}).Real(), 1);
    EXPECT_EQ(Call(F_DsExists, {Number(list), Number(7)}).Real(), 0);
    Call(F_DsListDestroy, {Number(list)});
    EXPECT_EQ(Call(F_DsExists, {Number(list), Number(DS_KIND_LIST)}).Real(), 0);
    // The freed slot is handed out again, so the new list has the old number and an old handle
    // would now reach the new list.
    EXPECT_EQ(Call(F_DsListCreate, {}).Real(), list);
    EXPECT_EQ(Call(F_DsExists, {Number(list), Number(DS_KIND_LIST)}).Real(), 1);
}

TEST_F(DsTest, DestroyTwiceIsQuietOnlyForListsAndMaps)
{
    double list = Call(F_DsListCreate, {}).Real(), map = Call(F_DsMapCreate, {}).Real();
    double stack = Call(F_DsStackCreate, {}).Real(), grid = Call(F_DsGridCreate, {Number(2), Number(2)}).Real();
    // The second round destroys handles that are already gone. Lists and maps accept that quietly,
    // while the stack and the grid below raise an error on their second destroy.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(ErrorOf(F_DsListDestroy, {Number(list)}), "");
        EXPECT_EQ(ErrorOf(F_DsMapDestroy, {Number(map)}), "");
    }
    // The quiet case covers only slots the table has: an index far beyond it is an error for lists
    // too.
    EXPECT_EQ(ErrorOf(F_DsListDestroy, {Number(1e6)}), kMissing);
    EXPECT_EQ(ErrorOf(F_DsStackDestroy, {Number(stack)}), "");
    EXPECT_EQ(ErrorOf(F_DsStackDestroy, {Number(stack)}), kMissing);
    EXPECT_EQ(ErrorOf(F_DsGridDestroy, {Number(grid)}), "");
    EXPECT_EQ(ErrorOf(F_DsGridDestroy, {Number(grid)}), kMissing);
    EXPECT_EQ(ErrorOf(F_DsQueueDequeue, {Number(-1)}), kMissing);
}

TEST_F(DsTest, ListBuiltins)
{
    RValue l = Number(Call(F_DsListCreate, {}).Real());
    EXPECT_EQ(ErrorOf(F_DsListAdd, {l}), kMissing) << "no value is a missing list";
    // The list is still empty, so there is no entry 0 to mark and the answer is -1. Once 3 has
    // been added, the same call returns that entry's value.
    EXPECT_EQ(Call(F_DsListMarkAsMap, {l, Number(0)}).Real(), -1);
    Call(F_DsListAdd, {l, Number(3)});
    EXPECT_EQ(Call(F_DsListFindValue, {l, Number(1)}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call(F_DsListFindValue, {l, Number(-1)}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call(F_DsListMarkAsMap, {l, Number(0)}).Real(), 3);
    Call isMap(F_DsListIsMap, {l, Number(0)});
    EXPECT_EQ(isMap.Kind(), VALUE_BOOL);
    EXPECT_EQ(isMap.Real(), 1);
    Call found(F_DsListFindValue, {l, Number(0)});
    EXPECT_EQ(found.Kind(), VALUE_REAL) << "the mark stays in the list";

    // A negative index is only reported on the console by the plain set, while the Pre form raises
    // it as a runtime error with its own wording.
    Call(F_DsListSet, {l, Number(-1), Number(5)});
    EXPECT_EQ(m_errors.text, "LIST " + std::to_string(int(l.val)) + " index is negative (-1)\n");
    EXPECT_EQ(ErrorOf(F_DsListSetPre, {l, Number(-1), Number(5)}), "DS_LIST index is negative (-1)\n");
    // Writing past the end extends the list: index 10 on a list of one entry makes the size 11.
    Call(F_DsListSet, {l, Number(10), Number(5)});
    EXPECT_EQ(Call(F_DsListSize, {l}).Real(), 11);
    // The Post form stores the 6 and returns the 5 it replaced, so the search below finds 6 at
    // index 10.
    EXPECT_EQ(Call(F_DsListSetPost, {l, Number(10), Number(6)}).Real(), 5);
    EXPECT_EQ(Call(F_DsListFindIndex, {l, Number(6)}).Real(), 10);

    Call text(F_DsListWrite, {l});
    // The second group of eight digits is the entry count in little-endian hex: 0B000000 is 11,
    // the size reached above.
    EXPECT_EQ(StringOf(&text.result).substr(0, 16), "2F0100000B000000");
}

TEST_F(DsTest, MapBuiltins)
{
    RValue m = Number(Call(F_DsMapCreate, {}).Real());
    EXPECT_EQ(Call(F_DsMapAdd, {m, Number(10), Number(1)}).Real(), 1);
    // Adding an existing key answers 0 and leaves the first value in place; only the replace calls
    // overwrite it.
    EXPECT_EQ(Call(F_DsMapAdd, {m, Number(10), Number(2)}).Real(), 0);
    EXPECT_EQ(Call(F_DsMapFindValue, {m, Number(10)}).Real(), 1);
    EXPECT_EQ(Call(F_DsMapReplace, {m, Number(10), Number(2)}).Real(), 1);
    // Replacing a key that is not there answers 0 but still stores the pair, which the key count
    // further down relies on.
    EXPECT_EQ(Call(F_DsMapReplace, {m, Number(20), Number(2)}).Real(), 0);
    // With no earlier value to return, the Post form gives back the new one. The second call
    // returns the 7 it replaced.
    EXPECT_EQ(Call(F_DsMapSetPost, {m, Number(30), Number(7)}).Real(), 7);
    EXPECT_EQ(Call(F_DsMapSetPost, {m, Number(30), Number(8)}).Real(), 7);

    RValue l = Number(Call(F_DsListCreate, {}).Real());
    // The same handle as a 64-bit integer. Adding it as a list is refused, while the replace call
    // takes it and creates key 40.
    RValue l64 = l;
    l64.v64 = int64_t(l.val);
    l64.kind = VALUE_INT64;
    EXPECT_EQ(ErrorOf(F_DsMapAddList, {m, Number(40), l64}), "Invalid list index for value");
    EXPECT_EQ(Call(F_DsMapReplaceList, {m, Number(40), l64}).Real(), 0);
    // A map cannot replace a value with itself, yet the add call below accepts the same pair, so
    // key 50 comes from that add.
    EXPECT_EQ(ErrorOf(F_DsMapReplaceMap, {m, Number(50), m}), "Unable to use same map for replace");
    EXPECT_EQ(Call(F_DsMapAddMap, {m, Number(50), m}).Real(), 1);
    EXPECT_EQ(Call(F_DsMapIsList, {m, Number(40)}).Real(), 1);
    EXPECT_EQ(Call(F_DsMapIsMap, {m, Number(99)}).Kind(), VALUE_UNDEFINED);

    RValue array;
    array.pArray = CreateArrayRef();
    array.flags = 0;
    array.kind = VALUE_ARRAY;
    // The array starts with two entries so that the test can see the keys being appended and not
    // written over them.
    array.pArray->Resize(2);
    {
        Call keys(F_DsMapKeysToArray, {m, array});
        ASSERT_EQ(keys.Kind(), VALUE_ARRAY);
        // The five keys are 10, 20, 30, 40 and 50. Keys 20 and 40 came from replace calls, and the
        // refused calls added nothing.
        EXPECT_EQ(keys.result.pArray->m_length, 2 + 5);
    }
    RValue_Empty(&array);
    EXPECT_EQ(ErrorOf(F_DsMapKeysToArray, {m, Number(5)}), "expected array got number\n");

    // Destroying the map takes the list it owns (and ignores its own mark on itself).
    Call(F_DsMapDestroy, {m});
    EXPECT_EQ(Call(F_DsExists, {l, Number(DS_KIND_LIST)}).Real(), 0);
    RValue empty = Number(Call(F_DsMapCreate, {Number(0)}).Real());
    EXPECT_EQ(Call(F_DsMapFindFirst, {empty}).Kind(), VALUE_UNDEFINED);
}

TEST_F(DsTest, GridBuiltinsAndTheReleaseAccessors)
{
    RValue g = Number(Call(F_DsGridCreate, {Number(3), Number(2)}).Real());
    EXPECT_EQ(Call(F_DsGridWidth, {g}).Real(), 3);
    EXPECT_EQ(Call(F_DsGridHeight, {g}).Real(), 2);
    // New cells start at 0, so the Post form returns 0 as the old value, while the Pre form
    // returns the 6 it has just stored.
    EXPECT_EQ(Call(F_DsGridSetPost, {g, Number(0), Number(0), Number(5)}).Real(), 0);
    EXPECT_EQ(Call(F_DsGridSetPre, {g, Number(0), Number(0), Number(6)}).Real(), 6);
    // Valid columns are 0 to 2, so 3 is the first one outside. The call gives undefined and
    // reports to the console without raising an error.
    EXPECT_EQ(Call(F_DsGridSetPost, {g, Number(3), Number(0), Number(5)}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call(F_DsGridGet, {g, Number(10), Number(0)}).Kind(), VALUE_UNDEFINED);
    std::string h = std::to_string(int(g.val));
    EXPECT_EQ(m_errors.text, "Grid " + h + ", index out of bounds writing [3,0] - size is [3,2]\nGrid " + h +
                                 ", index out of bounds reading [10,0] - size is [3,2]\n");
    EXPECT_EQ(ErrorOf(F_DsGridSetGridRegion, {g, Number(1e6), Number(0), Number(0), Number(1), Number(1), Number(0),
                                              Number(0)}),
              kMissing);
    EXPECT_NE(ErrorOf(F_DsGridCreate, {Number(100000), Number(100000)}), "");

    Call(F_DsGridSetUnchecked, {g, Number(1), Number(1), Number(9)});
    EXPECT_EQ(Call(F_DsGridGetUnchecked, {g, Number(1), Number(1)}).Real(), 9);
    // Writes to a missing grid or outside its cells do nothing here, and the reads below give
    // undefined. These accessors differ from the normal ones in raising no error for a missing
    // grid.
    Call(F_DsGridSetUnchecked, {Number(1e6), Number(1), Number(1), Number(9)});
    Call(F_DsGridSetUnchecked, {g, Number(3), Number(100), Number(9)});
    EXPECT_EQ(Call(F_DsGridGetUnchecked, {g, Number(-1), Number(0)}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call(F_DsGridGetUnchecked, {Number(-5), Number(0), Number(0)}).Kind(), VALUE_UNDEFINED);
}

TEST_F(DsTest, StackQueueAndPriorityBuiltins)
{
    RValue s = Number(Call(F_DsStackCreate, {}).Real());
    // Pushing with no values is an error, whereas the queue below accepts a call that has only its
    // handle.
    EXPECT_EQ(ErrorOf(F_DsStackPush, {s}), kMissing);
    Call(F_DsStackPush, {s, Number(1), Number(2), Number(3)});
    EXPECT_EQ(Call(F_DsStackPop, {s}).Real(), 3);

    RValue q = Number(Call(F_DsQueueCreate, {}).Real());
    EXPECT_EQ(ErrorOf(F_DsQueueEnqueue, {q}), "");
    Call(F_DsQueueEnqueue, {q, Number(7), Number(8)});
    EXPECT_EQ(Call(F_DsQueueHead, {q}).Real(), 7);
    EXPECT_EQ(Call(F_DsQueueTail, {q}).Real(), 8);
    EXPECT_EQ(Call(F_DsQueueSize, {q}).Real(), 2);

    RValue p = Number(Call(F_DsPriorityCreate, {}).Real());
    // On an empty queue the delete answers with the number 0 but the find with undefined.
    EXPECT_EQ(Call(F_DsPriorityDeleteMin, {p}).Real(), 0);
    EXPECT_EQ(Call(F_DsPriorityFindMin, {p}).Kind(), VALUE_UNDEFINED);
    // The value comes before its priority: 70 has priority 5 and 80 has priority 1, so the minimum
    // is 80 although it is the larger value.
    Call(F_DsPriorityAdd, {p, Number(70), Number(5)});
    Call(F_DsPriorityAdd, {p, Number(80), Number(1)});
    EXPECT_EQ(Call(F_DsPriorityFindMin, {p}).Real(), 80);
    EXPECT_EQ(Call(F_DsPriorityFindMax, {p}).Real(), 70);
    EXPECT_EQ(Call(F_DsPriorityFindPriority, {p, Number(70)}).Real(), 5);
    EXPECT_EQ(Call(F_DsPriorityFindPriority, {p, Number(90)}).Kind(), VALUE_UNDEFINED);

    // A legacy text of one pair: 0.7 reads as true for the priority queue's legacy flag.
    Owned legacy(Text((std::string("F701000001000000") + std::string(64, '0')).c_str()));
    Call(F_DsPriorityRead, {p, legacy.v, Number(0.7)});
    // Reading replaces the contents: the two pairs added above are gone and only the one from the
    // text remains.
    EXPECT_EQ(Call(F_DsPrioritySize, {p}).Real(), 1);
    Call(F_DsPriorityRead, {p, legacy.v, Number(0.3)});
    EXPECT_EQ(Call(F_DsPriorityFindMin, {p}).Kind(), VALUE_REAL);

    Call(F_DsSetPrecision, {Number(-0.5)});
    // The sign is dropped before the precision is stored.
    EXPECT_EQ(g_DSPrecision, 0.5);
}

TEST_F(DsTest, NativeInterface)
{
    // Arguments come in threes: key, number, text. A null text selects the number, while any other
    // text, even an empty one, makes the value a string. The second "id" does not overwrite the
    // first.
    int32_t m = DsMap_CreateFromPairs(3, "id", 1.0, static_cast<const char*>(nullptr), "id", 2.0,
                                      static_cast<const char*>(nullptr), "status", 0.0, "");
    CDS_Map* map = DsMap_Find(m);
    ASSERT_NE(map, nullptr);
    Owned id(Text("id")), status(Text("status"));
    EXPECT_EQ(map->FindValue(&id)->m_value.val, 1);
    EXPECT_EQ(map->FindValue(&status)->m_value.kind, VALUE_STRING);
    EXPECT_EQ(std::string(RValue_StringOrEmpty(&map->FindValue(&status)->m_value)), "");
    // For a key already present this call reports success and still leaves the old value, while
    // DsMapAddString below reports false.
    EXPECT_TRUE(DsMap_AddReal(m, "id", 5));
    EXPECT_EQ(map->FindValue(&id)->m_value.val, 1);
    EXPECT_FALSE(DsMapAddString(m, "id", "x"));
    EXPECT_TRUE(DsMapAddDouble(m, "new", 3));
    EXPECT_FALSE(DsMapAddDouble(1 << 30, "new", 3)) << "a handle outside the table is refused";
    RValue number = Number(1);
    EXPECT_EQ(RValue_StringPtr(&number), nullptr);
    EXPECT_EQ(std::string(RValue_StringOrEmpty(&number)), "");

    int32_t list = DsListCreate();
    int32_t inner = DsMap_CreateFromPairs(0);
    // Adding through these calls passes ownership on, so one destroy of the outer map releases the
    // list and then the inner map.
    DsListAddMap(list, inner);
    DsMapAddList(m, "list", list);
    DsMap_Destroy(m);
    EXPECT_EQ(DsMap_Find(m), nullptr);
    EXPECT_EQ(DsMap_Find(inner), nullptr) << "the map owned the list, which owned the inner map";
    EXPECT_FALSE(DsMap_AddReal(m, "id", 1));
    EXPECT_EQ(RuntimeErrorOf([] { DsListAddInt64(-1, 5); }), kMissing);
}

TEST_F(DsTest, RegistrationKeepsTheOrderAndSwapsTheGridAccessors)
{
    // The table has to be empty first, because the checks below use fixed positions counted from
    // 0.
    Function_Clear();
    Function_Data_Structures_Init();
    ASSERT_EQ(g_BuiltinCount, 136);
    EXPECT_STREQ(g_BuiltinFunctions[0].m_name, "ds_set_precision");
    EXPECT_STREQ(g_BuiltinFunctions[135].m_name, "ds_grid_sort");
    int32_t set = -1, get = -1;
    ASSERT_TRUE(Function_Find("ds_grid_set", &set));
    ASSERT_TRUE(Function_Find("ds_grid_get", &get));
    EXPECT_EQ(g_BuiltinFunctions[set].m_routine, &F_DsGridSet);
    // The switch changes the routines of the existing entries, so the positions found before it
    // stay good.
    DsGrid_SelectAccessors(0);
    EXPECT_EQ(g_BuiltinFunctions[set].m_routine, &F_DsGridSetUnchecked);
    EXPECT_EQ(g_BuiltinFunctions[get].m_routine, &F_DsGridGetUnchecked);
    DsGrid_SelectAccessors(1);
    EXPECT_EQ(g_BuiltinFunctions[get].m_routine, &F_DsGridGet);
    int32_t secure = -1;
    ASSERT_TRUE(Function_Find("ds_map_secure_save", &secure));
    EXPECT_EQ(g_BuiltinFunctions[secure].m_routine, &F_DsMapSecureSave);
    // The function table is global, so it is emptied again for the tests that follow.
    Function_Clear();
}

TEST_F(DsTest, DeletingWhileWalkingAMap)
{
    RValue m = Number(Call(F_DsMapCreate, {}).Real());
    for (int i = 0; i < 20; ++i)
        Call(F_DsMapAdd, {m, Number(i), Number(i)});

    // The next key taken before the delete carries the walk on.
    int visited = 0;
    Owned key(Undefined());
    // The key is copied because the Call holding it is destroyed at the end of this statement.
    RValue_Assign(&key.v, Call(F_DsMapFindFirst, {m}).get());
    while (key.v.kind != VALUE_UNDEFINED) {
        Owned next(Undefined());
        RValue_Assign(&next.v, Call(F_DsMapFindNext, {m, key.v}).get());
        // Deleting the even keys removes 10 of 20 entries during the walk, and each key must still
        // be visited exactly once.
        if (int(key.v.val) % 2 == 0)
            Call(F_DsMapDelete, {m, key.v});
        RValue_Assign(&key.v, &next.v);
        ++visited;
    }
    EXPECT_EQ(visited, 20);
    EXPECT_EQ(Call(F_DsMapSize, {m}).Real(), 10);

    // The next key asked of a key already deleted is undefined: the walk ends there.
    Owned first(Undefined());
    RValue_Assign(&first.v, Call(F_DsMapFindFirst, {m}).get());
    Call(F_DsMapDelete, {m, first.v});
    EXPECT_EQ(Call(F_DsMapFindNext, {m, first.v}).Kind(), VALUE_UNDEFINED);
}
