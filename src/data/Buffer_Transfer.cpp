// Block transfers between a buffer and files or plain memory.
#include "data/Buffer_Class.h"

#include "core/Memory_Manager.h"
#include "shell/Save_Area.h"

#include <cstring>

void IBuffer::CopyOut(uint8_t** outBlock, int32_t* outCount, int32_t offset, int32_t size)
{
    *outBlock = nullptr;
    *outCount = 0;
    if (m_UsedSize <= 0 || m_pData == nullptr)
        return;
    int32_t used = m_UsedSize < m_Size ? m_UsedSize : m_Size;
    if (offset < 0)
        offset = 0;
    if (offset > used - 1)
        offset = used - 1;
    int32_t count = size < 0 || size > used - offset ? used - offset : size;
    if (count <= 0)
        return;
    *outBlock = static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(count), false));
    if (*outBlock == nullptr)
        return;
    memcpy(*outBlock, m_pData + offset, static_cast<size_t>(count));
    *outCount = count;
}

int IBuffer::Save(const char* fileName, int32_t offset, int32_t size)
{
    uint8_t* block;
    int32_t count;
    CopyOut(&block, &count, offset, size);
    bool written = WriteFileUtf8(fileName, block, static_cast<size_t>(count));
    MM_FREE(block);
    return written ? 1 : 0;
}

int IBuffer::Load(const char* fileName, int32_t fileOffset, int32_t count, int32_t bufferOffset)
{
    if (fileName == nullptr || strncmp(fileName, "http://", 7) == 0 || strncmp(fileName, "https://", 8) == 0)
        return 0;
    size_t length = 0;
    uint8_t* file = SaveFileExists(fileName) ? LoadFileFromSavePath(fileName, &length)
                                             : LoadFileFromReadPath(fileName, &length);
    if (file == nullptr)
        return 0;
    if (length > 0) {
        int64_t fileLength = static_cast<int64_t>(length);
        int64_t from = fileOffset < 0 ? 0 : (fileOffset > fileLength - 1 ? fileLength - 1 : fileOffset);
        int64_t n = count < 0 || count > fileLength - from ? fileLength - from : count;
        int64_t at = bufferOffset > 0 ? bufferOffset : 0;
        if (m_Type == eBuffer_Grow) {
            if (at + n > m_Size && at + n <= INT32_MAX)
                Resize(static_cast<int32_t>(at + n));
            if (at + n > m_Size)
                n = 0;
        } else if (m_Size < 1) {
            n = 0;
        } else if (m_Type == eBuffer_Wrap) {
            at %= m_Size;
        } else if (at >= m_Size) {
            n = 0;
        } else if (n > m_Size - at) {
            n = m_Size - at;
        }
        const uint8_t* source = file + from;
        while (n > 0) {
            int64_t piece = m_Size - at < n ? m_Size - at : n;
            memcpy(m_pData + at, source, static_cast<size_t>(piece));
            NoteWritten(at + piece);
            source += piece;
            n -= piece;
            at = 0; // only a wrap buffer has bytes left after the end
        }
    }
    MM_FREE(file);
    return 1;
}
