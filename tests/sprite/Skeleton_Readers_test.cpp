// The skeleton layer's atlas and JSON readers over the hand-written fixtures, their broken forms,
// and texts that run on into other bytes.
#include "sprite/Skeleton_Runtime.h"

#include "Skeleton_Fixtures.h"
#include "support/Recording_Console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PageCalls
{
    static inline std::vector<std::string> created, disposed;
    // Starts at 1 because Dispose takes texture 0 to mean that the page never got a texture.
    static inline int nextTexture = 1;
    static void Create(SkAtlasPage* page, const char* path)
    {
        created.push_back(path);
        page->texture = nextTexture++;
        page->width *= 2;  // the host's image decides the size
        page->height *= 2;
    }
    // Logs the page's bare name, where Create logs the path with the directory joined on, so the
    // two lists differ for an atlas read with a directory.
    static void Dispose(SkAtlasPage* page)
    {
        if (page->texture != 0)
            disposed.push_back(page->name.c_str());
    }
};

// Installs the PageCalls hooks for one scope. Declare it before reading an atlas and dispose the
// atlas while it is alive; otherwise the page's release goes to the restored host and is not
// logged.
struct HostCalls
{
    // Initialised before the constructor body runs, so it holds the host as it was before the two
    // hooks are replaced.
    SkAtlasHost saved = g_SkAtlasHost;
    HostCalls()
    {
        PageCalls::created.clear();
        PageCalls::disposed.clear();
        PageCalls::nextTexture = 1;
        g_SkAtlasHost.createPageTexture = PageCalls::Create;
        g_SkAtlasHost.disposePageTexture = PageCalls::Dispose;
    }
    ~HostCalls() { g_SkAtlasHost = saved; }
};

// The callers pass temporary strings that are gone once the call's statement ends, so whatever
// they check on the atlas afterwards must be held by the atlas itself. A non-empty dir is joined
// to the page name with a slash; an empty one adds nothing.
SkAtlas* ReadAtlas(const std::string& text, const char* dir = "")
{
    ExactBytes exact(text);
    return SkAtlas_Create(exact.data(), exact.size, dir);
}

TEST(SkeletonAtlas, CurrentAndOlderFormsGiveTheSameRegions)
{
    // Sits outside the loop, so the logs gather the pages of both passes and are compared once at
    // the end.
    HostCalls host;
    for (const char* name : {"hero.atlas", "hero_old.atlas"}) {
        SCOPED_TRACE(name);
        SkAtlas* atlas = ReadAtlas(SkeletonFixture(name), "dir");
        ASSERT_NE(atlas, nullptr);
        ASSERT_EQ(SkAtlas_PageCount(atlas), 1);
        EXPECT_EQ(atlas->pages->name, "hero.png");
        EXPECT_EQ(atlas->pages->width, 128);  // as the callback set it

        const SkAtlasRegion* arm = SkAtlas_FindRegion(atlas, "arm");
        ASSERT_NE(arm, nullptr);
        EXPECT_EQ(arm->degrees, 90);
        EXPECT_EQ(arm->width, 16);
        EXPECT_EQ(arm->height, 8);
        // Lying sideways it covers 8 by 16 pixels of the page.
        EXPECT_FLOAT_EQ(arm->u2, 8.0f / 128);
        // Coordinates are divided by the size the callback left, not the size in the text: 16 /
        // 128 is 0.125, where the undoubled 64 would give 0.25.
        EXPECT_FLOAT_EQ(arm->v2, 16.0f / 128);

        const SkAtlasRegion* glow = SkAtlas_FindRegion(atlas, "glow");
        ASSERT_NE(glow, nullptr);
        EXPECT_EQ(glow->offsetX, 2);
        EXPECT_EQ(glow->offsetY, 2);
        EXPECT_EQ(glow->originalWidth, 16);
        EXPECT_EQ(glow->width, 12);
        EXPECT_EQ(glow->x, 32);

        const SkAtlasRegion* cape = SkAtlas_FindRegion(atlas, "cape");
        ASSERT_NE(cape, nullptr);
        EXPECT_EQ(cape->originalWidth, 16);  // untrimmed: the size itself
        EXPECT_EQ(cape->degrees, 0);
        SkAtlas_Dispose(atlas);
    }
    // One entry per pass: a page is created once and released once for each of the two atlas
    // forms.
    EXPECT_EQ(PageCalls::created, (std::vector<std::string>{"dir/hero.png", "dir/hero.png"}));
    EXPECT_EQ(PageCalls::disposed, (std::vector<std::string>{"hero.png", "hero.png"}));
}

TEST(SkeletonAtlas, PagesAreMadeAndReleasedInOrder)
{
    HostCalls host;
    SkAtlas* atlas = ReadAtlas(SkeletonFixture("two_pages.atlas"));
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(SkAtlas_PageCount(atlas), 2);
    EXPECT_EQ(PageCalls::created, (std::vector<std::string>{"first.png", "second.png"}));
    EXPECT_TRUE(atlas->pages->pma);
    EXPECT_FALSE(atlas->pages->next->pma);
    const SkAtlasRegion* cape = SkAtlas_FindRegion(atlas, "cape");
    ASSERT_NE(cape, nullptr);
    // A region belongs to the page it is listed under, and pages are linked in the order of the
    // text.
    EXPECT_EQ(cape->page, atlas->pages->next);
    EXPECT_EQ(cape->index, 2);
    // The second page gets number 2 only because HostCalls set the counter back to 1.
    EXPECT_EQ(cape->page->texture, 2);
    SkAtlas_Dispose(atlas);
    EXPECT_EQ(PageCalls::disposed, (std::vector<std::string>{"first.png", "second.png"}));
}

// Each text must give a null atlas and a single report that starts with the atlas line prefix and
// ends its line. The faults range from a key with no page to belong to, through wrong value
// counts, to a number too large for a 32-bit int.
TEST(SkeletonAtlas, BadTextIsReportedNotRead)
{
    HostCalls host;
    const struct
    {
        const char* text;
        const char* why;
    } cases[] = {
        {"size: 2, 2\n", "a key before any page"},
        {"p.png\nsize: 2\n", "a page size with one value"},
        {"p.png\nsize: -4, 4\n", "a negative page size"},
        {"p.png\nsize: 4, 4\nr\nbounds: 1, 2, 3\n", "bounds with three values"},
        {"p.png\nsize: 4, 4\nr\nbounds: 1, 2, x, 4\n", "bounds that are not numbers"},
        {"p.png\nsize: 4, 4\nr\nrotate: 45\n", "a rotation that is not a quarter turn"},
        {"p.png\nsize: 4, 4\nr\nxy: 99999999999, 0\n", "a position out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        RecordingConsole console;
        // The error count runs on across reads, so the check is on its growth by one and not on
        // its value.
        const int errors = Skeleton_ErrorCount();
        EXPECT_EQ(ReadAtlas(c.text), nullptr);
        EXPECT_EQ(Skeleton_ErrorCount(), errors + 1);
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(console.text.rfind("Spine Error:Atlas line", 0), 0u) << console.text;
        EXPECT_EQ(console.text.back(), '\n');
    }
    // Textures made before the fault are released through the host.
    EXPECT_EQ(PageCalls::created.size(), PageCalls::disposed.size());
}

TEST(SkeletonAtlas, ReadsOnlyItsLength)
{
    HostCalls host;
    const std::string text = SkeletonFixture("two_pages.atlas");
    // Cut just after the first page's region: the second page is beyond the length.
    const size_t cut = text.find("\nsecond.png");
    // The buffer holds the second page as well, so nothing but the length passed below keeps the
    // reader from finding it. The cut falls before the newline, so the last line has to end with
    // the length.
    ExactBytes exact(text);
    SkAtlas* atlas = SkAtlas_Create(exact.data(), cut, "");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(SkAtlas_PageCount(atlas), 1);
    EXPECT_EQ(SkAtlas_FindRegion(atlas, "cape"), nullptr);
    SkAtlas_Dispose(atlas);
}

// Owns what one read produced and releases it in reverse order of creation, also when an ASSERT
// leaves the test early. The data goes before the atlas because its attachments point at atlas
// regions.
struct ReadResult
{
    SkAtlas* atlas = nullptr;
    SkJsonReader* reader = nullptr;
    SkSkeletonData* data = nullptr;
    ~ReadResult()
    {
        SkSkeletonData_Dispose(data);
        SkJsonReader_Dispose(reader);
        SkAtlas_Dispose(atlas);
    }
};

// Fills the caller's object instead of returning one, as a copy of ReadResult would dispose the
// same pointers twice. The JSON buffer ends with this call, so the data must not refer back to it.
void ReadHero(ReadResult& r, const std::string& json)
{
    r.atlas = ReadAtlas(SkeletonFixture("hero.atlas"));
    r.reader = SkJsonReader_Create(r.atlas);
    ExactBytes exact(json);
    r.data = SkJsonReader_ReadData(r.reader, exact.data(), exact.size);
}

TEST(SkeletonJson, ReadsTheHeroFixture)
{
    ReadResult r;
    ReadHero(r, SkeletonFixture("hero.json"));
    ASSERT_NE(r.data, nullptr) << r.reader->error;
    const SkSkeletonData& d = *r.data;
    EXPECT_TRUE(r.reader->error.empty());
    EXPECT_EQ(d.version, "4.0.64");

    ASSERT_EQ(d.bones.size(), 2u);
    const SkBoneData* arm = d.FindBone("arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(arm->parent, d.bones[0]);
    EXPECT_EQ(arm->x, 10);
    EXPECT_EQ(arm->length, 16);
    EXPECT_EQ(arm->transformMode, SkTransformMode::NoScale);

    ASSERT_EQ(d.slots.size(), 5u);
    const SkSlotData* glow = d.FindSlot("glow");
    EXPECT_EQ(glow->blendMode, SkBlendMode::Additive);
    // Colour text is two hex digits per channel in the order red, green, blue, alpha, each divided
    // by 255: 80 gives 128 / 255, about 0.502, and c0 gives 192 / 255, about 0.753.
    EXPECT_FLOAT_EQ(glow->color.g, 0x80 / 255.0f);
    EXPECT_FLOAT_EQ(glow->color.a, 0xc0 / 255.0f);
    EXPECT_FALSE(glow->hasDarkColor);
    EXPECT_TRUE(d.FindSlot("cape")->hasDarkColor);
    EXPECT_EQ(d.FindSlot("arm")->attachmentName, "arm");

    ASSERT_EQ(d.skins.size(), 2u);
    ASSERT_NE(d.defaultSkin, nullptr);
    EXPECT_EQ(d.defaultSkin->name, "default");
    const SkSkin& skin = *d.defaultSkin;
    const int slotOf[] = {0, 1, 2, 3, 4};
    // Attachments are looked up by slot index and name together, so one slot can hold several, as
    // slot 1 does with "arm" and "tip".
    EXPECT_EQ(skin.GetAttachment(slotOf[0], "clip")->type, SkAttachmentType::Clipping);
    EXPECT_EQ(skin.GetAttachment(slotOf[1], "arm")->type, SkAttachmentType::Region);
    EXPECT_EQ(skin.GetAttachment(slotOf[1], "tip")->type, SkAttachmentType::Point);
    EXPECT_EQ(skin.GetAttachment(slotOf[4], "hitbox")->type, SkAttachmentType::BoundingBox);
    EXPECT_EQ(skin.GetAttachment(slotOf[4], "rail")->type, SkAttachmentType::Path);
    auto* clip = static_cast<SkClippingAttachment*>(skin.GetAttachment(0, "clip"));
    EXPECT_EQ(clip->endSlot, d.FindSlot("arm"));

    auto* cape = static_cast<SkMeshAttachment*>(skin.GetAttachment(2, "cape"));
    // An ASSERT, because the static_cast above checks nothing and the fields below exist only on a
    // mesh.
    ASSERT_EQ(cape->type, SkAttachmentType::Mesh);
    EXPECT_EQ(cape->worldVerticesLength, 8);
    // Each vertex is a bone count followed by that many bone indices: (1: 0), (2: 0, 1), (1: 1),
    // (1: 0). That is four vertices, hence 8 world floats, and five weights of x, y and weight,
    // hence 15 floats below.
    EXPECT_EQ(cape->bones, (SkVector<int>{1, 0, 2, 0, 1, 1, 1, 1, 0}));
    EXPECT_EQ(cape->vertices.size(), 15u);  // five weight entries
    EXPECT_EQ(cape->triangles.size(), 6u);
    EXPECT_EQ(cape->hullLength, 8);

    // The linked mesh of "alt" shares the parent's geometry over its own region.
    auto* linked = static_cast<SkMeshAttachment*>(d.FindSkin("alt")->GetAttachment(2, "cape"));
    ASSERT_EQ(linked->type, SkAttachmentType::Mesh);
    EXPECT_EQ(linked->parentMesh, cape);
    EXPECT_EQ(linked->deformAttachment, cape);
    EXPECT_EQ(linked->triangles, cape->triangles);
    // Compared by pointer: the region is the atlas's own object, which is why the atlas must
    // outlive the data.
    EXPECT_EQ(linked->region, SkAtlas_FindRegion(r.atlas, "glow"));

    ASSERT_EQ(d.events.size(), 1u);
    EXPECT_EQ(d.events[0]->intValue, 1);
    EXPECT_EQ(d.events[0]->stringValue, "left");
    EXPECT_EQ(d.constraints.size(), 2u);

    ASSERT_EQ(d.animations.size(), 2u);
    EXPECT_EQ(d.animations[0]->name, "walk");
    EXPECT_FLOAT_EQ(d.animations[0]->duration, 1.0f);
    EXPECT_FLOAT_EQ(d.FindAnimation("idle")->duration, 0.5f);
    const SkEventTimeline* events = d.animations[0]->FindEventTimeline();
    ASSERT_NE(events, nullptr);
    ASSERT_EQ(events->events.size(), 1u);
    EXPECT_FLOAT_EQ(events->times[0], 0.25f);
    // The key's own 3 wins over the definition's 1 checked above, while the string, which the key
    // leaves out, falls back to the definition.
    EXPECT_EQ(events->events[0].intValue, 3);
    EXPECT_EQ(events->events[0].stringValue, "left");  // the definition's
    EXPECT_EQ(d.FindAnimation("idle")->FindEventTimeline(), nullptr);
}

TEST(SkeletonJson, ReadsExactlyItsLengthWhenTheAtlasFollows)
{
    // As in a payload: the JSON is followed directly by the atlas, with no terminator between.
    const std::string json = SkeletonFixture("hero.json");
    const std::string atlasText = SkeletonFixture("hero.atlas");
    ExactBytes both(json + atlasText);
    // Points into the middle of the shared buffer, at the byte right after the JSON's last.
    SkAtlas* atlas = SkAtlas_Create(both.data() + json.size(), atlasText.size(), "");
    SkJsonReader* reader = SkJsonReader_Create(atlas);
    SkSkeletonData* data = SkJsonReader_ReadData(reader, both.data(), json.size());
    EXPECT_NE(data, nullptr) << reader->error;
    SkSkeletonData_Dispose(data);

    // Given less than the whole object, the reader fails rather than reading on.
    RecordingConsole console;
    // The cut bytes and the atlas still follow in memory, so a reader that ignored its length
    // would find the closing brace and succeed. The same reader is used again, and its error must
    // describe this second read.
    EXPECT_EQ(SkJsonReader_ReadData(reader, both.data(), json.size() - 3), nullptr);
    EXPECT_NE(reader->error.find("ends early"), std::string::npos) << reader->error;
    SkJsonReader_Dispose(reader);
    SkAtlas_Dispose(atlas);
}

// Changes the first match only, in a copy, so the fixture text stays whole for the next case. A
// missing match fails the test, since the case would otherwise read an unbroken file.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // EXPECT does not stop the function, and replace at npos would throw.
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(SkeletonJson, BrokenTextGivesTheReadersErrorThroughTheReporter)
{
    const std::string hero = SkeletonFixture("hero.json");
    // Most cases change one spot of the good fixture. Some turn on its sizes: bone 9 of 2 bones;
    // triangle index 4 where four vertices end at 3; a last vertex short of its weight. Deform
    // offset 4 plus 8 values makes 12, past the 10 floats of five weights. Draw order offset 4
    // takes slot 4 to place 8 of 5.
    const struct
    {
        std::string json;
        const char* error;  // part of the error text
    } cases[] = {
        {"[1, 2]", "not an object"},
        {"{\"bones\": [{\"name\": \"a\"}, {\"name\": \"b\", \"parent\": \"x\"}]}", "Parent bone not found: x"},
        {"{\"bones\": [{\"name\": \"a\"}, {\"name\": \"b\"}]}", "no parent"},
        {"{\"bones\": [{\"name\": \"a\", \"x\": \"ten\"}]}", "\"x\" is not a number"},
        {"{\"bones\": [{\"name\": \"a\", \"x\": 1e300}]}", "out of range"},
        {"{\"bones\": [{\"name\": \"a\", \"transform\": \"sideways\"}]}", "Unknown transform mode"},
        {Replaced(hero, "\"ff8040c0\"", "\"ff80\""), "is not a colour"},
        {Replaced(hero, "\"additive\"", "\"glowing\""), "Unknown blend mode"},
        {Replaced(hero, "\"bone\": \"arm\"", "\"bone\": \"leg\""), "Slot bone not found: leg"},
        {Replaced(hero, "\"glow\": { \"width\"", "\"glow\": { \"path\": \"none\", \"width\""), "Region not found"},
        {Replaced(hero, "1, 0, -8, 8, 1, 2", "1, 9, -8, 8, 1, 2"), "vertex bone out of range"},
        {Replaced(hero, "1, 1, 0, -8, -8, 1 ]", "1, 1, 0, -8, -8 ]"), "bad vertex weights"},
        {Replaced(hero, "[ 0, 1, 2, 2, 3, 0 ]", "[ 0, 1, 2, 2, 3, 4 ]"), "triangle"},
        {Replaced(hero, "\"end\": \"arm\"", "\"end\": \"leg\""), "Clipping end slot not found"},
        {Replaced(hero, "\"parent\": \"cape\"", "\"parent\": \"cloak\""), "Parent mesh not found"},
        {Replaced(hero, "\"type\": \"point\"", "\"type\": \"star\""), "Unknown attachment type: star"},
        {Replaced(hero, "\"translate\": [", "\"move\": ["), "Invalid timeline type for a bone: move"},
        {Replaced(hero, "\"alpha\": [", "\"shade\": ["), "Invalid timeline type for a slot"},
        {Replaced(hero, "\"name\": \"step\", \"int\": 3", "\"name\": \"jump\""), "Event not found: jump"},
        {Replaced(hero, "\"time\": 0.25, \"name\": \"step\"", "\"time\": -0.25, \"name\": \"step\""), ""},
        {Replaced(hero, "\"vertices\": [ 0, 0, 4, 0, 4, 0, 0, 0, 0, 0 ]", "\"offset\": 4, \"vertices\": [ 0, 0, 4, 0, 4, 0, 0, 0 ]"),
         "runs past its vertices"},
        {Replaced(hero, "\"offset\": -4", "\"offset\": 4"), "Draw order offset out of range"},
        {Replaced(hero, "\"curve\": \"stepped\"", "\"curve\": \"bumpy\""), "Unknown curve"},
        {Replaced(hero, "\"curve\": [ 0.333, 33.3, 0.667, 66.7, 0.333, 0, 0.667, 0 ]", "\"curve\": [ 0.333, 33.3 ]"),
         "too few values"},
        {Replaced(hero, "{ \"time\": 0.5, \"value\": 30 }", "{ \"time\": 0.5, \"value\": 30 }, { \"time\": 0.1 }"),
         "out of order"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        RecordingConsole console;
        const int errors = Skeleton_ErrorCount();
        ReadResult r;
        ReadHero(r, c.json);
        // An empty text marks the case that must read well. It needs its own branch because the
        // checks below expect a null result.
        if (c.error[0] == '\0') {
            // A key before the start still reads: times below 0 play before the animation.
            EXPECT_NE(r.data, nullptr) << r.reader->error;
            continue;
        }
        EXPECT_EQ(r.data, nullptr);
        EXPECT_NE(r.reader->error.find(c.error), std::string::npos) << r.reader->error;
        EXPECT_EQ(Skeleton_ErrorCount(), errors + 1);
        // Compares the whole console text, so a second report, or one from reading the atlas,
        // would fail here too.
        EXPECT_EQ(console.text, "Spine Error:" + std::string(r.reader->error.c_str()) + "\n");
        EXPECT_STREQ(Skeleton_LastError(), r.reader->error.c_str());
    }
}

TEST(SkeletonJson, TheLastErrorTextIsCutToItsSize)
{
    RecordingConsole console;
    const std::string longText(3000, 'x');
    Skeleton_ReportError(longText.c_str());
    // One less than the buffer size, which leaves room for the terminating zero.
    EXPECT_EQ(std::string(Skeleton_LastError()), longText.substr(0, SKELETON_ERROR_SIZE - 1));
}

} // namespace
