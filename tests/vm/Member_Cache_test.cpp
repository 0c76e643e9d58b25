// Remembered struct member cells: a cell found once is found again only while it is still the
// member's own; whatever takes a member's cell away (removal, replacement, clearing, the struct
// freed and its body reused) makes the next lookup walk the map again.
#include "VmFixture.h"

#include "vm/GC_Object.h"
#include "vm/Variable_Scope.h"

namespace {

class MemberCacheTest : public VmTest {
protected:
    static int32_t Id(const char* name) { return Variable_FindId(name); }
    // A new member cell holding n.
    static RValue* Set(ZqObjectBase* obj, const char* name, double n)
    {
        RValue* cell = obj->GetOrCreateOwnVar(Id(name));
        RValue_SetReal(cell, n);
        return cell;
    }
};

} // namespace

TEST_F(MemberCacheTest, RemovedReplacedAndClearedMembersAreLookedUpAgain)
{
    ZqObjectBase* s = NewStruct();
    RValue* count = Set(s, "count", 1);
    ASSERT_EQ(FindOwnCell(s, Id("count")), count);
    ASSERT_EQ(FindOwnCell(s, Id("count")), count); // now from the remembered entry

    // Removed: the member is gone, and a new cell of the same name is the one found.
    s->m_properties->Remove(Id("count"));
    EXPECT_EQ(FindOwnCell(s, Id("count")), nullptr);
    RValue* again = Set(s, "count", 2);
    EXPECT_EQ(FindOwnCell(s, Id("count")), again);

    // Replaced in place by an insert of the same id.
    RValue* other = AllocValueCell();
    RValue_SetReal(other, 3);
    s->m_properties->Insert(Id("count"), other);
    EXPECT_EQ(FindOwnCell(s, Id("count")), other);
    RValue_SetUndefined(again);
    ReleaseValueCell(again, nullptr);
    ReleaseValueCell(count, nullptr);

    s->m_properties->Clear();
    EXPECT_EQ(FindOwnCell(s, Id("count")), nullptr);
    ReleaseValueCell(other, nullptr);
}

TEST_F(MemberCacheTest, AStructBodyReusedFromThePoolIsNotTakenForTheFreedOne)
{
    ZqObjectBase* first = AllocObject(0, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    Set(first, "count", 1);
    ASSERT_EQ(FindOwnCell(first, Id("count"))->val, 1.0);
    GC_FreeObject(first, true);

    ZqObjectBase* second = AllocObject(0, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    ASSERT_EQ(second, first); // the same body, so the same key for the remembered entry
    EXPECT_EQ(FindOwnCell(second, Id("count")), nullptr);
    // The freed cell goes to the first new member; the member of the old name gets another.
    Set(second, "other", 99);
    RValue* count = Set(second, "count", 7);
    EXPECT_EQ(FindOwnCell(second, Id("count")), count);
    EXPECT_EQ(FindOwnCell(second, Id("count"))->val, 7.0);
}

TEST_F(MemberCacheTest, ASiteEntryServesOnlyTheStructAndMemberItWasFilledFor)
{
    ZqObjectBase* a = NewStruct();
    ZqObjectBase* b = NewStruct();
    RValue* ac = Set(a, "count", 1);
    RValue* bc = Set(b, "count", 2);
    RValue* ao = Set(a, "other", 3);
    MemberCellCacheEntry site{};
    EXPECT_EQ(Object_FindMapCell(a, Id("count"), site), ac);
    EXPECT_TRUE(MemberCellCache_Holds(site, a, Id("count")));
    EXPECT_FALSE(MemberCellCache_Holds(site, b, Id("count")));
    EXPECT_EQ(Object_FindMapCell(b, Id("count"), site), bc);
    EXPECT_EQ(Object_FindMapCell(a, Id("other"), site), ao);
    EXPECT_EQ(Object_FindMapCell(a, Id("count"), site), ac);
    // Any object made since the entry was filled could sit at a freed one's address.
    NewStruct();
    EXPECT_FALSE(MemberCellCache_Holds(site, a, Id("count")));
}

TEST_F(MemberCacheTest, OnlyStructsAreRemembered)
{
    // Other kinds can lose their maps by other ways than the map's own (instances are copied
    // into), so their cells are looked up every time.
    ZqObjectBase* obj = AllocObject(0, int32_t(VALUE_UNSET), OBJECT_KIND_SEQUENCE, false);
    RValue* cell = Set(obj, "count", 1);
    MemberCellCacheEntry site{};
    EXPECT_EQ(Object_FindMapCell(obj, Id("count"), site), cell);
    EXPECT_FALSE(MemberCellCache_Holds(site, obj, Id("count")));
}
