#pragma once
// The fuzz entry over the two JSON readers, shared by the libFuzzer harness and the corpus replay
// test (tests/data/Json_Fuzz_Replay_test.cpp). The first byte's low bit picks the reader: 0 the
// script-value parser (json_parse), 1 json_decode, which wraps and reads the text into ds maps and
// lists. Whatever either reads must write out and read back; anything else must fail cleanly.
// json-c's own writer writes the parsed tree: the reader's order of members and its values must
// hold still when what it read is read again.
#include "core/Json_Tree.h"
#include "data/Function_File_Routines.h"
#include "data/Json_Value.h"
#include "data/Support_Data_Structures.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

// json-c keeps a double's text as it read it, with a dangling exponent mark or sign cut off
// ("04E" is kept as "04"), and its writer writes that text again. The runner reads a number's
// value only, so the tree is written with each double's value instead: "04" would otherwise be
// read back as the integer 4 and written "4", and the text would not hold still.
inline void JsonFuzz_ForgetNumberTexts(json_object* node)
{
    if (json_object_is_type(node, json_type_double)) {
        json_object_set_serializer(node, nullptr, nullptr, nullptr);
    } else if (json_object_is_type(node, json_type_object)) {
        Json_ForEachMember(node, [](const char*, json_object* value) { JsonFuzz_ForgetNumberTexts(value); });
    } else if (json_object_is_type(node, json_type_array)) {
        const size_t n = json_object_array_length(node);
        for (size_t i = 0; i < n; ++i)
            JsonFuzz_ForgetNumberTexts(json_object_array_get_idx(node, i));
    }
}

inline std::string JsonFuzz_TreeText(json_object* tree)
{
    JsonFuzz_ForgetNumberTexts(tree);
    return json_object_to_json_string_ext(tree, JSON_C_TO_STRING_PLAIN);
}

inline void JsonFuzz_Parse(const std::string& text)
{
    JsonTree tree;
    if (!Json_Parse(text.c_str(), &tree))
        return;
    const std::string written = JsonFuzz_TreeText(tree.get());
    JsonTree again;
    if (!Json_Parse(written.c_str(), &again) || JsonFuzz_TreeText(again.get()) != written)
        std::abort();
}

inline void JsonFuzz_Decode(const std::string& text)
{
    RValue args[1];
    RValue_SetUndefined(&args[0]);
    RValue_SetString(&args[0], text.c_str());
    RValue result;
    RValue_SetUndefined(&result);
    F_JsonDecode(result, nullptr, nullptr, 1, args);
    const int32_t map = ZqGI32(&result, 0);
    RValue_Free(&args[0]);
    if (map >= 0) {
        // A value can change its kind once on the way (an "@i64@" text of no digits is an int64
        // of 0, written as 0 and read back as a number); from the first text written on, the
        // text must hold still.
        CDS_Map* decoded = g_DSMaps.Get(map);
        if (decoded == nullptr)
            std::abort();
        std::string written = DsMap_ToJsonString(decoded);
        for (int round = 0; round < 2; ++round) {
            const int32_t again = DsMap_FromJsonText(written.c_str());
            if (again < 0)
                std::abort();
            std::string rewritten = DsMap_ToJsonString(g_DSMaps.Get(again));
            if (round == 1 && rewritten != written)
                std::abort();
            written = std::move(rewritten);
        }
    }
    RValue_Free(&result);
    DS_FreeAll();
}

inline int JsonFuzz_OneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1) != 0)
        JsonFuzz_Decode(text);
    else
        JsonFuzz_Parse(text);
    return 0;
}
