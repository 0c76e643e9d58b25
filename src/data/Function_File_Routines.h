#pragma once
// The routines of the file family's built-ins (files, INI, JSON, CSV, zip), registered in one table
// by the family's registration.
#include "vm/Code_Function.h"
#include "vm/Function_Table.h"

#define FILE_ROUTINE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

FILE_ROUTINE(F_JsonEncode);
FILE_ROUTINE(F_JsonDecode);
FILE_ROUTINE(F_JsonStringify);
FILE_ROUTINE(F_JsonParse);
FILE_ROUTINE(F_FileBinOpen);
FILE_ROUTINE(F_FileBinRewrite);
FILE_ROUTINE(F_FileBinClose);
FILE_ROUTINE(F_FileBinPosition);
FILE_ROUTINE(F_FileBinSize);
FILE_ROUTINE(F_FileBinSeek);
FILE_ROUTINE(F_FileBinReadByte);
FILE_ROUTINE(F_FileBinWriteByte);
FILE_ROUTINE(F_FileTextOpenFromString);
FILE_ROUTINE(F_FileTextOpenRead);
FILE_ROUTINE(F_FileTextOpenWrite);
FILE_ROUTINE(F_FileTextOpenAppend);
FILE_ROUTINE(F_FileTextClose);
FILE_ROUTINE(F_FileTextReadString);
FILE_ROUTINE(F_FileTextReadReal);
FILE_ROUTINE(F_FileTextReadln);
FILE_ROUTINE(F_FileTextEof);
FILE_ROUTINE(F_FileTextEoln);
FILE_ROUTINE(F_FileTextWriteString);
FILE_ROUTINE(F_FileTextWriteReal);
FILE_ROUTINE(F_FileTextWriteln);
FILE_ROUTINE(F_FileExists);
FILE_ROUTINE(F_FileDelete);
FILE_ROUTINE(F_FileRename);
FILE_ROUTINE(F_FileCopy);
FILE_ROUTINE(F_DirectoryExists);
FILE_ROUTINE(F_DirectoryCreate);
FILE_ROUTINE(F_DirectoryDestroy);
FILE_ROUTINE(F_FileFindFirst);
FILE_ROUTINE(F_FileFindNext);
FILE_ROUTINE(F_FileFindClose);
FILE_ROUTINE(F_FileAttributes);
FILE_ROUTINE(F_FilenameName);
FILE_ROUTINE(F_FilenamePath);
FILE_ROUTINE(F_FilenameDir);
FILE_ROUTINE(F_FilenameDrive);
FILE_ROUTINE(F_FilenameExt);
FILE_ROUTINE(F_FilenameChangeExt);
FILE_ROUTINE(F_ParameterCount);
FILE_ROUTINE(F_ParameterString);
FILE_ROUTINE(F_EnvironmentGetVariable);
FILE_ROUTINE(F_IniOpenFromString);
FILE_ROUTINE(F_IniOpen);
FILE_ROUTINE(F_IniClose);
FILE_ROUTINE(F_IniReadString);
FILE_ROUTINE(F_IniReadReal);
FILE_ROUTINE(F_IniWriteString);
FILE_ROUTINE(F_IniWriteReal);
FILE_ROUTINE(F_IniKeyExists);
FILE_ROUTINE(F_IniSectionExists);
FILE_ROUTINE(F_IniKeyDelete);
FILE_ROUTINE(F_IniSectionDelete);
FILE_ROUTINE(F_ZipUnzip);
FILE_ROUTINE(F_LoadCsv);

// Empties the find state and closes the current INI file (at every start).
void FileSystem_Reset();

// The HTTP built-ins hand their requests to the HTTP client, which lives above this folder; it
// fills this table.
// The HTTP built-ins of the file family are built with networking, which fills this when it is
// linked in; until then their names are registered without routines.
extern BuiltinRoutines (*g_pFileHttpRoutines)();
