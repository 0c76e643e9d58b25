/*
 * Emulates C-style file handles on top of an in-memory buffer. Opening loads the bytes, if the
 * mode reads, and hands them to the function that builds a handle around its own copy. From then
 * on reads, writes, seeks and the end tests share one buffer and its cursor, so each call starts
 * where the last one left off. Changes reach storage only at close, which also frees the handle,
 * so a handle must be closed once and not used afterwards.
 */
#include "data/LoadSaveFOpen.h"

#include "core/Memory_Manager.h"
#include "data/Buffer_Class.h"
#include "data/Save_Area.h"
#include "vm/Number_Text.h"

#include <cstring>
#include <string>

namespace {

bool IsNumberSpace(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A byte that may stand in a number's text (digits, sign, point, exponent, "inf", "nan").
bool IsNumberByte(uint8_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' ||
           c == '-';
}

} // namespace

LoadSaveFile* LoadSaveFile_Open(const char* name, const char* mode)
{
    if (name == nullptr || mode == nullptr)
        return nullptr;
    // Append counts as reading, because the old content has to be in the buffer before new bytes
    // can follow it. A plain "w" or "wb+" loads nothing and so starts empty.
    bool append = strchr(mode, 'a') != nullptr;
    bool reads = strchr(mode, 'r') != nullptr || append;
    bool writable = strchr(mode, 'w') != nullptr || append || strchr(mode, '+') != nullptr;

    uint8_t* data = nullptr;
    size_t size = 0;
    if (reads) {
        // The game's own files win over the save area here.
        data = LoadFileFromReadPath(name, &size);
        if (data == nullptr)
            data = LoadFileFromSavePath(name, &size);
    }
    // A missing file is an error only for a pure read; "r+" or "a+" goes on with null data and
    // gets an empty buffer.
    if (data == nullptr && !writable)
        return nullptr;
    LoadSaveFile* file = LoadSaveFile_FromData(data, size, mode, name);
    MM_FREE(data);
    return file;
}

LoadSaveFile* LoadSaveFile_FromData(const uint8_t* data, size_t size, const char* mode, const char* name)
{
    // Buffer sizes and cursors are int32_t, so a larger size is refused before the cast below.
    if (mode == nullptr || size > INT32_MAX)
        return nullptr;
    bool text = strchr(mode, 't') != nullptr;
    bool append = strchr(mode, 'a') != nullptr;
    // Without a name there is nowhere to write back to, so even a "w" mode then gives a handle
    // that close does not store.
    bool writable = name != nullptr && (strchr(mode, 'w') != nullptr || append || strchr(mode, '+') != nullptr);

    IBuffer* buffer;
    if (data != nullptr) {
        buffer = new Buffer_Standard(static_cast<int32_t>(size), eBuffer_Grow, 1);
        if (size > 0)
            memcpy(buffer->m_pData, data, size);
        // The loaded bytes count as written: a handle that writes keeps them at close.
        buffer->m_UsedSize = buffer->m_Size;
        // Text mode starts reading after a UTF-8 byte order mark. The three bytes stay in the
        // buffer, so offsets still count them.
        if (text && size > 2 && memcmp(buffer->m_pData, "\xEF\xBB\xBF", 3) == 0)
            buffer->m_Cursor = 3;
        if (writable && append)
            buffer->Seek(2, 0);
    } else {
        buffer = new Buffer_Standard();
    }

    auto* file = static_cast<LoadSaveFile*>(MM_ALLOC(sizeof(LoadSaveFile), true));
    file->pBuffer = buffer;
    file->bText = text;
    if (writable) {
        // The used size is raised to the cursor if that is further on, then capped at the buffer's
        // size.
        int32_t used = buffer->m_UsedSize > buffer->m_Cursor ? buffer->m_UsedSize : buffer->m_Cursor;
        buffer->m_UsedSize = used < buffer->m_Size ? used : buffer->m_Size;
        size_t length = strlen(name);
        file->pName = static_cast<char*>(MM_ALLOC(length + 1, false));
        memcpy(file->pName, name, length + 1);
        file->writable = 1;
    }
    return file;
}

bool LoadSaveFile_Close(LoadSaveFile* file)
{
    if (file == nullptr)
        return false;
    bool ok = true;
    // Saving comes before the name and buffer are freed. A handle that does not write reports
    // true, and a failed save still releases everything.
    if (file->writable && file->pName != nullptr)
        ok = file->pBuffer->Save(file->pName, 0, -1) == 1;
    MM_FREE(file->pName);
    delete file->pBuffer;
    MM_FREE(file);
    return ok;
}

int LoadSaveFile_ReadByte(LoadSaveFile* file)
{
    IBuffer* buffer = file->pBuffer;
    if (buffer->m_Cursor >= buffer->m_Size) {
        buffer->Seek(1, 1);
        return -1;
    }
    // Bytes come back as 0 to 255, which keeps -1 free to mean the end.
    return buffer->m_pData[buffer->m_Cursor++];
}

int32_t LoadSaveFile_Read(LoadSaveFile* file, void* destination, int32_t elementSize, int32_t count)
{
    return file->pBuffer->ReadBytes(destination, count, elementSize);
}

int32_t LoadSaveFile_Write(LoadSaveFile* file, const void* source, int32_t elementSize, int32_t count)
{
    return file->pBuffer->WriteBytes(source, count, elementSize);
}

int32_t LoadSaveFile_WriteText(LoadSaveFile* file, const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return 0;
    std::string out;
    for (size_t i = 0; text[i] != '\0'; ++i) {
        // "a\nb\r\n" goes out as "a\r\nb\r\n": five characters become six bytes, and the existing
        // pair is not doubled.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    if (out.size() > INT32_MAX)
        return 0;
    return file->pBuffer->WriteBytes(out.data(), static_cast<int32_t>(out.size()), 1);
}

int32_t LoadSaveFile_ReadNumber(LoadSaveFile* file, double* out)
{
    IBuffer* buffer = file->pBuffer;
    *out = 0.0;
    int32_t at = buffer->m_Cursor > 0 ? buffer->m_Cursor : 0;
    while (at < buffer->m_Size && IsNumberSpace(buffer->m_pData[at]))
        ++at;
    // The white space stays consumed even if no number follows, but it is not part of the returned
    // count. With "  12.5,3" from 0, the cursor stops at 2 and the token is "12.5"; reading all of
    // it returns 4 and leaves the cursor at 6, on the comma.
    buffer->m_Cursor = at;
    // The bytes are not terminated: the number's text is copied out before it is read.
    int32_t end = at;
    while (end < buffer->m_Size && IsNumberByte(buffer->m_pData[end]))
        ++end;
    std::string token(reinterpret_cast<const char*>(buffer->m_pData + at), static_cast<size_t>(end - at));
    const char* stop = token.c_str();
    if (!ParseDecimalPrefix(token.c_str(), out, &stop)) {
        *out = 0.0;
        return 0;
    }
    int32_t consumed = static_cast<int32_t>(stop - token.c_str());
    buffer->m_Cursor += consumed;
    return consumed;
}

bool LoadSaveFile_IsEol(LoadSaveFile* file)
{
    IBuffer* buffer = file->pBuffer;
    // The end of the data counts as a line end, so a last line without a terminator still
    // finishes.
    if (buffer->m_Cursor < 0 || buffer->m_Cursor >= buffer->m_Size)
        return true;
    uint8_t c = buffer->m_pData[buffer->m_Cursor];
    return c == '\r' || c == '\n';
}

bool LoadSaveFile_Eof(LoadSaveFile* file)
{
    // True as soon as the cursor reaches the end, without a failed read first, unlike feof.
    return file->pBuffer->m_Cursor >= file->pBuffer->m_Size;
}

int32_t LoadSaveFile_Seek(LoadSaveFile* file, int32_t offset, int origin)
{
    // Any other origin leaves the cursor alone. The result is the position, not fseek's zero for
    // success.
    if (origin >= 0 && origin <= 2)
        file->pBuffer->Seek(origin, offset);
    return file->pBuffer->m_Cursor;
}

int32_t LoadSaveFile_Tell(LoadSaveFile* file)
{
    return file->pBuffer->m_Cursor;
}
