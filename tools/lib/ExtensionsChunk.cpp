/*
 * Turns extension packages from JSON into definition structs, and those structs into binary
 * records. The reading half checks layout names and number ranges and keeps null slots, because a
 * package's or file's position in its array is its index. The writing half ties records together
 * with labels: OffsetOf writes a reference to a label and Define marks where it lies, so each
 * offset table can stand before the records it points to.
 */
#include "ExtensionsChunk.h"

#include <climits>

namespace tools {

namespace {

// Hands the writer a pointer to the text, or null when there is none, so an absent text stays
// distinct from a present but empty one.
void OptionalTextRef(GameDataWriter& out, const std::optional<std::string>& text)
{
    out.TextRefOrNone(text ? &*text : nullptr);
}

} // namespace

// Writes depth first: a package record, then its files, each file's functions right after that
// file, and last the package's options.
void ExtensionsChunk::Write(GameDataWriter& out) const
{
    // Every label starts with this and goes on with the path of indexes, which keeps labels
    // unique: function 2 of file 0 in package 1 is "extn.1.file.0.fn.2".
    const std::string e = "extn.";
    // The count includes absent packages. With the second of three absent, the table reads 3,
    // offset, 0, offset, and the third keeps index 2.
    out.U32(static_cast<uint32_t>(m_packages.size()));
    for (size_t p = 0; p < m_packages.size(); ++p) {
        if (m_packages[p].present)
            out.OffsetOf(e + std::to_string(p));
        else
            out.U32(0);
    }
    for (size_t p = 0; p < m_packages.size(); ++p) {
        const ExtensionPackageDef& package = m_packages[p];
        if (!package.present)
            continue;
        const std::string at = e + std::to_string(p);
        // An inline record has no place for an option list, so the options would vanish from the
        // file without a word.
        if (package.inlineFiles && !package.options.empty())
            throw ToolError("extension package " + package.name + ": options need the \"lists\" layout");
        out.Define(at);
        OptionalTextRef(out, package.group);
        out.TextRef(package.name);
        OptionalTextRef(out, package.third);
        // In the "lists" layout the record ends with two offsets and the file list begins right
        // behind them. Inline, the file count itself follows the three texts, and neither label is
        // used.
        if (!package.inlineFiles) {
            out.OffsetOf(at + ".files");
            out.OffsetOf(at + ".options");
            out.Define(at + ".files");
        }
        // From here on both layouts share the code, since a file list has the same form in either
        // place.
        out.U32(static_cast<uint32_t>(package.files.size()));
        for (size_t f = 0; f < package.files.size(); ++f) {
            if (package.files[f].present)
                out.OffsetOf(at + ".file." + std::to_string(f));
            else
                out.U32(0);
        }
        for (size_t f = 0; f < package.files.size(); ++f) {
            const ExtensionFileDef& file = package.files[f];
            if (!file.present)
                continue;
            const std::string fileAt = at + ".file." + std::to_string(f);
            out.Define(fileAt);
            out.TextRef(file.fileName);
            // The finalise text goes before the initialise text. Both are optional texts, so
            // exchanging these lines would raise no error and only swap their roles in the file.
            OptionalTextRef(out, file.finalise);
            OptionalTextRef(out, file.initialise);
            out.I32(file.kind);
            out.U32(static_cast<uint32_t>(file.functions.size()));
            // Unlike packages and files, functions have no absent slots, so each one gets an
            // offset.
            for (size_t n = 0; n < file.functions.size(); ++n)
                out.OffsetOf(fileAt + ".fn." + std::to_string(n));
            for (size_t n = 0; n < file.functions.size(); ++n) {
                const ExtensionFunctionDef& function = file.functions[n];
                out.Define(fileAt + ".fn." + std::to_string(n));
                out.TextRef(function.name);
                out.I32(function.id);
                out.I32(function.kind);
                out.I32(function.returnType);
                out.TextRef(function.externalName);
                // The argument types stand inside the function record, after their count: types
                // {1, 2, 2} are written as 3, 1, 2, 2.
                out.U32(static_cast<uint32_t>(function.argumentTypes.size()));
                for (int32_t type : function.argumentTypes)
                    out.I32(type);
            }
        }
        // An inline package ends with its files; nothing referred to an option list, so none is
        // defined.
        if (package.inlineFiles)
            continue;
        out.Define(at + ".options");
        out.U32(static_cast<uint32_t>(package.options.size()));
        for (size_t o = 0; o < package.options.size(); ++o)
            out.OffsetOf(at + ".option." + std::to_string(o));
        for (size_t o = 0; o < package.options.size(); ++o) {
            const ExtensionOptionDef& option = package.options[o];
            out.Define(at + ".option." + std::to_string(o));
            out.TextRef(option.name);
            out.TextRef(option.value);
            out.I32(option.type);
        }
    }
}

namespace {

std::optional<std::string> OptionalText(const JsonField& value)
{
    // JSON null gives no text at all, while "" gives a present, empty one.
    if (value.IsNull() || json_object_is_type(value.Raw(), json_type_null))
        return std::nullopt;
    return value.String();
}

int32_t Int32(const JsonField& value)
{
    // The limits are those of the target type, so a value inside them passes the cast unchanged.
    return static_cast<int32_t>(value.Int(INT32_MIN, INT32_MAX));
}

ExtensionFunctionDef ReadFunction(const JsonField& item)
{
    // A key that is left out keeps the struct's default, for example kind 12 and return type 2.
    ExtensionFunctionDef function;
    for (const auto& [key, v] : item.Members({"name", "id", "kind", "return_type", "external_name", "arguments"})) {
        if (key == "name")
            function.name = v.String();
        else if (key == "id")
            function.id = Int32(v);
        else if (key == "kind")
            function.kind = Int32(v);
        else if (key == "return_type")
            function.returnType = Int32(v);
        else if (key == "external_name")
            function.externalName = v.String();
        else
            for (const JsonField& type : v.Array())
                function.argumentTypes.push_back(Int32(type));
    }
    // Done after the loop because it needs the final name, whatever order the keys came in. An
    // external name given as "" is replaced too.
    if (function.externalName.empty())
        function.externalName = function.name;
    return function;
}

ExtensionFileDef ReadFile(const JsonField& item)
{
    ExtensionFileDef file;
    // The absent file is still returned and appended by the caller, so the files after it keep
    // their indexes.
    if (item.IsNull()) {
        file.present = false;
        return file;
    }
    for (const auto& [key, v] : item.Members({"file_name", "init", "final", "kind", "functions"})) {
        if (key == "file_name")
            file.fileName = v.String();
        else if (key == "init")
            file.initialise = OptionalText(v);
        else if (key == "final")
            file.finalise = OptionalText(v);
        else if (key == "kind")
            file.kind = Int32(v);
        else
            for (const JsonField& function : v.Array())
                file.functions.push_back(ReadFunction(function));
    }
    return file;
}

ExtensionOptionDef ReadOption(const JsonField& item)
{
    ExtensionOptionDef option;
    for (const auto& [key, v] : item.Members({"name", "value", "type"})) {
        if (key == "name")
            option.name = v.String();
        else if (key == "value")
            option.value = v.String();
        else
            option.type = Int32(v);
    }
    return option;
}

} // namespace

std::unique_ptr<ChunkWriter> ReadExtensionsChunk(const JsonField& value)
{
    std::vector<ExtensionPackageDef> packages;
    for (const JsonField& item : value.Array()) {
        ExtensionPackageDef package;
        // A null package takes a slot of its own, for which Write puts a 0 in the offset table.
        if (item.IsNull()) {
            package.present = false;
            packages.push_back(package);
            continue;
        }
        for (const auto& [key, v] : item.Members({"group", "name", "third", "layout", "files", "options"})) {
            if (key == "group")
                package.group = OptionalText(v);
            else if (key == "layout") {
                const std::string layout = v.String();
                // Without this test any misspelt layout would count as "lists", since the next
                // line only compares with "inline".
                if (layout != "inline" && layout != "lists")
                    v.Fail("expected \"inline\" or \"lists\"");
                package.inlineFiles = layout == "inline";
            }
            else if (key == "name")
                package.name = v.String();
            else if (key == "third")
                package.third = OptionalText(v);
            else if (key == "files")
                for (const JsonField& file : v.Array())
                    package.files.push_back(ReadFile(file));
            else
                for (const JsonField& option : v.Array())
                    package.options.push_back(ReadOption(option));
        }
        packages.push_back(std::move(package));
    }
    return std::make_unique<ExtensionsChunk>(std::move(packages));
}

} // namespace tools
