// Built-in family: files, INI files, HTTP, JSON, CSV and zip. The order fixes the ids.
#include "vm/Function_Families.h"
#include "vm/Function_Table.h"

#include "data/Function_File_Routines.h"

namespace {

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

constexpr BuiltinRoutine kFileRoutines[] = {
    {"json_encode", F_JsonEncode}, {"json_decode", F_JsonDecode}, {"json_stringify", F_JsonStringify},
    {"json_parse", F_JsonParse},
};

} // namespace

void Function_File_Init()
{
    FUNCTION_ADD_TABLE(kFileBuiltins, kFileRoutines);
}
