#pragma once
// Sections of keys read from an INI text, looked up and changed in memory and written back whole.
// "options.ini" and the ini built-ins use it. Lookups are case-sensitive; lists grow at their
// heads, so with duplicates the later section or key answers, and a written file has its
// sections and keys in reverse order of reading.
//
// Values are written in double quotes; a value holding a double quote (and no single quote) in
// single quotes. A value that holds both quote kinds, a carriage return or a line feed, or that
// begins with a backtick, is written in backticks with backslash escapes (\n, \r, \\ and \`), so
// that no value can make keys or sections of its own. The reader takes an unquoted value that
// begins with a backtick in that form; every other text reads as it always did.
#include <cstddef>
#include <string>

struct IniKey
{
    IniKey* pNext = nullptr;
    std::string name;
    std::string value;
};

struct IniSection
{
    IniSection* pNext = nullptr;
    IniKey* pKeys = nullptr;
    std::string name;
};

class IniFile
{
public:
    // Loads the file (from the save area when it is there, else from the game's folder); a
    // missing file gives an empty object that writes the file on its first flush.
    explicit IniFile(const char* fileName);
    // Parses a copy of the text; the object has no file and never writes one.
    static IniFile* FromText(const char* text, size_t length);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    IniSection* FindSection(const char* name) const;
    IniKey* FindKey(const char* section, const char* key) const;
    // False when section or key is null. The section "SYSTEM_COMMAND" is a command channel:
    // key "INI_FILE_FLUSH" with value "NOW" writes the file at once; nothing is stored there.
    bool WriteString(const char* section, const char* key, const char* value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* name);
    // Builds the whole text and, when changed and backed by a file, writes it into the save
    // area. Returns the text (MM_FREE). pWritten, when given, tells whether a needed write
    // failed (false) or succeeded or was not needed (true).
    char* Serialise(bool* pWritten = nullptr);

    const char* FileName() const { return m_hasFileName ? m_fileName.c_str() : nullptr; }
    bool IsDirty() const { return m_dirty; }
    IniSection* Sections() const { return m_pSections; }

private:
    IniFile() = default;
    void Parse(const char* text, size_t length);
    IniSection* AddSection(const char* name);

    std::string m_fileName;
    bool m_hasFileName = false;
    IniSection* m_pSections = nullptr;
    bool m_dirty = false;
};

// How IniFile writes one value, quotes included.
std::string IniFile_QuoteValue(const std::string& value);
