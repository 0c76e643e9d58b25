#pragma once
// Built-in family: files, INI files, HTTP, JSON, CSV and zip. The order fixes the ids.

void Function_File_Init();
