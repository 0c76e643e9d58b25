#pragma once
// Path splitting behind filename_path, filename_name, filename_ext and filename_drive, and the
// old-style "#" line breaks of message texts. Both '\' and '/' separate folders. Every text
// returned is new (MM_FREE) and never null.
#include <cstdint>

// The part before the last separator, with the separator when keepSeparator is set; empty
// when there is none.
char* Filename_Path(const char* path, bool keepSeparator);
// The part after the last separator, or the whole path.
char* Filename_Name(const char* path);
// From the last '.' of the whole path to its end; empty when there is no dot.
char* Filename_Ext(const char* path);
// A leading drive such as "C:"; empty when there is none.
char* Filename_Drive(const char* path);

// Old games: "#" becomes a line feed and "\#" a literal "#", in place. Version-2 games keep
// the text. Returns the number of code points of the result.
int32_t ConvertOldNewlines(char* text);
