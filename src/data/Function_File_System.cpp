// The file-system, file-name, INI, environment, parameter, CSV and zip built-ins.
#include "data/Function_File_Routines.h"

#include "core/CommandLine_Switches.h"
#include "core/Console.h"
#include "core/Memory_Manager.h"
#include "data/File_Unzip.h"
#include "data/Csv_Load.h"
#include "core/Folders.h"
#include "data/IniFile.h"
#include "data/Save_Area.h"
#include "data/Support_Text.h"
#include "data/System_Services.h"
#include "vm/Builtin_Args.h"
#include "vm/RuntimeError.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The find state of file_find_first and file_find_next.
std::vector<std::string> s_found;
// Index of the next name to hand out. It becomes 1 when a search starts, because file_find_first
// returns entry 0 itself.
size_t s_foundIndex = 0;
bool s_findActive = false;

// The one current INI file, owned here, or null when none is open. All ini_ built-ins work on it,
// so scripts pass no handle.
IniFile* s_ini = nullptr;

// Frees the old value before storing the new one, so a routine can set a failure answer first and
// overwrite it later.
void SetNumber(RValue& result, double d)
{
    RValue_Free(&result);
    RValue_SetReal(&result, d);
}

// A null text becomes an empty string, which is how an unset environment variable reads as "". The
// old result is freed first, so text must not point into it.
void SetText(RValue& result, const char* text)
{
    RValue_Free(&result);
    RValue_SetString(&result, text != nullptr ? text : "");
}

// A memory-manager text becomes the result and is released.
void SetOwnedText(RValue& result, char* text)
{
    // The text is released only after SetText has read it.
    SetText(result, text);
    MM_FREE(text);
}

// The search covers both the save area and the game's files, so a name present in both would
// otherwise be listed twice. The comparison is exact, and the first occurrence keeps its place.
void FindList_Add(const std::string& name)
{
    if (name == "." || name == "..")
        return;
    for (const std::string& found : s_found)
        if (found == name)
            return;
    s_found.push_back(name);
}

void FindClose()
{
    s_found.clear();
    s_foundIndex = 0;
    s_findActive = false;
}

// The path of a name for reading: the save area's when the file is there, else the game's when
// it is there, else empty.
std::string ExistingPath(const char* name)
{
    if (SaveFileExists(name))
        return ResolveSavePath(name);
    if (ReadFileExists(name))
        return ResolveReadPath(name);
    return std::string();
}

// Accepts either slash and gives npos when there is none, which callers must test before using it
// as a position.
size_t LastSeparator(const std::string& text)
{
    return text.find_last_of("\\/");
}

// Raises the caller's message and returns null when no INI file is open, so each caller checks the
// pointer before using it.
IniFile* CurrentIni(const char* message)
{
    if (s_ini == nullptr)
        RuntimeError("%s", message);
    return s_ini;
}

// May be called with nothing open, since deleting a null pointer does nothing. Clearing the
// pointer keeps later calls from using the deleted object.
void IniClose()
{
    delete s_ini;
    s_ini = nullptr;
}

// Opening another INI file closes the current one as ini_close does: its changes are written,
// only its text is dropped.
void IniCloseForOpen()
{
    if (s_ini != nullptr)
        MM_FREE(s_ini->Serialise());
    IniClose();
}

} // namespace

FILE_ROUTINE(F_FileExists)
{
    const char* name = ZqGS(args, 0);
    SetNumber(result, ReadFileExists(name) || SaveFileExists(name) ? 1 : 0);
}

FILE_ROUTINE(F_FileDelete)
{
    const char* name = ZqGS(args, 0);
    // Only the save area's copy can be deleted. A file that ships with the game answers 0 here
    // even though file_exists gives 1 for it.
    SetNumber(result, SaveFileExists(name) && DeleteSaveFile(name) ? 1 : 0);
}

FILE_ROUTINE(F_FileRename)
{
    const char* from = ZqGS(args, 0);
    const char* to = ZqGS(args, 1);
    // Only files in the save area can be renamed. For any other source the routine ends without
    // touching result.
    if (!SaveFileExists(from))
        return;
    std::string target = ResolveSavePath(to);
    // The empty-target test comes first, so no rename is tried for a name that does not resolve.
    // RenameFileUtf8 signals success with 0, which is turned into 1 for the script.
    SetNumber(result, !target.empty() && RenameFileUtf8(ResolveSavePath(from).c_str(), target.c_str()) == 0 ? 1 : 0);
}

FILE_ROUTINE(F_FileCopy)
{
    // Success here is 0 and failure -1, unlike file_delete and file_rename, where 1 is success.
    SetNumber(result, -1);
    const char* source = ZqGS(args, 0);
    const char* destination = ZqGS(args, 1);
    std::string from = ExistingPath(source);
    size_t size = 0;
    uint8_t* bytes = from.empty() ? LoadFileFromReadPath(source, &size) : LoadFile(from.c_str(), &size);
    if (bytes == nullptr) {
        g_pDebugConsole->Printf("Unable to open source file %s\n", source);
        return;
    }
    std::string to = ResolveSavePath(destination);
    bool written = false;
    if (!to.empty()) {
        // The destination's folders must exist before the write, so they are created first.
        CreateDirectoryForFile(to.c_str());
        written = WriteWholeFileReplacing(to, bytes, size, destination);
    }
    MM_FREE(bytes);
    if (!written) {
        g_pDebugConsole->Printf("Unable to open destination file %s\n", destination);
        return;
    }
    SetNumber(result, 0);
}

FILE_ROUTINE(F_FileAttributes)
{
    uint32_t mask = static_cast<uint32_t>(ZqGI32(args, 1));
    // The result keeps only bits that are set in the file's attributes, in 0x37 and in the
    // script's mask. Attributes 0x21 with mask 0x20 give 32, while a mask of 0x08 gives 0 because
    // 0x37 lacks that bit.
    SetNumber(result, GetFileAttributesSaveOrRead(ZqGS(args, 0)) & 0x37u & mask);
}

FILE_ROUTINE(F_FileFindFirst)
{
    SetText(result, "");
    // The previous search is dropped before the new one runs, so only one search exists at a time
    // and a failed one leaves nothing to continue.
    FindClose();
    const char* mask = ZqGS(args, 0);
    double attributes = ZqGR(args, 1);
    std::vector<std::string> names;
    // The attributes go through a signed 64-bit integer because converting a negative double
    // straight to unsigned is undefined; this way -1 becomes 0xFFFFFFFF.
    FindFiles(&names, ResolveSavePath(mask).c_str(), ResolveReadPath(mask).c_str(),
              static_cast<uint32_t>(static_cast<int64_t>(attributes)));
    for (const std::string& name : names)
        FindList_Add(name);
    if (s_found.empty())
        return;
    s_findActive = true;
    s_foundIndex = 1;
    SetText(result, s_found[0].c_str());
}

FILE_ROUTINE(F_FileFindNext)
{
    SetText(result, "");
    // With two names found, file_find_first returns the first, this returns the second and moves
    // the index to 2, and further calls return "".
    if (s_findActive && s_foundIndex < s_found.size())
        SetText(result, s_found[s_foundIndex++].c_str());
}

FILE_ROUTINE(F_FileFindClose)
{
    if (s_findActive)
        FindClose();
}

FILE_ROUTINE(F_DirectoryCreate)
{
    std::string path = ResolveSavePath(ZqGS(args, 0), EntryKind::Folder);
    // CreateDirectoryRecursive takes a writable, zero-terminated buffer, so the path is copied
    // into one. A folder that already exists counts as success.
    std::vector<char> text(path.begin(), path.end());
    text.push_back('\0');
    SetNumber(result, !path.empty() && (DirectoryExists(path.c_str()) || CreateDirectoryRecursive(text.data())) ? 1 : 0);
}

FILE_ROUTINE(F_DirectoryDestroy)
{
    // Only the save area is resolved here, so folders among the game's files are out of reach.
    std::string path = ResolveSavePath(ZqGS(args, 0), EntryKind::Folder);
    if (!path.empty())
        DeleteDirectoryRecursive(path.c_str());
}

FILE_ROUTINE(F_DirectoryExists)
{
    const char* name = ZqGS(args, 0);
    std::string save = ResolveSavePath(name, EntryKind::Folder);
    std::string read = ResolveReadPath(name, EntryKind::Folder);
    bool exists = (!save.empty() && DirectoryExists(save.c_str())) || (!read.empty() && DirectoryExists(read.c_str()));
    SetNumber(result, exists ? 1 : 0);
}

FILE_ROUTINE(F_EnvironmentGetVariable)
{
    const char* value = getenv(ZqGS(args, 0));
    SetText(result, value);
}

FILE_ROUTINE(F_ParameterCount)
{
    SetNumber(result, GetParameterCount());
}

FILE_ROUTINE(F_ParameterString)
{
    SetText(result, GetParameter(ZqGI32(args, 0)));
}

FILE_ROUTINE(F_FilenameName)
{
    SetOwnedText(result, Filename_Name(ZqGS(args, 0)));
}

FILE_ROUTINE(F_FilenameExt)
{
    SetOwnedText(result, Filename_Ext(ZqGS(args, 0)));
}

FILE_ROUTINE(F_FilenameDrive)
{
    SetOwnedText(result, Filename_Drive(ZqGS(args, 0)));
}

FILE_ROUTINE(F_FilenameDir)
{
    const char* name = ZqGS(args, 0);
    if (name == nullptr) {
        RuntimeError("null string passed to filename_dir");
        return;
    }
    std::string text = name;
    size_t at = LastSeparator(text);
    std::string dir = at == std::string::npos ? std::string() : text.substr(0, at + 1);
    // A name without a separator falls back to the folder where the file is actually found, save
    // area first. If it exists in neither place the result is empty.
    if (dir.empty()) {
        std::string path = ExistingPath(name);
        at = LastSeparator(path);
        dir = at == std::string::npos ? std::string() : path.substr(0, at + 1);
    }
    // Drops the trailing separator, so "a/b.txt" gives "a". The size test keeps a lone "/" intact
    // for a file in the root.
    if (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    SetText(result, dir.c_str());
}

FILE_ROUTINE(F_FilenamePath)
{
    const char* name = ZqGS(args, 0);
    if (name == nullptr) {
        RuntimeError("null string passed to filename_path");
        return;
    }
    std::string text = name;
    size_t at = LastSeparator(text);
    std::string path = at == std::string::npos ? std::string() : text.substr(0, at + 1);
    if (path.empty() && !text.empty()) {
        std::string resolved = ExistingPath(name);
        at = LastSeparator(resolved);
        // The separator is left off here and added again below, so a bare name found in "/save"
        // gives "/save\". A name with its own folder keeps the slash it came with: "a/b.txt" gives
        // "a/".
        path = at == std::string::npos ? std::string() : resolved.substr(0, at);
    }
    // A backslash is added as the separator; the path layer reads it as one.
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path.push_back('\\');
    SetText(result, path.c_str());
}

FILE_ROUTINE(F_FilenameChangeExt)
{
    const char* name = ZqGS(args, 0);
    const char* extension = ZqGS(args, 1);
    if (name == nullptr) {
        SetText(result, "");
        return;
    }
    std::string text = name;
    std::string ext = extension != nullptr ? extension : "";
    // With a dot present, everything from the last one on is replaced by the extension as given:
    // "a.txt" with ".bak" gives "a.bak", and with "" gives "a". Without a dot, "a" with "bak" also
    // gives "a.bak", as the missing dot is added.
    size_t dot = text.find_last_of('.');
    if (dot != std::string::npos)
        text = text.substr(0, dot) + ext;
    else if (!ext.empty() && ext[0] != '.')
        text += "." + ext;
    else
        text += ext;
    SetText(result, text.c_str());
}

FILE_ROUTINE(F_IniOpen)
{
    const char* name = ZqGS(args, 0);
    // Tested before the close, so a null or empty name leaves the current INI file open.
    if (name == nullptr || name[0] == '\0')
        return;
    IniCloseForOpen();
    s_ini = new IniFile(name);
}

FILE_ROUTINE(F_IniOpenFromString)
{
    IniCloseForOpen();
    const char* text = ZqGS(args, 0);
    s_ini = IniFile::FromText(text != nullptr ? text : "", text != nullptr ? strlen(text) : 0);
}

FILE_ROUTINE(F_IniClose)
{
    SetText(result, "");
    if (s_ini == nullptr)
        return;
    // The text must be taken before IniClose deletes the object. The script gets the whole INI
    // content as its result, or "" when none was open.
    SetOwnedText(result, s_ini->Serialise());
    IniClose();
}

FILE_ROUTINE(F_IniReadString)
{
    IniFile* ini = CurrentIni("Trying to read from undefined INI file");
    if (ini == nullptr)
        return;
    IniKey* key = ini->FindKey(ZqGS(args, 0), ZqGS(args, 1));
    // The default in args[2] is used only when the key is missing; a key with an empty value
    // returns "".
    SetText(result, key != nullptr ? key->value.c_str() : ZqGS(args, 2));
}

FILE_ROUTINE(F_IniReadReal)
{
    IniFile* ini = CurrentIni("Trying to read from undefined INI file");
    if (ini == nullptr)
        return;
    IniKey* key = ini->FindKey(ZqGS(args, 0), ZqGS(args, 1));
    // A value is parsed as far as it is numeric, so "12abc" gives 12. A key whose value is not a
    // number gives 0, not the default.
    SetNumber(result, key != nullptr ? strtod(key->value.c_str(), nullptr) : ZqGR(args, 2));
}

FILE_ROUTINE(F_IniWriteString)
{
    if (IniFile* ini = CurrentIni("Trying to write to undefined INI file"))
        ini->WriteString(ZqGS(args, 0), ZqGS(args, 1), ZqGS(args, 2));
}

FILE_ROUTINE(F_IniWriteReal)
{
    IniFile* ini = CurrentIni("Trying to write to undefined INI file");
    if (ini == nullptr)
        return;
    // "%f" writes the number out in full. The largest double needs 309 digits before the point, so
    // with sign, point and six decimals it takes 317 characters and fits. Six decimals are kept:
    // 0.5 is stored as "0.500000".
    char text[400];
    snprintf(text, sizeof text, "%f", ZqGR(args, 2));
    ini->WriteString(ZqGS(args, 0), ZqGS(args, 1), text);
}

FILE_ROUTINE(F_IniKeyExists)
{
    if (IniFile* ini = CurrentIni("Trying to read from undefined INI file"))
        SetNumber(result, ini->FindKey(ZqGS(args, 0), ZqGS(args, 1)) != nullptr ? 1 : 0);
}

FILE_ROUTINE(F_IniSectionExists)
{
    if (IniFile* ini = CurrentIni("Trying to read from undefined INI file"))
        SetNumber(result, ini->FindSection(ZqGS(args, 0)) != nullptr ? 1 : 0);
}

FILE_ROUTINE(F_IniKeyDelete)
{
    if (IniFile* ini = CurrentIni("Trying to change undefined INI file"))
        ini->DeleteKey(ZqGS(args, 0), ZqGS(args, 1));
}

FILE_ROUTINE(F_IniSectionDelete)
{
    if (IniFile* ini = CurrentIni("Trying to change undefined INI file"))
        ini->DeleteSection(ZqGS(args, 0));
}

FILE_ROUTINE(F_LoadCsv)
{
    SetNumber(result, -1);
    if (RValue_Kind(&args[0]) != VALUE_STRING) {
        RuntimeError("load_csv - parameter should be a filename");
        return;
    }
    // The -1 stored above stays the answer for an argument of the wrong type; otherwise the
    // loader's return value replaces it.
    SetNumber(result, LoadCsvToGrid(RValue_GetString(&args[0])));
}

FILE_ROUTINE(F_ZipUnzip)
{
    SetNumber(result, 0);
    const char* archive = ZqGS(args, 0);
    std::string path = ExistingPath(archive);
    // An archive found in neither place still gets its save-area path, so Command_Unzip is called
    // and its return value becomes the answer. The output folder is resolved in the save area
    // only.
    if (path.empty())
        path = ResolveSavePath(archive);
    SetNumber(result, Command_Unzip(path.c_str(), ResolveSavePath(ZqGS(args, 1), EntryKind::Folder).c_str()));
}

// Unlike file_find_close and ini_close, this clears both states without checking whether they are
// in use, which the two helpers allow.
void FileSystem_Reset()
{
    FindClose();
    IniClose();
}
