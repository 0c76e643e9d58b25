/*
 * Makes a font from a font file at run time. FromFile stores the request in a new CFontTQ, and
 * OpenFile then loads the bytes, opens a FreeType face on them and records metrics and kerning for
 * the face's characters. No glyph is drawn at this point: the face passes to a GlyphCache, whose
 * texture becomes the font's. The file is sought in the save path, then the read path, then the
 * system's font folders. Failure is carried in m_valid, and Font_Append destroys a font that lacks
 * it.
 */
#include "draw/Font_File.h"

#include "draw/Font_Class.h"
#include "draw/Font_Main.h"
#include "draw/Glyph_Cache.h"
#include "core/Console.h"
#include "core/Memory_Manager.h"
#include "game/Run_State.h"
#include "data/Save_Area.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include FT_ADVANCES_H

// Read once for each font in FromFile, so a change leaves fonts already made as they are.
bool g_FontAddAntialias = true;

namespace {

// Shared by the faces of all file fonts. Null means not started or failed to start, and OpenFile
// gives up on it.
FT_Library s_library = nullptr;

// Moves a whole file the file layer loaded into `out`.
bool TakeFile(uint8_t* (*load)(const char*, size_t*), const char* path, std::vector<uint8_t>& out)
{
    size_t size = 0;
    uint8_t* bytes = load(path, &size);
    if (bytes == nullptr)
        return false;
    // The bytes are copied so that the vector owns them and the loader's buffer can be freed at
    // once.
    out.assign(bytes, bytes + size);
    MM_FREE(bytes);
    return true;
}

// The first file named `name` under a folder, searched through its sub-folders.
std::string FindUnder(const std::filesystem::path& folder, const std::string& name)
{
    // With an error code instead of exceptions, a folder that does not exist simply yields no
    // match.
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                                     error);
    for (const std::filesystem::recursive_directory_iterator end; !error && it != end; it.increment(error))
        if (it->path().filename() == name && it->is_regular_file(error))
            return it->path().string();
    return {};
}

// The "fonts" folders of the user's and the system's data folders.
std::vector<std::filesystem::path> SystemFontFolders()
{
    std::vector<std::filesystem::path> folders;
    // The user's folder goes first, so a font there wins over a system font of the same name.
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home != nullptr && *home != '\0')
        folders.emplace_back(std::filesystem::path(home) / "fonts");
    else if (const char* user = std::getenv("HOME"); user != nullptr && *user != '\0')
        folders.emplace_back(std::filesystem::path(user) / ".local/share/fonts");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share";
    size_t start = 0;
    // Splits at the colons and skips empty items: "/a::/b" gives /a/fonts and /b/fonts.
    while (start <= list.size()) {
        const size_t colon = std::min(list.find(':', start), list.size());
        if (colon > start)
            folders.emplace_back(std::filesystem::path(list.substr(start, colon - start)) / "fonts");
        start = colon + 1;
    }
    return folders;
}

} // namespace

// Tries the exact name in every folder before trying it with ".ttf" added. A name with a slash is
// refused, since the search compares bare file names.
bool Font_WindowsFontExists(const char* name, std::string& path)
{
    if (std::strchr(name, '/') != nullptr)
        return false;
    for (const std::string& candidate : {std::string(name), std::string(name) + ".ttf"})
        for (const std::filesystem::path& folder : SystemFontFolders()) {
            path = FindUnder(folder, candidate);
            if (!path.empty())
                return true;
        }
    return false;
}

bool Font_LoadWindowsFont(const char* name, std::vector<uint8_t>& out)
{
    std::string path;
    if (!Font_WindowsFontExists(name, path))
        return false;
    return TakeFile(LoadFile, path.c_str(), out);
}

// Both Font_Init and OpenFile call this; once the library is running, further calls do nothing,
// and after a failure the next call tries again.
void Font_StartFreeType()
{
    if (s_library != nullptr)
        return;
    const FT_Error error = FT_Init_FreeType(&s_library);
    if (error != 0) {
        s_library = nullptr;
        g_pDebugConsole->Printf("Error while initialising FreeType %d\n", error);
    }
}

bool CFontTQ::OpenFile()
{
    const char* name = m_name.c_str();
    if (!TakeFile(LoadFileFromSavePath, name, m_fileData) && !TakeFile(LoadFileFromReadPath, name, m_fileData) &&
        !Font_LoadWindowsFont(name, m_fileData)) {
        g_pDebugConsole->Printf("FreeType :: unable to find font file %s\n", name);
        return false;
    }
    Font_StartFreeType();
    if (s_library == nullptr)
        return false;
    FT_Face face = nullptr;
    // FreeType reads from this memory for as long as the face lives and makes no copy, so
    // m_fileData must not change or go away before the face does.
    FT_Error error = FT_New_Memory_Face(s_library, m_fileData.data(), FT_Long(m_fileData.size()), 0, &face);
    if (error != 0) {
        g_pDebugConsole->Printf("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", error, error, name);
        return false;
    }
    // The size is in points, passed in 64ths at 96 dots per inch: 12 becomes 768, which is 16
    // pixels. A width of 0 means the same as the height.
    if ((error = FT_Set_Char_Size(face, 0, FT_F26Dot6(m_size * 64), 96, 96)) != 0) {
        g_pDebugConsole->Printf("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", error, error);
        // Until the GlyphCache takes the face over, each failure has to release it here.
        FT_Done_Face(face);
        return false;
    }
    if ((error = FT_Select_Charmap(face, FT_ENCODING_UNICODE)) != 0) {
        g_pDebugConsole->Printf("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", error,
                                error);
        FT_Done_Face(face);
        return false;
    }

    std::vector<uint32_t> characters; // below 0x10000
    int32_t allCharacters = 0;
    FT_UInt index = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
        // Counts characters from 0x10000 up as well, although they get no glyph because ch has 16
        // bits; the total goes into the texture size.
        ++allCharacters;
        if (c < 0x10000)
            characters.push_back(uint32_t(c));
    }
    const FT_Size_Metrics& metrics = face->size->metrics;
    std::vector<FontGlyph*> glyphs;
    // A space is made even if the face maps none. Being first in the list, it stays ahead of the
    // face's own space in the stable sort.
    FontGlyph* space = AddOwnedGlyph(0);
    *space = FontGlyph{32, 0, 0, 0, 0, 0, 0, 0};
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, 32), FT_LOAD_DEFAULT) == 0)
        space->shift = int16_t(FT_RoundUp(face->glyph->metrics.horiAdvance));
    glyphs.push_back(space);

    const bool kerning = FT_HAS_KERNING(face);
    std::vector<FontKerning> pairs;
    pairs.reserve(128);
    for (uint32_t c : characters) {
        pairs.clear();
        // Only characters within m_first to m_last are paired, which bounds a search that tries
        // every left-hand character for every right-hand one. Others still get metrics.
        if (kerning && int32_t(c) >= m_first && int32_t(c) <= m_last) {
            const FT_UInt right = FT_Get_Char_Index(face, c);
            for (uint32_t p : characters) {
                if (int32_t(p) < m_first || int32_t(p) > m_last)
                    continue;
                FT_Vector amount;
                if (FT_Get_Kerning(face, FT_Get_Char_Index(face, p), right, FT_KERNING_DEFAULT, &amount) == 0 &&
                    amount.x != 0)
                    pairs.push_back(FontKerning{int16_t(p), int16_t(FT_RoundUp(amount.x))});
            }
        }
        // The pair count is given up front because the glyph's storage has to hold its kerning
        // pairs too.
        FontGlyph* g = AddOwnedGlyph(pairs.size());
        *g = FontGlyph{uint16_t(c), -1, -1, 0, 0, 0, 0, uint16_t(pairs.size())};
        std::memcpy(const_cast<FontKerning*>(g->Kerning()), pairs.data(), pairs.size() * sizeof(FontKerning));
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_DEFAULT) == 0) {
            const FT_Glyph_Metrics& m = face->glyph->metrics;
            g->w = int16_t(FT_RoundUp(m.width));
            // The height is measured from the top of the line, not of the glyph: in pixels,
            // ascender 12, height 10 and bearing 7 give 15.
            g->h = int16_t(FT_RoundUp(m.height + metrics.ascender - m.horiBearingY));
            g->shift = int16_t(FT_RoundUp(m.horiAdvance));
            g->offset = int16_t(FT_RoundUp(m.horiBearingX));
        }
        glyphs.push_back(g);
    }
    std::stable_sort(glyphs.begin(), glyphs.end(), [](const FontGlyph* a, const FontGlyph* b) { return a->ch < b->ch; });
    SetGlyphs(std::move(glyphs));
    m_lineHeight = FT_RoundUp(metrics.height);

    const int64_t cellWidth = FT_RoundUp(metrics.max_advance) + 4;
    const int64_t cellHeight = FT_RoundUp(metrics.height) + 4;
    const int64_t count = int64_t(allCharacters) + 1;
    int64_t side = g_FontTexturePageSize;
    // Halves the side while more than four times the needed cells would fit, as each halving
    // quarters the room. With cells of 20 by 24 and a count of 100, a side of 2048 goes to 1024,
    // 512 and then 256, which holds 136 cells.
    while (cellWidth * cellHeight > 0 && side * side / (cellWidth * cellHeight) > 4 * count)
        side /= 2;
    m_pCache = std::make_unique<GlyphCache>(); // owns the face from here
    m_textureIndex = m_pCache->Init(int32_t(side), face, int32_t(count));
    // One empty cell for each glyph, so this has to follow SetGlyphs, which fills m_glyphs.
    m_cells.assign(m_glyphs.size(), nullptr);
    return m_textureIndex >= 0;
}

// Returns a font even on failure; the caller owns it and must check m_valid. The fields are set
// before OpenFile because it reads the name, size and range.
CFontTQ* CFontTQ::FromFile(const char* name, float size, bool bold, bool italic, int32_t first, int32_t last)
{
    auto* font = new CFontTQ();
    font->m_name = name != nullptr ? name : "";
    font->m_size = size;
    font->m_bold = bold;
    font->m_italic = italic;
    font->m_first = std::max(first, 0);
    font->m_last = std::min(last, 255);
    font->m_antialias = g_FontAddAntialias ? 3 : 0;
    font->m_valid = font->OpenFile();
    return font;
}

int32_t Font_AddFile(const char* name, float size, bool bold, bool italic, int32_t first, int32_t last)
{
    return Font_Append(CFontTQ::FromFile(name, size, bold, italic, first, last));
}
