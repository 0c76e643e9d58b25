// Built-in family: files, INI files, HTTP, JSON, CSV and zip. The order fixes the ids.
#include "data/Function_File.h"
#include "vm/Function_Table.h"

#include "data/File_Tables.h"
#include "data/Function_File_Routines.h"

namespace {

// Declares the names and argument counts of the family's built-ins and ties them to the routines
// that carry them out. One table holds the names with their counts, a second pairs names with
// functions, and a third set may be supplied at run time by the HTTP client. The initialiser first
// clears the state the routines share, then registers all of this in one call. Moving, inserting
// or removing a line in this first table shifts the ids of the entries after it, so its order must
// be kept even where another grouping would read better.
constexpr BuiltinSpec kFileBuiltins[] = {
    {"file_bin_open", 2}, {"file_bin_rewrite", 1}, {"file_bin_close", 1}, {"file_bin_position", 1},
    {"file_bin_size", 1}, {"file_bin_seek", 2}, {"file_bin_read_byte", 1}, {"file_bin_write_byte", 2},
    {"file_text_open_from_string", 1}, {"file_text_open_read", 1}, {"file_text_open_write", 1},
    {"file_text_open_append", 1}, {"file_text_close", 1}, {"file_text_read_string", 1},
    {"file_text_read_real", 1}, {"file_text_readln", 1}, {"file_text_eof", 1}, {"file_text_eoln", 1},
    {"file_text_write_string", 2}, {"file_text_write_real", 2}, {"file_text_writeln", 1}, {"file_exists", 1},
    {"file_delete", 1}, {"file_rename", 2}, {"file_copy", 2}, {"directory_exists", 1},
    {"directory_create", 1}, {"directory_destroy", 1}, {"file_find_first", 2}, {"file_find_next", 0},
    {"file_find_close", 0}, {"file_attributes", 2}, {"filename_name", 1}, {"filename_path", 1},
    {"filename_dir", 1}, {"filename_drive", 1}, {"filename_ext", 1}, {"filename_change_ext", 2},
    {"parameter_count", 0}, {"parameter_string", 1}, {"environment_get_variable", 1},
    {"ini_open_from_string", 1}, {"ini_open", 1}, {"ini_close", 0}, {"ini_read_string", 3},
    {"ini_read_real", 3}, {"ini_write_string", 3}, {"ini_write_real", 3}, {"ini_key_exists", 2},
    {"ini_section_exists", 1}, {"ini_key_delete", 2}, {"ini_section_delete", 1}, {"http_post_string", 2},
    {"http_get", 1}, {"http_get_file", 2}, {"http_request", 4}, {"http_get_request_crossorigin", 0},
    {"http_set_request_crossorigin", 1}, {"json_encode", 1}, {"json_decode", 1}, {"json_stringify", 1},
    {"json_parse", 1}, {"zip_unzip", 2}, {"load_csv", 1},
};

// The entries here do not line up with the table above: the JSON names come first here and near
// the end there. The name is therefore what joins a routine to its built-in, and it must be
// spelled the same in both tables. The six http_ names are absent on purpose, as their routines
// come through g_pFileHttpRoutines.
constexpr BuiltinRoutine kFileRoutines[] = {
    {"json_encode", F_JsonEncode}, {"json_decode", F_JsonDecode}, {"json_stringify", F_JsonStringify},
    {"json_parse", F_JsonParse}, {"file_bin_open", F_FileBinOpen}, {"file_bin_rewrite", F_FileBinRewrite}, {"file_bin_close", F_FileBinClose}, {"file_bin_position", F_FileBinPosition}, {"file_bin_size", F_FileBinSize}, {"file_bin_seek", F_FileBinSeek}, {"file_bin_read_byte", F_FileBinReadByte}, {"file_bin_write_byte", F_FileBinWriteByte}, {"file_text_open_from_string", F_FileTextOpenFromString}, {"file_text_open_read", F_FileTextOpenRead}, {"file_text_open_write", F_FileTextOpenWrite}, {"file_text_open_append", F_FileTextOpenAppend}, {"file_text_close", F_FileTextClose}, {"file_text_read_string", F_FileTextReadString}, {"file_text_read_real", F_FileTextReadReal}, {"file_text_readln", F_FileTextReadln}, {"file_text_eof", F_FileTextEof}, {"file_text_eoln", F_FileTextEoln}, {"file_text_write_string", F_FileTextWriteString}, {"file_text_write_real", F_FileTextWriteReal}, {"file_text_writeln", F_FileTextWriteln}, {"file_exists", F_FileExists}, {"file_delete", F_FileDelete}, {"file_rename", F_FileRename}, {"file_copy", F_FileCopy}, {"directory_exists", F_DirectoryExists}, {"directory_create", F_DirectoryCreate}, {"directory_destroy", F_DirectoryDestroy}, {"file_find_first", F_FileFindFirst}, {"file_find_next", F_FileFindNext}, {"file_find_close", F_FileFindClose}, {"file_attributes", F_FileAttributes}, {"filename_name", F_FilenameName}, {"filename_path", F_FilenamePath}, {"filename_dir", F_FilenameDir}, {"filename_drive", F_FilenameDrive}, {"filename_ext", F_FilenameExt}, {"filename_change_ext", F_FilenameChangeExt}, {"parameter_count", F_ParameterCount}, {"parameter_string", F_ParameterString}, {"environment_get_variable", F_EnvironmentGetVariable}, {"ini_open_from_string", F_IniOpenFromString}, {"ini_open", F_IniOpen}, {"ini_close", F_IniClose}, {"ini_read_string", F_IniReadString}, {"ini_read_real", F_IniReadReal}, {"ini_write_string", F_IniWriteString}, {"ini_write_real", F_IniWriteReal}, {"ini_key_exists", F_IniKeyExists}, {"ini_section_exists", F_IniSectionExists}, {"ini_key_delete", F_IniKeyDelete}, {"ini_section_delete", F_IniSectionDelete}, {"zip_unzip", F_ZipUnzip}, {"load_csv", F_LoadCsv},
};

} // namespace

// The null is a constant initialiser, set before any dynamic initialisation runs, so a start-up
// assignment from another source file is not overwritten by it.
BuiltinRoutines (*g_pFileHttpRoutines)() = nullptr;

void Function_File_Init()
{
    // Both resets come before registration, so the built-ins start with empty handle tables, no
    // running file search and no current INI file. FileTables_Reset only blanks its slots, so
    // files still open must have gone through FileText_CloseAll beforehand.
    FileTables_Reset();
    FileSystem_Reset();
    // The hook is read once, here, so it has to be filled before this call to have an effect. When
    // it is null, an empty set is passed and the http_ names still get their ids.
    FUNCTION_ADD_TABLE(kFileBuiltins, kFileRoutines, g_pFileHttpRoutines ? g_pFileHttpRoutines() : BuiltinRoutines{});
}
