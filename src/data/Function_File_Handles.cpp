// The text-file and binary-file built-ins over the file layer's whole-file handles.
#include "data/File_Tables.h"
#include "data/Function_File_Routines.h"

#include "core/Console.h"
#include "core/Memory_Manager.h"
#include "data/Buffer_Class.h"
#include "data/LoadSaveFOpen.h"
#include "data/File_Text.h"
#include "data/Save_Area.h"
#include "vm/Builtin_Args.h"
#include "vm/RuntimeError.h"

#include <cstdio>
#include <cstring>
#include <string>

// Gives scripts numbered handles to text and binary files that are held in memory as LoadSaveFile
// objects. An open routine finds a free slot, loads or creates the content and returns the slot
// number; later calls check that number and work on the stored handle, and a close blanks the slot
// again. Text and binary files have separate tables, so number 1 can name one of each at the same
// time. Each entry owns its path text and its handle, and the matching mode or in-use byte decides
// whether the entry counts as open.
TextFileEntry g_TextFiles[kFileSlots];
// 0 marks a free slot, 1 a file open for reading and 2 one open for writing or appending. No text
// file is open for both, so a read on a mode 2 file is an error.
uint8_t g_TextFileModes[kFileSlots];
BinFileEntry g_BinFiles[kFileSlots];
uint8_t g_BinFileInUse[kFileSlots];

namespace {

void SetNumber(RValue& result, double d)
{
    RValue_Free(&result);
    RValue_SetReal(&result, d);
}

// The search starts at 1, so 0 is not a valid file number and kFileSlots - 1 files can be open at
// once. The slot is not reserved here: it is taken only when OpenText sets its mode, so a failed
// open leaves it free. The lowest free number is reused first: with 1 and 2 open, closing 1 makes
// the next open return 1.
int32_t FreeTextSlot()
{
    for (int32_t i = 1; i < kFileSlots; ++i)
        if (g_TextFileModes[i] == 0)
            return i;
    RuntimeError("Cannot open another file (maximum exceeded).");
    return -1;
}

int32_t FreeBinSlot()
{
    for (int32_t i = 1; i < kFileSlots; ++i)
        if (g_BinFileInUse[i] == 0)
            return i;
    RuntimeError("Cannot open another file (maximum exceeded).");
    return -1;
}

// The bytes of a file to read: the save area's copy when there is one, else the game's.
uint8_t* LoadForReading(const char* name, size_t* size)
{
    if (SaveFileExists(name))
        return LoadFileFromSavePath(name, size);
    if (ReadFileExists(name))
        return LoadFileFromReadPath(name, size);
    return nullptr;
}

// Drops a handle without writing it back.
void Discard(LoadSaveFile* file)
{
    if (file == nullptr)
        return;
    // Must come before the close, since clearing this flag is what keeps the close from writing
    // the content back.
    file->writable = 0;
    LoadSaveFile_Close(file);
}

// Last step of the text opens. On a null handle it only logs, and the script sees the -1 that the
// caller stored in result beforehand.
void OpenText(RValue& result, int32_t slot, const char* name, LoadSaveFile* handle, uint8_t mode)
{
    if (handle == nullptr) {
        g_pDebugConsole->Printf("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    MM_FREE(g_TextFiles[slot].path);
    g_TextFiles[slot].path = MM_CopyText(name);
    g_TextFiles[slot].handle = handle;
    g_TextFileModes[slot] = mode;
    SetNumber(result, slot);
}

// Turns args[0] into a handle, but only if the file is open in exactly the mode asked for. The
// range test comes first so that the mode table is not indexed out of bounds. Callers must stop on
// null, as the error has already been raised.
LoadSaveFile* TextFile(const RValue* args, uint8_t mode)
{
    int32_t number = ZqGI32(args, 0);
    if (number < 1 || number >= kFileSlots || g_TextFileModes[number] != mode) {
        RuntimeError(mode == 1 ? "File is not opened for reading." : "File not opened for writing.");
        return nullptr;
    }
    return g_TextFiles[number].handle;
}

BinFileEntry* BinFile(const RValue* args, const char* message)
{
    int32_t number = ZqGI32(args, 0);
    if (number < 1 || number >= kFileSlots || g_BinFileInUse[number] == 0) {
        // The message goes through "%s" so that its text is not read as a format string.
        RuntimeError("%s", message);
        return nullptr;
    }
    return &g_BinFiles[number];
}

void CloseBin(int32_t number, bool write)
{
    BinFileEntry& entry = g_BinFiles[number];
    if (write)
        LoadSaveFile_Close(entry.handle);
    else
        Discard(entry.handle);
    // The path is freed before the entry is blanked, as the assignment below overwrites the only
    // pointer to it.
    MM_FREE(entry.path);
    entry = BinFileEntry{};
    g_BinFileInUse[number] = 0;
}

} // namespace

// Blanks the slots without closing handles or freeing paths, so it fits only when nothing is open.
void FileTables_Reset()
{
    for (int32_t i = 0; i < kFileSlots; ++i) {
        g_TextFiles[i] = TextFileEntry{};
        g_TextFileModes[i] = 0;
        g_BinFiles[i] = BinFileEntry{};
        g_BinFileInUse[i] = 0;
    }
}

// Covers both tables despite its name, and skips slot 0, which the slot searches do not hand out.
void FileText_CloseAll()
{
    // Binary files are closed as file_bin_close closes them; text files are dropped unwritten.
    for (int32_t i = 1; i < kFileSlots; ++i) {
        if (g_BinFileInUse[i] != 0)
            CloseBin(i, true);
        if (g_TextFileModes[i] != 0) {
            Discard(g_TextFiles[i].handle);
            MM_FREE(g_TextFiles[i].path);
            g_TextFiles[i] = TextFileEntry{};
            g_TextFileModes[i] = 0;
        }
    }
}

FILE_ROUTINE(F_FileTextOpenRead)
{
    // Stored first so that each early return below leaves -1 as the answer. OpenText replaces it
    // with the slot number on success.
    SetNumber(result, -1);
    int32_t slot = FreeTextSlot();
    if (slot < 0)
        return;
    const char* name = ZqGS(args, 0);
    size_t size = 0;
    uint8_t* bytes = LoadForReading(name, &size);
    LoadSaveFile* handle = bytes != nullptr ? LoadSaveFile_FromData(bytes, size, "rt", nullptr) : nullptr;
    // The loaded bytes belong to this routine and are released whether or not a handle was made.
    MM_FREE(bytes);
    OpenText(result, slot, name, handle, 1);
}

FILE_ROUTINE(F_FileTextOpenWrite)
{
    SetNumber(result, -1);
    int32_t slot = FreeTextSlot();
    if (slot < 0)
        return;
    const char* name = ZqGS(args, 0);
    // No old content is loaded, so the file starts empty. An empty resolved path means the name
    // has no place in the save area, and the open fails. The name is passed along for writing
    // back, while handles opened for reading get null there.
    LoadSaveFile* handle = ResolveSavePath(name).empty() ? nullptr : LoadSaveFile_FromData(nullptr, 0, "w", name);
    OpenText(result, slot, name, handle, 2);
}

FILE_ROUTINE(F_FileTextOpenAppend)
{
    SetNumber(result, -1);
    int32_t slot = FreeTextSlot();
    if (slot < 0)
        return;
    const char* name = ZqGS(args, 0);
    LoadSaveFile* handle = nullptr;
    // With no file in either place, bytes stays null and size 0, so appending starts a new, empty
    // file.
    if (!ResolveSavePath(name).empty()) {
        size_t size = 0;
        uint8_t* bytes = LoadForReading(name, &size);
        // A file shipped only with the game is copied into the save area before it grows there.
        if (bytes != nullptr && !SaveFileExists(name))
            WriteFileUtf8(name, bytes, size);
        handle = LoadSaveFile_FromData(bytes, size, "a+", name);
        MM_FREE(bytes);
    }
    OpenText(result, slot, name, handle, 2);
}

FILE_ROUTINE(F_FileTextOpenFromString)
{
    SetNumber(result, -1);
    int32_t slot = FreeTextSlot();
    if (slot < 0)
        return;
    if (RValue_Kind(&args[0]) != VALUE_STRING) {
        g_pDebugConsole->Printf("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const char* text = RValue_GetString(&args[0]);
    size_t size = text != nullptr ? strlen(text) : 0;
    LoadSaveFile* handle = LoadSaveFile_FromData(reinterpret_cast<const uint8_t*>(text), size, "r", nullptr);
    // There is no real file behind this handle, so a fixed label is stored as its path.
    OpenText(result, slot, "FileFromString", handle, 1);
}

FILE_ROUTINE(F_FileTextClose)
{
    int32_t number = ZqGI32(args, 0);
    if (number < 1 || number >= kFileSlots) {
        RuntimeError("Trying to close text file that has not been opened.");
        return;
    }
    // Closing a free slot whose number is in range does nothing, so a second close is harmless.
    // Only a number outside the range raises the error.
    if (g_TextFileModes[number] == 0)
        return;
    LoadSaveFile_Close(g_TextFiles[number].handle);
    MM_FREE(g_TextFiles[number].path);
    g_TextFiles[number] = TextFileEntry{};
    g_TextFileModes[number] = 0;
}

FILE_ROUTINE(F_FileTextReadln)
{
    LoadSaveFile* file = TextFile(args, 1);
    if (file == nullptr)
        return;
    IBuffer* buffer = file->pBuffer;
    std::string line;
    while (buffer->m_Cursor >= 0 && buffer->m_Cursor < buffer->m_Size) {
        char c = static_cast<char>(buffer->m_pData[buffer->m_Cursor++]);
        // The line end is kept in the result: for "ab\r\ncd" the first call returns "ab\r\n" and
        // the second "cd". At the end of the data the result is an empty string.
        line.push_back(c);
        if (c == '\n')
            break;
    }
    RValue_Free(&result);
    RValue_SetString(&result, line.c_str());
}

FILE_ROUTINE(F_FileTextReadString)
{
    LoadSaveFile* file = TextFile(args, 1);
    if (file == nullptr)
        return;
    IBuffer* buffer = file->pBuffer;
    std::string text;
    while (buffer->m_Cursor >= 0 && buffer->m_Cursor < buffer->m_Size) {
        uint8_t c = buffer->m_pData[buffer->m_Cursor];
        // With "ab\r\ncd", this returns "ab" and goes on returning "" until file_text_readln
        // consumes the "\r\n"; the next call then returns "cd".
        if (c == '\r' || c == '\n')
            break; // the line end stays unread
        ++buffer->m_Cursor;
        // Bytes of value 255 are consumed but left out of the text.
        if (c != 255)
            text.push_back(static_cast<char>(c));
    }
    RValue_Free(&result);
    RValue_SetString(&result, text.c_str());
}

FILE_ROUTINE(F_FileTextReadReal)
{
    LoadSaveFile* file = TextFile(args, 1);
    if (file == nullptr)
        return;
    // Preset so that the result is 0 if the reader stores no number.
    double number = 0.0;
    LoadSaveFile_ReadNumber(file, &number);
    SetNumber(result, number);
}

FILE_ROUTINE(F_FileTextEof)
{
    if (LoadSaveFile* file = TextFile(args, 1))
        SetNumber(result, LoadSaveFile_Eof(file) ? 1 : 0);
}

FILE_ROUTINE(F_FileTextEoln)
{
    if (LoadSaveFile* file = TextFile(args, 1))
        SetNumber(result, LoadSaveFile_IsEol(file) ? 1 : 0);
}

FILE_ROUTINE(F_FileTextWriteString)
{
    LoadSaveFile* file = TextFile(args, 2);
    if (file == nullptr)
        return;
    const char* text = ZqGS(args, 1);
    if (text != nullptr)
        LoadSaveFile_Write(file, text, 1, static_cast<int32_t>(strlen(text)));
}

FILE_ROUTINE(F_FileTextWriteReal)
{
    LoadSaveFile* file = TextFile(args, 2);
    if (file == nullptr)
        return;
    char text[64];
    // "%g" keeps six significant digits, so 1234567 is written as "1.23457e+06 ". The trailing
    // space separates the number from whatever is written next.
    int n = snprintf(text, sizeof text, "%g ", ZqGR(args, 1));
    LoadSaveFile_Write(file, text, 1, n);
}

FILE_ROUTINE(F_FileTextWriteln)
{
    if (LoadSaveFile* file = TextFile(args, 2))
        LoadSaveFile_Write(file, "\n", 1, 1);
}

FILE_ROUTINE(F_FileBinOpen)
{
    SetNumber(result, -1);
    int32_t slot = FreeBinSlot();
    if (slot < 0)
        return;
    const char* name = ZqGS(args, 0);
    int32_t mode = ZqGI32(args, 1);
    LoadSaveFile* handle = nullptr;
    // Mode 0 reads and needs an existing file. Mode 1 starts empty without loading the old
    // content. Any other value loads what exists and allows both reading and writing, starting
    // empty if there is no file. The writing modes also need a name that resolves inside the save
    // area.
    if (mode == 0) {
        size_t size = 0;
        uint8_t* bytes = LoadForReading(name, &size);
        if (bytes != nullptr)
            handle = LoadSaveFile_FromData(bytes, size, "rb", nullptr);
        MM_FREE(bytes);
    } else if (!ResolveSavePath(name).empty()) {
        size_t size = 0;
        uint8_t* bytes = mode == 1 ? nullptr : LoadForReading(name, &size);
        handle = LoadSaveFile_FromData(bytes, size, mode == 1 ? "wb" : "rw", name);
        MM_FREE(bytes);
    }
    if (handle == nullptr) {
        g_pDebugConsole->Printf("Error opening binary file %s\n", name);
        return;
    }
    g_BinFiles[slot] = BinFileEntry{MM_CopyText(name), mode, handle};
    g_BinFileInUse[slot] = 1;
    SetNumber(result, slot);
}

FILE_ROUTINE(F_FileBinRewrite)
{
    BinFileEntry* entry = BinFile(args, "Trying to rewrite unopened file.");
    if (entry == nullptr)
        return;
    // The old handle is closed before the new one is made, so anything it still writes to this
    // path lands first. CloseBin would not do here, as it frees the path and gives up the slot,
    // and the script keeps using the same number.
    LoadSaveFile_Close(entry->handle);
    entry->handle = LoadSaveFile_FromData(nullptr, 0, "wb+", entry->path);
    entry->mode = 1;
}

FILE_ROUTINE(F_FileBinClose)
{
    if (BinFile(args, "Trying to close unopened file.") != nullptr)
        CloseBin(ZqGI32(args, 0), true);
}

FILE_ROUTINE(F_FileBinPosition)
{
    if (BinFileEntry* entry = BinFile(args, "File is not opened."))
        SetNumber(result, LoadSaveFile_Tell(entry->handle));
}

FILE_ROUTINE(F_FileBinSeek)
{
    if (BinFileEntry* entry = BinFile(args, "File is not opened."))
        LoadSaveFile_Seek(entry->handle, ZqGI32(args, 1), 0);
}

FILE_ROUTINE(F_FileBinSize)
{
    if (BinFileEntry* entry = BinFile(args, "File is not opened."))
        SetNumber(result, entry->handle->pBuffer->m_Size);
}

FILE_ROUTINE(F_FileBinReadByte)
{
    BinFileEntry* entry = BinFile(args, "File is not opened.");
    if (entry == nullptr)
        return;
    SetNumber(result, 0);
    // A file in mode 1 is not read at all and goes straight to the error, which leaves the 0
    // stored above as the result.
    int byte = entry->mode == 1 ? -1 : LoadSaveFile_ReadByte(entry->handle);
    if (byte < 0) {
        RuntimeError("Error reading byte.");
        return;
    }
    SetNumber(result, byte);
}

FILE_ROUTINE(F_FileBinWriteByte)
{
    BinFileEntry* entry = BinFile(args, "File is not opened.");
    if (entry == nullptr || entry->mode == 0)
        return;
    // Only the low eight bits are kept: 257 is written as 1 and -1 as 255. On a file opened with
    // mode 0 the call returns before this without an error.
    uint8_t byte = static_cast<uint8_t>(ZqGI32(args, 1));
    LoadSaveFile_Write(entry->handle, &byte, 1, 1);
}
