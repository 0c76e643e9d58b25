// The font table and the FONT chunk.
#include "draw/Font_Main.h"

#include "draw/Font_Class.h"
#include "draw/Font_File.h"
#include "core/Game_Data.h"
#include "core/Game_Data_Reader.h"
#include "core/Little_Endian.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Owns its font through a plain pointer without a destructor, so slots can move when the vector
// grows. Dropping a slot without FreeSlot leaks the font.
struct FontSlot
{
    CFontTQ* font = nullptr;
    std::string name;
};

std::vector<FontSlot> s_fonts;

void FreeSlot(FontSlot& slot)
{
    delete slot.font;
    slot.font = nullptr;
    slot.name.clear();
}

void FreeAll()
{
    for (FontSlot& slot : s_fonts)
        FreeSlot(slot);
    s_fonts.clear();
    s_fonts.shrink_to_fit();
}

} // namespace

void Font_Init()
{
    Font_StartFreeType();
    FreeAll();
}

// Reads a table of entry offsets, one for each slot. An offset of 0 leaves its slot empty, so
// later fonts keep their numbers. If an entry fails, the fonts read before it stay in the table.
bool Font_Load(const ChunkReader& chunk)
{
    uint32_t count = 0;
    const uint8_t* offsets = nullptr;
    if (!chunk.WordTable(chunk.start, count, offsets, "font list"))
        return false;
    // The old fonts go only after the list itself has been read.
    FreeAll();
    s_fonts.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = ReadU32LE(offsets + 4 * size_t(i));
        if (entry == 0)
            continue;
        // A damaged entry may end the load by throwing.
        auto font = std::make_unique<CFontTQ>();
        const char* name = nullptr;
        // The order matters: Need checks the four bytes before ReadU32LE reads them.
        if (!chunk.Need(entry, 4, "font entry") || !chunk.Text(ReadU32LE(chunk.base + entry), name, "font name") ||
            !font->LoadFromChunk(chunk, entry, g_BytecodeVersion))
            return false;
        s_fonts[i].font = font.release();
        s_fonts[i].name = name != nullptr ? name : "";
    }
    return true;
}

void Font_Shutdown()
{
    for (FontSlot& slot : s_fonts)
        if (slot.font != nullptr)
            slot.font->ReleaseTexture();
    FreeAll();
}

// Gives null both for an index out of range and for an empty slot.
CFontTQ* FontGet(int32_t index)
{
    if (index < 0 || size_t(index) >= s_fonts.size())
        return nullptr;
    return s_fonts[size_t(index)].font;
}

bool FontExists(int32_t index)
{
    return FontGet(index) != nullptr;
}

int32_t Font_Count()
{
    return int32_t(s_fonts.size());
}

int32_t Font_CountPresent()
{
    int32_t present = 0;
    for (const FontSlot& slot : s_fonts)
        present += slot.font != nullptr ? 1 : 0;
    return present;
}

// The pointer leads into the slot's own string, so do not keep it across a change to the table.
const char* Font_GetName(int32_t index)
{
    if (!FontExists(index))
        return "<undefined>";
    return s_fonts[size_t(index)].name.c_str();
}

int32_t Font_Find(const char* name)
{
    if (name == nullptr)
        return -1;
    // Empty slots are skipped because their cleared names could otherwise match an empty one.
    for (size_t i = 0; i < s_fonts.size(); ++i)
        if (s_fonts[i].font != nullptr && s_fonts[i].name == name)
            return int32_t(i);
    return -1;
}

bool Font_Delete(int32_t index)
{
    if (!FontExists(index))
        return false;
    FreeSlot(s_fonts[size_t(index)]);
    return true;
}

// Takes ownership whether or not it succeeds. Deleted slots still count: with three slots, one of
// them empty, the new font gets index 3.
int32_t Font_Append(CFontTQ* font)
{
    if (font == nullptr || !font->m_valid) {
        delete font;
        return -1;
    }
    const int32_t index = int32_t(s_fonts.size());
    s_fonts.push_back(FontSlot{font, "__newfont" + std::to_string(index)});
    return index;
}

// Takes ownership like Font_Append, and can also fill an empty slot.
bool Font_Replace(int32_t index, CFontTQ* font)
{
    if (font == nullptr || !font->m_valid || index < 0 || size_t(index) >= s_fonts.size()) {
        delete font;
        return false;
    }
    delete s_fonts[size_t(index)].font;
    s_fonts[size_t(index)].font = font;
    return true;
}
