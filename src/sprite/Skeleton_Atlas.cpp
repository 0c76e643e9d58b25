// Atlas text: pages (an image name followed by its keys) and the regions cut from them. Both the
// current form ("bounds", "offsets", "rotate: 90") and the older one ("xy", "size", "orig",
// "offset", "rotate: true") are read; keys neither form uses are skipped.
#include "sprite/Skeleton_Runtime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Parses in one forward pass without lookahead: a line with no colon names a page or a region,
// depending on whether a blank line came before it, and a key line applies to whichever was named
// last. A page goes to g_SkAtlasHost once its keys have ended, and texture coordinates are worked
// out after the last line. The atlas owns both linked lists; a region only points at its page. A
// malformed size or region value reports its line and discards the whole atlas.
SkAtlasHost g_SkAtlasHost;

namespace {

// Read position in a text bounded by end, so no terminating zero is needed. The line field counts
// lines already taken, which makes it the 1-based number of the current line when Fail prints it.
struct Cursor
{
    const char* p;
    const char* end;
    int line = 0;
};

// Splits off the next line, without its line end and surrounding blanks. False at the end.
bool NextLine(Cursor& c, const char** begin, const char** finish)
{
    if (c.p >= c.end)
        return false;
    const char* s = c.p;
    const char* e = s;
    while (e < c.end && *e != '\n')
        ++e;
    // Steps over the newline; a last line without one leaves p at end, so the next call returns
    // false.
    c.p = e < c.end ? e + 1 : e;
    ++c.line;
    while (s < e && (*s == ' ' || *s == '\t'))
        ++s;
    // Dropping '\r' as well lets files with CRLF line ends parse the same, and makes their blank
    // lines compare as empty.
    while (e > s && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\r'))
        --e;
    *begin = s;
    *finish = e;
    return true;
}

// "key: v1, v2, ..." into its key and up to four values; false for a line without a colon.
struct KeyLine
{
    SkString key;
    // One KeyLine is reused for the whole parse, so entries at or past count still hold text from
    // earlier lines. Check count before reading beyond values[0], which ReadKeyLine always fills.
    SkString values[4];
    int count = 0;
};

SkString Trimmed(const char* s, const char* e)
{
    while (s < e && (*s == ' ' || *s == '\t'))
        ++s;
    while (e > s && (e[-1] == ' ' || e[-1] == '\t'))
        --e;
    return SkString(s, e);
}

bool ReadKeyLine(const char* s, const char* e, KeyLine* out)
{
    // The first colon splits the line, so a page or region name that contains a colon is taken for
    // a key.
    const char* colon = static_cast<const char*>(std::memchr(s, ':', static_cast<size_t>(e - s)));
    if (!colon)
        return false;
    out->key = Trimmed(s, colon);
    out->count = 0;
    const char* v = colon + 1;
    // "bounds: 2, 3, 64, 32" gives four values; a fifth would be dropped. A key with nothing after
    // its colon still gets one value, an empty string.
    while (out->count < 4) {
        const char* comma = static_cast<const char*>(std::memchr(v, ',', static_cast<size_t>(e - v)));
        const char* stop = comma ? comma : e;
        out->values[out->count++] = Trimmed(v, stop);
        if (!comma)
            break;
        v = comma + 1;
    }
    return true;
}

// Accepts a whole decimal number only: empty text and trailing characters ("12px") fail, and value
// is written on success alone.
bool ParseInt(const SkString& text, int* value)
{
    if (text.empty())
        return false;
    char* stop = nullptr;
    const long n = std::strtol(text.c_str(), &stop, 10);
    // The limit of one billion also catches overflow, since strtol then returns the largest or
    // smallest long, and keeps the cast to int exact.
    if (*stop != '\0' || n < -1000000000L || n > 1000000000L)
        return false;
    *value = static_cast<int>(n);
    return true;
}

// Extra values are ignored, too few fail. A failure midway may leave the first entries of out
// written, so callers use them only after true.
bool ParseInts(const KeyLine& kv, int wanted, int* out)
{
    if (kv.count < wanted)
        return false;
    for (int i = 0; i < wanted; ++i)
        if (!ParseInt(kv.values[i], &out[i]))
            return false;
    return true;
}

// The host hook runs while the page still exists, and next is read before the page is deleted.
void DisposePages(SkAtlas* atlas, bool callHost)
{
    for (SkAtlasPage* page = atlas->pages; page;) {
        SkAtlasPage* next = page->next;
        if (callHost && g_SkAtlasHost.disposePageTexture)
            g_SkAtlasHost.disposePageTexture(page);
        SkDelete(page);
        page = next;
    }
    atlas->pages = nullptr;
}

void DisposeRegions(SkAtlas* atlas)
{
    for (SkAtlasRegion* region = atlas->regions; region;) {
        SkAtlasRegion* next = region->next;
        SkDelete(region);
        region = next;
    }
    atlas->regions = nullptr;
}

// Walks to the tail on each call, which keeps the lists in file order; name lookup relies on that
// order when names repeat.
template <class T>
void Append(T** head, T* item)
{
    T** at = head;
    while (*at)
        at = &(*at)->next;
    *at = item;
}

// Texture coordinates of each region, once its page has its final size.
void FinishRegion(SkAtlasRegion* region)
{
    const SkAtlasPage* page = region->page;
    // The region's width and height are those of the upright picture, so a quarter turn swaps them
    // on the page. A 64x32 region at (10, 20) turned by 90 covers 32x64 there: on a 256x128 page
    // u2 is 42/256 and v2 is 84/128.
    const bool sideways = region->degrees == 90 || region->degrees == 270;
    const int packedW = sideways ? region->height : region->width;
    const int packedH = sideways ? region->width : region->height;
    // A page without a size divides by 1, leaving the coordinates in pixels instead of dividing by
    // zero.
    const float pw = page->width > 0 ? static_cast<float>(page->width) : 1.0f;
    const float ph = page->height > 0 ? static_cast<float>(page->height) : 1.0f;
    region->u = static_cast<float>(region->x) / pw;
    region->v = static_cast<float>(region->y) / ph;
    region->u2 = static_cast<float>(region->x + packedW) / pw;
    region->v2 = static_cast<float>(region->y + packedH) / ph;
}

// Frees the atlas along with its pages and regions, so the caller must return at once and not
// touch it again.
bool Fail(SkAtlas* atlas, const Cursor& c, const char* what)
{
    char text[160];
    std::snprintf(text, sizeof(text), "Atlas line %d: %s", c.line, what);
    Skeleton_ReportError(text);
    DisposePages(atlas, true);
    DisposeRegions(atlas);
    SkDelete(atlas);
    return false;
}

} // namespace

SkAtlas* SkAtlas_CreateEmpty() { return SkNew<SkAtlas>(); }

SkAtlasPage* SkAtlas_AddPage(SkAtlas* atlas, const char* name)
{
    SkAtlasPage* page = SkNew<SkAtlasPage>();
    page->name = name ? name : "";
    Append(&atlas->pages, page);
    return page;
}

// Leaves the texture coordinates alone; FinishRegion sets them only for atlases built by
// SkAtlas_Create.
SkAtlasRegion* SkAtlas_AddRegion(SkAtlas* atlas, SkAtlasPage* page, const char* name)
{
    SkAtlasRegion* region = SkNew<SkAtlasRegion>();
    region->name = name ? name : "";
    region->page = page;
    Append(&atlas->regions, region);
    return region;
}

void SkAtlas_Dispose(SkAtlas* atlas)
{
    if (!atlas)
        return;
    DisposePages(atlas, true);
    DisposeRegions(atlas);
    SkDelete(atlas);
}

// Compares names exactly and returns the first match in list order, so a later region with the
// same name is not reached. A null atlas or name finds nothing.
SkAtlasRegion* SkAtlas_FindRegion(const SkAtlas* atlas, const char* name)
{
    if (!atlas || !name)
        return nullptr;
    for (SkAtlasRegion* region = atlas->regions; region; region = region->next)
        if (region->name == name)
            return region;
    return nullptr;
}

int SkAtlas_PageCount(const SkAtlas* atlas)
{
    int n = 0;
    for (const SkAtlasPage* page = atlas ? atlas->pages : nullptr; page; page = page->next)
        ++n;
    return n;
}

// Returns null only after a parse error; null or empty text gives an atlas without pages. The
// caller releases the result with SkAtlas_Dispose.
SkAtlas* SkAtlas_Create(const char* text, size_t length, const char* dir)
{
    SkAtlas* atlas = SkNew<SkAtlas>();
    Cursor c{text ? text : "", (text ? text : "") + (text ? length : 0)};
    SkString base = dir ? dir : "";
    // Page names are appended directly to base, so it needs a separator at its end; an empty dir
    // leaves the names as they are.
    if (!base.empty() && base.back() != '/' && base.back() != '\\')
        base += '/';

    SkAtlasPage* page = nullptr;
    SkAtlasRegion* region = nullptr;
    // Set once the current region states its untrimmed size; otherwise closeRegion copies the
    // packed size, meaning nothing was trimmed.
    bool hasOriginal = false;
    // Starts true so that the first name in the text opens a page even with no blank line above
    // it.
    bool blankBefore = true;
    const char* s;
    const char* e;
    KeyLine kv;
    // Pages get their textures once their keys are read: the next page or region line, or the
    // end, closes them.
    auto closePage = [&]() {
        if (page && g_SkAtlasHost.createPageTexture) {
            const SkString path = base + page->name;
            g_SkAtlasHost.createPageTexture(page, path.c_str());
        }
    };
    auto closeRegion = [&]() {
        if (region && !hasOriginal) {
            region->originalWidth = region->width;
            region->originalHeight = region->height;
        }
    };
    // True while the current page has not been passed to the host yet, which keeps
    // createPageTexture to one call per page.
    bool pageOpen = false;

    while (NextLine(c, &s, &e)) {
        if (s == e) {
            blankBefore = true;
            continue;
        }
        const bool isKey = ReadKeyLine(s, e, &kv);
        if (!isKey) {
            // Must come before region is cleared or replaced, because the closure works on the
            // current region.
            closeRegion();
            region = nullptr;
            // After a blank line a name starts a new page; directly below other lines it is a
            // region of the current page.
            if (blankBefore || !page) {
                if (pageOpen)
                    closePage();
                page = SkAtlas_AddPage(atlas, SkString(s, e).c_str());
                pageOpen = true;
            } else {
                // The first region ends the page's keys. Later regions of that page find pageOpen
                // false and skip this.
                if (pageOpen) {
                    closePage();
                    pageOpen = false;
                }
                region = SkAtlas_AddRegion(atlas, page, SkString(s, e).c_str());
                hasOriginal = false;
            }
            blankBefore = false;
            continue;
        }
        blankBefore = false;
        if (!page) {
            Fail(atlas, c, "key before any page");
            return nullptr;
        }
        int v[4];
        // Keys belong to the page until its first region is named, which is how "size" can serve
        // both.
        if (!region) {
            if (kv.key == "size") {
                if (!ParseInts(kv, 2, v) || v[0] < 0 || v[1] < 0) {
                    Fail(atlas, c, "bad page size");
                    return nullptr;
                }
                page->width = v[0];
                page->height = v[1];
            } else if (kv.key == "format") {
                page->format = kv.values[0];
            } else if (kv.key == "filter") {
                page->minFilter = kv.values[0];
                // A single filter value applies to both minification and magnification.
                page->magFilter = kv.count > 1 ? kv.values[1] : kv.values[0];
            } else if (kv.key == "repeat") {
                page->repeat = kv.values[0];
            } else if (kv.key == "pma") {
                page->pma = kv.values[0] == "true";
            }
            continue;
        }
        bool ok = true;
        if (kv.key == "bounds") {
            ok = ParseInts(kv, 4, v) && v[2] >= 0 && v[3] >= 0;
            if (ok) {
                region->x = v[0];
                region->y = v[1];
                region->width = v[2];
                region->height = v[3];
            }
        } else if (kv.key == "xy") {
            ok = ParseInts(kv, 2, v);
            if (ok) {
                region->x = v[0];
                region->y = v[1];
            }
        } else if (kv.key == "size") {
            ok = ParseInts(kv, 2, v) && v[0] >= 0 && v[1] >= 0;
            if (ok) {
                region->width = v[0];
                region->height = v[1];
            }
        } else if (kv.key == "offsets") {
            ok = ParseInts(kv, 4, v) && v[2] >= 0 && v[3] >= 0;
            if (ok) {
                region->offsetX = v[0];
                region->offsetY = v[1];
                region->originalWidth = v[2];
                region->originalHeight = v[3];
                hasOriginal = true;
            }
        } else if (kv.key == "orig") {
            ok = ParseInts(kv, 2, v) && v[0] >= 0 && v[1] >= 0;
            if (ok) {
                region->originalWidth = v[0];
                region->originalHeight = v[1];
                hasOriginal = true;
            }
        } else if (kv.key == "offset") {
            ok = ParseInts(kv, 2, v);
            if (ok) {
                region->offsetX = v[0];
                region->offsetY = v[1];
            }
        } else if (kv.key == "rotate") {
            // The older "true" means 90 degrees. Numbers other than 0, 90, 180 and 270 are
            // rejected, and degrees is assigned only after that check has passed.
            if (kv.values[0] == "true")
                region->degrees = 90;
            else if (kv.values[0] == "false")
                region->degrees = 0;
            else
                ok = ParseInt(kv.values[0], &v[0]) && (v[0] == 0 || v[0] == 90 || v[0] == 180 || v[0] == 270) &&
                     ((region->degrees = v[0]), true);
        } else if (kv.key == "index") {
            ok = ParseInt(kv.values[0], &v[0]);
            if (ok)
                region->index = v[0];
        }
        if (!ok) {
            Fail(atlas, c, "bad region value");
            return nullptr;
        }
    }
    closeRegion();
    if (pageOpen)
        closePage();
    // Waits until every page has been through the host hook, so a page size changed there is the
    // one used for division.
    for (SkAtlasRegion* r = atlas->regions; r; r = r->next)
        FinishRegion(r);
    return atlas;
}
