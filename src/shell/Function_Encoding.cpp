// Base64 text and MD5 and SHA-1 digests of strings and files.
#include "shell/Function_Encoding.h"

#include "core/Base64.h"
#include "core/Digest.h"
#include "data/LoadSaveFOpen.h"
#include "data/Save_Area.h"
#include "vm/Builtin_Args.h"
#include "vm/Function_Table.h"
#include "vm/UTF8.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Args = RValue*;

// A null string argument is read as empty text, so callers can hand the result to strlen or walk
// it without a check.
const char* TextArg(Args a, int index)
{
    const char* text = ZqGS(a, index);
    return text != nullptr ? text : "";
}

// The text as 16-bit units, little-endian: a code point past U+FFFF gives its low 16 bits, then
// the code point shifted right by 16.
std::vector<uint8_t> UnicodeUnits(const char* text)
{
    std::vector<uint8_t> units;
    auto add = [&units](uint32_t unit) {
        units.push_back(static_cast<uint8_t>(unit));
        units.push_back(static_cast<uint8_t>(unit >> 8));
    };
    // The loop has no step of its own: UTF8_Decode moves p past the character it reads.
    for (const char* p = text; *p != '\0';) {
        uint32_t c = UTF8_Decode(p);
        // U+1F600, for example, adds 0xF600 and then 0x0001, which are the bytes 00 F6 01 00.
        // These are not UTF-16 surrogate pairs, and another split would change the digests that
        // scripts see for such text.
        add(c & 0xFFFF);
        if (c >= 0x10000)
            add(c >> 16);
    }
    return units;
}

// The closing zero is left out of the digest in both forms. The text "A" is hashed as the one byte
// 41, or as 41 00 when unicode is set, so the two forms give different digests even for plain
// ASCII.
void StringDigest(RValue& r, Args a, Digest& digest, bool unicode)
{
    const char* text = TextArg(a, 0);
    if (unicode) {
        std::vector<uint8_t> units = UnicodeUnits(text);
        digest.Add(units.data(), units.size());
    } else {
        digest.Add(text, std::strlen(text));
    }
    RValue_SetString(&r, digest.HexText().c_str());
}

// The save-area copy first, in chunks; else the game folder's copy; else a string without text.
void FileDigest(RValue& r, Args a, Digest& digest)
{
    const char* name = TextArg(a, 0);
    // A save-area file that exists but can't be opened doesn't end the search: control falls
    // through to the game folder's copy.
    if (SaveFileExists(name)) {
        std::string path = ResolveSavePath(name);
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            uint8_t chunk[2048];
            size_t got;
            while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
                digest.Add(chunk, got);
            std::fclose(file);
            RValue_SetString(&r, digest.HexText().c_str());
            return;
        }
    }
    if (ReadFileExists(name)) {
        if (LoadSaveFile* file = LoadSaveFile_Open(name, "rb")) {
            uint8_t chunk[2048];
            // The count is signed, so a negative result ends the loop just as the end of the file
            // does, and the cast below sees positive values only.
            int32_t got;
            while ((got = LoadSaveFile_Read(file, chunk, 1, sizeof chunk)) > 0)
                digest.Add(chunk, static_cast<size_t>(got));
            LoadSaveFile_Close(file);
            RValue_SetString(&r, digest.HexText().c_str());
            return;
        }
    }
    // With no file opened the digest is not used. A null string lets a script tell a missing file
    // from an empty one, which has a digest of its own.
    RValue_SetString(&r, nullptr);
}

void F_Base64Encode(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const char* text = TextArg(a, 0);
    RValue_SetString(&r, Base64_EncodeText(text, std::strlen(text)).c_str());
}

void F_Base64Decode(RValue& r, CInstance*, CInstance*, int, Args a)
{
    RValue_SetString(&r, Base64_DecodeText(TextArg(a, 0)).c_str()); // the text ends at a zero byte
}

enum class Source { Utf8, Unicode, File };

// Both choices are fixed at compile time, so each table entry is its own function. The Digest is
// made anew on each call, and no hashing state passes from one call to the next.
template <DigestKind Kind, Source From> void F_Digest(RValue& r, CInstance*, CInstance*, int, Args a)
{
    Digest digest(Kind);
    if (From == Source::File)
        FileDigest(r, a, digest);
    else
        StringDigest(r, a, digest, From == Source::Unicode);
}

constexpr BuiltinRoutine kRoutines[] = {
    {"base64_encode", F_Base64Encode}, {"base64_decode", F_Base64Decode},
    {"md5_string_unicode", F_Digest<DigestKind::MD5, Source::Unicode>},
    {"md5_string_utf8", F_Digest<DigestKind::MD5, Source::Utf8>}, {"md5_file", F_Digest<DigestKind::MD5, Source::File>},
    {"sha1_string_unicode", F_Digest<DigestKind::SHA1, Source::Unicode>},
    {"sha1_string_utf8", F_Digest<DigestKind::SHA1, Source::Utf8>}, {"sha1_file", F_Digest<DigestKind::SHA1, Source::File>},
};

} // namespace

BuiltinRoutines Encoding_Routines()
{
    return kRoutines;
}
