#pragma once
// The extension packages chunk EXTN: packages of files (native libraries or script files), their
// functions and the packages' options.
#include "GameDataWriter.h"
#include "JsonField.h"

#include <memory>
#include <optional>

namespace tools {

struct ExtensionFunctionDef
{
    std::string name;
    int32_t id = 0;      // the function id is 500000 + id
    int32_t kind = 12;   // 12: cdecl
    int32_t returnType = 2; // 1 string, 2 number
    std::string externalName;
    std::vector<int32_t> argumentTypes; // 1 string, 2 number
};

struct ExtensionFileDef
{
    bool present = true; // false: the slot's offset is 0
    std::string fileName;
    std::optional<std::string> finalise;
    std::optional<std::string> initialise;
    int32_t kind = 1;
    std::vector<ExtensionFunctionDef> functions;
};

struct ExtensionOptionDef
{
    std::string name;
    std::string value;
    int32_t type = 2; // 0 boolean, 1 number, 2 string
};

struct ExtensionPackageDef
{
    bool present = true; // false: the slot's offset is 0
    std::optional<std::string> group;
    std::string name;
    std::optional<std::string> third;
    // The compiler's layout: the file list inside the package record (its count, then the file
    // offsets) and no options. Otherwise the record holds the offsets of a file list and an
    // option list.
    bool inlineFiles = true;
    std::vector<ExtensionFileDef> files;
    std::vector<ExtensionOptionDef> options; // only with inlineFiles false
};

class ExtensionsChunk : public ChunkWriter
{
public:
    explicit ExtensionsChunk(std::vector<ExtensionPackageDef> packages) : m_packages(std::move(packages)) {}
    std::string Tag() const override { return "EXTN"; }
    void Write(GameDataWriter& out) const override;

private:
    std::vector<ExtensionPackageDef> m_packages;
};

// JSON "extensions": an array of packages or null, each {group, name, third, layout, files,
// options}, layout "inline" (the default: no options) or "lists";
// a file {file_name, init, final, kind, functions} or null; a function {name, id, kind,
// return_type, external_name, arguments: [types]}; an option {name, value, type}.
std::unique_ptr<ChunkWriter> ReadExtensionsChunk(const JsonField& value);

} // namespace tools
