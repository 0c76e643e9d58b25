// Maps saved to files and buffers that only this machine reads back: an 80-digit header derived
// from the machine identifier, then the Base64 text of the map's JSON text and its zero byte.
// The header binds the data to the machine; the body is not encrypted.
#include "data/DS_Secure.h"
#include "data/Function_DS_Routines.h"

#include "core/Base64.h"
#include "core/Digest.h"
#include "core/Memory_Manager.h"
#include "data/Buffer_Table.h"
#include "data/Json_Value.h"
#include "data/Save_Area.h"
#include "data/System_Services.h"
#include "vm/Builtin_Args.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kHeaderLength = 80;

void Sha1Words(const std::string& text, uint32_t words[5])
{
    Digest digest(DigestKind::SHA1);
    digest.Add(text.data(), text.size());
    uint8_t bytes[kDigestSHA1Size];
    digest.Finish(bytes);
    for (int i = 0; i < 5; ++i)
        words[i] = uint32_t(bytes[4 * i]) << 24 | uint32_t(bytes[4 * i + 1]) << 16 | uint32_t(bytes[4 * i + 2]) << 8 |
                   bytes[4 * i + 3];
}

void SetNumber(RValue& result, double d)
{
    RValue_Free(&result);
    RValue_SetReal(&result, d);
}

// The header and the Base64 body of a map's JSON text with its zero byte.
std::string SecureBytes(int32_t map)
{
    // The text first: a map nested too deep raises an error there, before anything is held.
    char* json = nullptr;
    DsMap_ToJsonText(map, &json);
    char* header = DsSecure_MakeDigest();
    const char* text = json != nullptr ? json : "{ }";
    int32_t length = static_cast<int32_t>(strlen(text)) + 1;
    std::string body(static_cast<size_t>(length) * 4 / 3 + 5, '\0');
    Base64_Encode(text, length, body.data());
    std::string out = std::string(header, kHeaderLength) + body.c_str();
    MM_FREE(header);
    MM_FREE(json);
    return out;
}

// A new map from the bytes after a checked header, or -1.
int32_t MapFromSecure(const uint8_t* header, const uint8_t* body, size_t bodyLength)
{
    char given[kHeaderLength + 1] = {};
    memcpy(given, header, kHeaderLength);
    if (!DsSecure_CheckDigest(given))
        return -1;
    std::string text(reinterpret_cast<const char*>(body), bodyLength);
    std::string decoded((bodyLength + 1) * 3 / 4 + 4, '\0');
    Base64_Decode(text.c_str(), reinterpret_cast<uint8_t*>(decoded.data()), static_cast<int32_t>(decoded.size()), false);
    return DsMap_FromJsonText(decoded.c_str());
}

} // namespace

// The header: two SHA-1 digests, interleaved word by word as "%08x" groups. Both come from the
// machine identifier: a position p is the sum of its bytes modulo its length plus one; a code is
// ((byte at p modulo the length) XOR 0x5A) * 31 + 0x17, modulo 1000, in decimal; the first
// digest is over the identifier with the code inserted at p, the second over the code alone.
// So the header depends on the identifier only, and changes with any of its bytes.
char* DsSecure_MakeDigest()
{
    char* id = GetMachineGuid();
    std::string identifier = id != nullptr ? id : "";
    MM_FREE(id);
    uint32_t sum = 0;
    for (unsigned char c : identifier)
        sum += c;
    size_t length = identifier.size();
    size_t position = sum % (length + 1);
    unsigned char at = length > 0 ? static_cast<unsigned char>(identifier[position % length]) : 0;
    std::string code = std::to_string(((at ^ 0x5Au) * 31u + 0x17u) % 1000u);
    std::string mixed = identifier.substr(0, position) + code + identifier.substr(position);
    uint32_t first[5], second[5];
    Sha1Words(mixed, first);
    Sha1Words(code, second);
    auto* header = static_cast<char*>(MM_ALLOC(kHeaderLength + 1, true));
    for (int i = 0; i < 5; ++i)
        snprintf(header + 16 * i, 17, "%08x%08x", first[i], second[i]);
    return header;
}

bool DsSecure_CheckDigest(const char* given)
{
    char* header = DsSecure_MakeDigest();
    bool same = true;
    for (int group = 0; group < 10; ++group)
        same = same && strncmp(header + 8 * group, given + 8 * group, 8) == 0;
    MM_FREE(header);
    return same;
}

DS_ROUTINE(F_DsMapSecureSave)
{
    SetNumber(result, 0);
    std::string bytes = SecureBytes(ZqGI32(args, 0));
    WriteFileUtf8(ZqGS(args, 1), bytes.data(), bytes.size());
}

DS_ROUTINE(F_DsMapSecureSaveBuffer)
{
    SetNumber(result, 0);
    std::string bytes = SecureBytes(ZqGI32(args, 0));
    // Released also when the write raises for a bad handle.
    struct Text
    {
        RValue value;
        ~Text() { RValue_Free(&value); }
    } text;
    RValue_SetUndefined(&text.value);
    RValue_SetString(&text.value, bytes.c_str());
    SetNumber(result, Buffer_WriteByIndex(ZqGI32(args, 1), eBuffer_Text, &text.value));
}

DS_ROUTINE(F_DsMapSecureLoad)
{
    SetNumber(result, -1);
    size_t size = 0;
    uint8_t* file = LoadFileFromSavePath(ZqGS(args, 0), &size);
    if (file == nullptr)
        return;
    if (size >= static_cast<size_t>(kHeaderLength))
        SetNumber(result, MapFromSecure(file, file + kHeaderLength, size - kHeaderLength));
    MM_FREE(file);
}

DS_ROUTINE(F_DsMapSecureLoadBuffer)
{
    SetNumber(result, -1);
    IBuffer* buffer = Buffer_Get(ZqGI32(args, 0));
    if (buffer == nullptr)
        return;
    uint8_t header[kHeaderLength] = {};
    if (buffer->ReadBytes(header, kHeaderLength, 1) < kHeaderLength)
        return;
    int32_t from = buffer->m_Cursor < 0 ? 0 : buffer->m_Cursor;
    std::string rest(from < buffer->m_Size ? static_cast<size_t>(buffer->m_Size - from) : 0, '\0');
    buffer->ReadBytes(rest.data(), static_cast<int32_t>(rest.size()), 1);
    SetNumber(result, MapFromSecure(header, reinterpret_cast<const uint8_t*>(rest.data()), rest.size()));
}
