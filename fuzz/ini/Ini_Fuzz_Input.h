#pragma once
// The INI reader's fuzz entry, shared by the libFuzzer harness and the corpus replay test: any
// bytes are parsed, looked up, changed, written as text and parsed again.
#include "core/Memory_Manager.h"
#include "data/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

inline int IniFuzz_OneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<IniFile> ini(IniFile::FromText(reinterpret_cast<const char*>(data), size));
    size_t keys = 0;
    for (IniSection* section = ini->Sections(); section != nullptr; section = section->pNext)
        for (IniKey* key = section->pKeys; key != nullptr; key = key->pNext) {
            // Every key of a section that answers its name is found again (a later section of
            // the same name hides an earlier one; names with a zero byte cannot be asked for).
            bool askable = section->name.find('\0') == std::string::npos && key->name.find('\0') == std::string::npos &&
                           ini->FindSection(section->name.c_str()) == section;
            if (askable && ini->FindKey(section->name.c_str(), key->name.c_str()) == nullptr)
                __builtin_trap();
            ++keys;
        }
    if (ini->Sections() != nullptr) {
        // A value made of the input's own bytes, so that the writer's quoting meets them too.
        std::string value(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
        ini->WriteString(ini->Sections()->name.c_str(), "fuzz", value.c_str());
        ini->DeleteKey(ini->Sections()->name.c_str(), "fuzz");
    }
    char* text = ini->Serialise();
    std::unique_ptr<IniFile> again(IniFile::FromText(text, __builtin_strlen(text)));
    MM_FREE(text);
    // What was written reads back with at least the sections that held keys.
    if (keys > 0 && again->Sections() == nullptr)
        __builtin_trap();
    return 0;
}
