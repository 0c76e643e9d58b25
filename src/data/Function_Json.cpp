// The JSON built-ins: ds maps to and from JSON text, and script values to and from JSON text.
#include "data/Function_File_Routines.h"

#include "data/Json_Value.h"
#include "data/Support_Data_Structures.h"
#include "vm/Builtin_Args.h"
#include "vm/RuntimeError.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace {

void SetText(RValue& result, const std::string& text)
{
    RValue_Free(&result);
    RValue_SetString(&result, text.c_str());
}

// Releases what result held before the number overwrites it, so a caller can set a default first
// and replace it later, as F_JsonDecode does.
void SetNumber(RValue& result, double d)
{
    RValue_Free(&result);
    RValue_SetReal(&result, d);
}

std::string WrapAsString(const std::string& text)
{
    return "{ \"default\" : \"" + text + "\" }";
}

} // namespace

FILE_ROUTINE(F_JsonEncode)
{
    RValue_Free(&result);
    RValue_SetString(&result, nullptr); // a string without text when no map is named
    // Held from the lookup to the finished text, so the map stays put while it is read.
    // DsMap_ToJson enters the same lock again on this thread.
    DsMutexScope lock;
    CDS_Map* map = g_DSMaps.Get(ZqGI32(args, 0));
    if (map == nullptr)
        return;
    SetText(result, DsMap_ToJsonString(map));
}

FILE_ROUTINE(F_JsonDecode)
{
    // This -1 remains the answer on each path that makes no map.
    SetNumber(result, -1);
    std::string text;
    if (RValue_Kind(&args[0]) == VALUE_STRING) {
        const char* s = RValue_GetString(&args[0]);
        if (s == nullptr)
            return;
        text = s;
    } else {
        // The largest double needs 313 characters with "%.2f" and the wrapper adds 18, so 400
        // bytes hold any number. 3 becomes { "default" : "3.00" }.
        char number[400];
        snprintf(number, sizeof number, "{ \"default\" : \"%.2f\" }", ZqGR(args, 0));
        text = number;
    }
    // A UTF-8 byte order mark is not white space, so left in place it would hide the opening
    // bracket from the test below.
    if (text.size() > 2 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
        static_cast<unsigned char>(text[2]) == 0xBF)
        text.erase(0, 3);

    // Finds the outermost characters that are not blank, only to choose a form; the text itself is
    // not trimmed. An empty or blank text gives '\0' for both and is wrapped as a string.
    size_t first = 0, last = text.size();
    while (first < text.size() && isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    char open = first < last ? text[first] : '\0', close = first < last ? text[last - 1] : '\0';
    std::string parsed;
    if (open == '{' && close == '}')
        parsed = text;
    else if (open == '[' && close == ']')
        parsed = "{ \"default\" : " + text + " }";
    else
        parsed = WrapAsString(text);

    int32_t map = DsMap_FromJsonText(parsed.c_str());
    // Text in braces that does not parse gets a second chance as a plain string: {abc} is tried as
    // { "default" : "{abc}" }.
    if (map < 0)
        map = DsMap_FromJsonText(WrapAsString(parsed).c_str());
    if (map >= 0)
        SetNumber(result, map);
}

FILE_ROUTINE(F_JsonStringify)
{
    if (argc < 1) {
        RuntimeError("json_stringify expects a parameter");
        return;
    }
    std::string text;
    Json_WriteValue(&args[0], text);
    SetText(result, text);
}

FILE_ROUTINE(F_JsonParse)
{
    if (argc < 1 || RValue_Kind(&args[0]) != VALUE_STRING) {
        RuntimeError("json_parse : expects a string argument");
        return;
    }
    const char* text = RValue_GetString(&args[0]);
    if (text == nullptr)
        return;
    JsonTree tree;
    // A parse that succeeds without a node, json-c's form of a bare null, also ends in the error.
    if (!Json_Parse(text, &tree) || tree == nullptr) {
        RuntimeError("JSON parse error");
        return;
    }
    Json_ToValue(tree.get(), &result);
}
