// The vertex-format built-ins as scripts call them: element layout, ids, the refusals and their
// messages, deletion and the device element descriptions.
#include "vm/Builtin_Call.h"

#include "gfx/Function_Vertex_Format.h"
#include "gfx/Vertex_Format.h"

#include <string>
#include <vector>

namespace {

// Sets up and clears the format table around each test, so the ids and counts a test reads come
// only from formats it made itself.
class VertexFormats : public BuiltinTest
{
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        VertexFormat_Register();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: the formats go while the base fixture's state is still
        // up. The global built-in name is nulled last so that none carries over into the next
        // test.
        VertexFormat_Shutdown();
        BuiltinTest::TearDown();
        g_CurrentBuiltinName = nullptr;
    }

    // Begins, runs the adds and ends: the new format.
    static const VertexFormat* Make(const std::vector<const char*>& adds)
    {
        Act("vertex_format_begin", {});
        for (const char* add : adds)
            Act(add, {});
        // The script call returns the id as a double, so it is cast back before the lookup. The
        // result is null if the lookup fails. Tests that read ->id straight from Make rely on it
        // not being null.
        return VertexFormat_Get(static_cast<int32_t>(Num("vertex_format_end", {})));
    }

    // Reads elementCount entries, so f must not be null; callers assert that first.
    static std::vector<int32_t> Offsets(const VertexFormat* f)
    {
        std::vector<int32_t> offsets;
        for (int32_t i = 0; i < f->elementCount; ++i)
            offsets.push_back(f->elements[i].offset);
        return offsets;
    }
};

} // namespace

TEST_F(VertexFormats, ElementsArePackedInDeclarationOrder)
{
    struct Case
    {
        std::vector<const char*> adds;
        std::vector<int32_t> offsets;
        int32_t stride;
        uint32_t usageMask;
    };
    // Each offset is the sum of the sizes before it. In the first case position takes 8 bytes,
    // colour 4 and texcoord 8, giving 0, 8, 12 and a stride of 20; the 3D position and the normal
    // take 12 each. The masks have one bit per usage: 22 is bits 1, 2 and 4, and the normal adds
    // bit 3 to make 30. The second case also uses the other spellings, color and textcoord. An
    // empty format is valid, with stride and mask 0.
    const Case cases[] = {
        {{"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_texcoord"}, {0, 8, 12}, 20, 22},
        {{"vertex_format_add_position_3d", "vertex_format_add_normal", "vertex_format_add_color",
          "vertex_format_add_textcoord"},
         {0, 12, 24, 28},
         36,
         30},
        {{}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        const VertexFormat* f = Make(c.adds);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(Offsets(f), c.offsets);
        EXPECT_EQ(f->stride, c.stride);
        EXPECT_EQ(f->usageMask, c.usageMask);
        // One bit per element from bit 0 up: three elements give 7, none gives 0. This shift is
        // only defined below 32 elements, so the full format's test compares with a literal
        // instead.
        EXPECT_EQ(f->elementBits, (1u << c.adds.size()) - 1);
        for (int32_t i = 0; i < f->elementCount; ++i)
            EXPECT_EQ(f->elements[i].bit, 1u << i);
    }
}

TEST_F(VertexFormats, IdsCountUpFromBit24AndAreNeverReissued)
{
    const int32_t first = Make({"vertex_format_add_position"})->id;
    EXPECT_NE(first & 0x1000000, 0);
    const int32_t second = Make({"vertex_format_add_position"})->id;
    EXPECT_EQ(second, first + 1);

    // The newest id is deleted on purpose: if ids were derived from the live formats, the next one
    // would get this id again. It must get second + 1.
    Act("vertex_format_delete", {Number(second)});
    EXPECT_EQ(VertexFormat_Get(second), nullptr);
    EXPECT_EQ(Make({})->id, second + 1);
    EXPECT_NE(VertexFormat_Get(first), nullptr);
}

TEST_F(VertexFormats, DeletingTheLastLookedUpFormatClearsTheCache)
{
    const int32_t id = Make({"vertex_format_add_position"})->id;
    // This lookup makes the format the last one found. A cached pointer that outlived the delete
    // would make the lookup after it return a freed format.
    ASSERT_NE(VertexFormat_Get(id), nullptr);
    const int32_t before = VertexFormat_Count();
    Act("vertex_format_delete", {Number(id)});
    EXPECT_EQ(VertexFormat_Get(id), nullptr);
    EXPECT_EQ(VertexFormat_Count(), before - 1);
    // Deleted, never issued and plain strides are all silent.
    for (double unknown : {double(id), 16.0, double(0x1000000 | 0xFFFF)})
        Act("vertex_format_delete", {Number(unknown)});
    // The three deletes above, one of them a repeat of the same id, must not lower the count
    // again.
    EXPECT_EQ(VertexFormat_Count(), before - 1);
}

TEST_F(VertexFormats, FormatsSharingABucketStayFindable)
{
    // 128 buckets: these ids land in the same one.
    std::vector<int32_t> ids;
    // Ids are consecutive, so ids[128] is ids[0] + 128, the first to fall into the same bucket as
    // ids[0] again; 129 formats are the fewest that give such a pair.
    for (int i = 0; i < 129; ++i)
        ids.push_back(Make({"vertex_format_add_position"})->id);
    // Removing the older of the pair must leave the newer reachable, and removing that one in turn
    // must not disturb another bucket, checked through ids[64].
    Act("vertex_format_delete", {Number(ids[0])});
    EXPECT_EQ(VertexFormat_Get(ids[0]), nullptr);
    EXPECT_NE(VertexFormat_Get(ids[128]), nullptr);
    Act("vertex_format_delete", {Number(ids[128])});
    EXPECT_EQ(VertexFormat_Get(ids[128]), nullptr);
    EXPECT_NE(VertexFormat_Get(ids[64]), nullptr);
}

TEST_F(VertexFormats, CustomElementsMapBlendUsagesToTexcoord)
{
    Act("vertex_format_begin", {});
    // Arguments are the type, then the usage.
    Act("vertex_format_add_custom", {Number(VERTEX_TYPE_FLOAT1), Number(VERTEX_USAGE_BLENDWEIGHT)});
    Act("vertex_format_add_texcoord", {});
    Act("vertex_format_add_custom", {Number(VERTEX_TYPE_UBYTE4), Number(VERTEX_USAGE_BLENDINDICES)});
    Act("vertex_format_add_colour", {});
    const VertexFormat* f = VertexFormat_Get(static_cast<int32_t>(Num("vertex_format_end", {})));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->elements[0].usage, VERTEX_USAGE_TEXCOORD);
    EXPECT_EQ(f->elements[2].usage, VERTEX_USAGE_TEXCOORD);
    // The sizes are 4 for the float, 8 for the texcoord, 4 for ubyte4 and 4 for the colour.
    // Remapping a usage leaves the element's size and place alone.
    EXPECT_EQ(Offsets(f), (std::vector<int32_t>{0, 4, 12, 16}));
    EXPECT_EQ(f->usageMask, (1u << VERTEX_USAGE_TEXCOORD) | (1u << VERTEX_USAGE_COLOUR));

    // The device descriptions number each usage's elements; colours are normalised bytes and
    // ubyte4 integers.
    ASSERT_NE(f->deviceDescs, nullptr);
    // The index counts elements of the stored usage, after the remapping. The blend weight is
    // therefore texcoord 0, the declared texcoord is 1 and the blend indices are 2.
    const GR_VertexElementDesc* texcoord1 = VertexFormat_FindDesc(f, VERTEX_USAGE_TEXCOORD, 1);
    ASSERT_NE(texcoord1, nullptr);
    EXPECT_EQ(texcoord1->offset, 4);
    EXPECT_EQ(texcoord1->components, 2);
    const GR_VertexElementDesc* texcoord2 = VertexFormat_FindDesc(f, VERTEX_USAGE_TEXCOORD, 2);
    ASSERT_NE(texcoord2, nullptr);
    EXPECT_TRUE(texcoord2->integer);
    EXPECT_FALSE(texcoord2->normalised);
    const GR_VertexElementDesc* colour = VertexFormat_FindDesc(f, VERTEX_USAGE_COLOUR, 0);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->type, GLenum(GL_UNSIGNED_BYTE));
    EXPECT_TRUE(colour->normalised);
    // A usage the format lacks gives null, so callers must check before reading a description.
    EXPECT_EQ(VertexFormat_FindDesc(f, VERTEX_USAGE_POSITION, 0), nullptr);
    // The name lookup does not apply the remapping: asked for the blend weight usage, it still
    // gives that usage's own name.
    EXPECT_STREQ(VertexUsageSemanticName(VERTEX_USAGE_BLENDWEIGHT), "BLENDWEIGHT");
    EXPECT_STREQ(VertexUsageSemanticName(15), "INVALID");
}

TEST_F(VertexFormats, RefusalsRaiseTheirMessagesAndChangeNothing)
{
    EXPECT_EQ(Error("vertex_format_end", {}), "vertex_format_end(): Can't end format, you haven't started one yet.");
    EXPECT_EQ(Error("vertex_format_add_normal", {}), "vertex_format_add_normal(): haven't started a new format.");
    // The message has one fixed spelling whichever alias the script called: color is reported as
    // colour, and texcoord below as textcoord.
    EXPECT_EQ(Error("vertex_format_add_color", {}), "vertex_format_add_colour(): haven't started a new format.");
    EXPECT_EQ(Error("vertex_format_add_texcoord", {}), "vertex_format_add_textcoord(): haven't started a new format.");
    EXPECT_EQ(Error("vertex_format_add_custom", {Number(1), Number(1)}),
              "vertex_format_add_custom(): haven't started a new format.");
    // A begin refused for its argument count must leave no format open, or the valid begin below
    // would be refused too.
    EXPECT_EQ(Error("vertex_format_begin", {Number(0)}), "vertex_format_begin(): Illegal argument count");

    Act("vertex_format_begin", {});
    EXPECT_EQ(Error("vertex_format_begin", {}),
              "vertex_format_begin(): Can't start a new format, still creating another one.");
    struct Custom
    {
        int type, usage;
        const char* message;
    };
    // Types 0 and 7 and usages 0 and 15 are out of range. With both wrong, as in {0, 0}, the type
    // is the one reported, so it is checked first.
    for (const Custom& c : {Custom{0, 1, "illegal types"}, Custom{7, 1, "illegal types"}, Custom{0, 0, "illegal types"},
                            Custom{1, 0, "illegal usage"}, Custom{1, 15, "illegal usage"}})
        EXPECT_EQ(Error("vertex_format_add_custom", {Number(c.type), Number(c.usage)}),
                  std::string("vertex_format_add_custom(): ") + c.message);
    Act("vertex_format_add_position", {});
    const VertexFormat* f = VertexFormat_Get(static_cast<int32_t>(Num("vertex_format_end", {})));
    ASSERT_NE(f, nullptr);
    // Only the position counts: the five refused customs added nothing, and the format stayed open
    // and usable after them.
    EXPECT_EQ(f->elementCount, 1);
}

TEST_F(VertexFormats, AFormatHoldsAtMost32Elements)
{
    Act("vertex_format_begin", {});
    for (int i = 0; i < 32; ++i)
        Act("vertex_format_add_normal", {});
    EXPECT_EQ(Error("vertex_format_add_normal", {}), "vertex_format_add_normal(): Too many elements");
    // Type 1 and usage 4 are valid, so the refusal comes from the limit alone.
    EXPECT_EQ(Error("vertex_format_add_custom", {Number(1), Number(4)}), "vertex_format_add_custom(): Too many elements");
    const VertexFormat* f = VertexFormat_Get(static_cast<int32_t>(Num("vertex_format_end", {})));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->elementCount, 32);
    // With 32 elements every bit of the 32-bit mask is taken, so a 33rd element would have no bit
    // of its own.
    EXPECT_EQ(f->elementBits, 0xFFFFFFFFu);
    EXPECT_EQ(f->stride, 32 * 12);
    // Indices within a usage start at 0, so the last normal is 31, at byte 372 of a 384-byte
    // stride.
    EXPECT_EQ(VertexFormat_FindDesc(f, VERTEX_USAGE_NORMAL, 31)->offset, 31 * 12);
}
