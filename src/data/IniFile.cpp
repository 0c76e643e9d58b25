/*
 * Turns INI text into linked lists of sections and keys, answers lookups from them and builds the
 * text again. Parse walks the text once with a Cursor and copies what it keeps, so the source
 * buffer can be released afterwards. Edits change only the lists and set m_dirty; Serialise writes
 * the file when that flag is set and a file name is known. IniFile_QuoteValue and the value
 * reading in Parse are two halves of one format and have to change together.
 */
#include "data/IniFile.h"

#include "core/Memory_Manager.h"
#include "data/Save_Area.h"

#include <cstring>

namespace {

// Line ends count as blanks, so Cursor::Skip runs on across lines; Parse has to notice when that
// happens after '='.
bool IsSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool IsComment(char c)
{
    return c == '#' || c == ';';
}

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// The parse state: the text, the position and the lines passed.
struct Cursor
{
    // Borrowed from the caller and not necessarily terminated: reads are bounded by length.
    const char* text;
    size_t length;
    size_t pos = 0;
    int lines = 0;

    bool AtEnd() const { return pos >= length; }
    char Here() const { return text[pos]; }

    // Passes blanks and whole comments. A comment raises lines even when the text ends without a
    // line feed, and its line feed raises it again, so callers may compare lines for a change but
    // not use it as a line number.
    void Skip()
    {
        while (!AtEnd() && (IsSpace(Here()) || IsComment(Here()))) {
            if (IsComment(Here())) {
                while (!AtEnd() && !IsLineEnd(Here()))
                    ++pos;
                ++lines;
                continue;
            }
            if (Here() == '\n')
                ++lines;
            ++pos;
        }
    }

    // Gives length, not a special value, when c is not found, so callers test the result against
    // length.
    size_t Find(char c, size_t from) const
    {
        const void* at = from < length ? memchr(text + from, c, length - from) : nullptr;
        return at != nullptr ? static_cast<size_t>(static_cast<const char*>(at) - text) : length;
    }

    void SkipLine()
    {
        while (!AtEnd() && !IsLineEnd(Here()))
            ++pos;
    }
};

// A value in backticks: escapes undone, up to the closing backtick or the line end.
std::string ReadEscapedValue(Cursor& c, bool* closed)
{
    std::string value;
    *closed = false;
    while (!c.AtEnd() && !IsLineEnd(c.Here())) {
        char ch = c.Here();
        ++c.pos;
        if (ch == '`') {
            *closed = true;
            break;
        }
        // A backslash right before the line end is kept as an ordinary character. An unknown
        // escape keeps both of its characters, so \t stays a backslash and a t.
        if (ch == '\\' && !c.AtEnd() && !IsLineEnd(c.Here())) {
            char next = c.Here();
            ++c.pos;
            switch (next) {
            case 'n': value += '\n'; break;
            case 'r': value += '\r'; break;
            case '\\': value += '\\'; break;
            case '`': value += '`'; break;
            default: value += '\\'; value += next; break;
            }
            continue;
        }
        value += ch;
    }
    return value;
}

} // namespace

// Parsing leaves m_dirty false, so a file that is only read is not written back.
IniFile::IniFile(const char* fileName)
{
    if (fileName != nullptr) {
        m_fileName = fileName;
        m_hasFileName = true;
    }
    size_t size = 0;
    uint8_t* data = nullptr;
    if (fileName != nullptr)
        data = SaveFileExists(fileName) ? LoadFileFromSavePath(fileName, &size) : LoadFileFromReadPath(fileName, &size);
    if (data != nullptr)
        Parse(reinterpret_cast<const char*>(data), size);
    MM_FREE(data);
}

// The caller owns the object. Without a file name, Serialise returns text and skips the write.
IniFile* IniFile::FromText(const char* text, size_t length)
{
    auto* ini = new IniFile();
    if (text != nullptr)
        ini->Parse(text, length);
    return ini;
}

IniFile::~IniFile()
{
    while (m_pSections != nullptr) {
        IniSection* section = m_pSections;
        m_pSections = section->pNext;
        while (section->pKeys != nullptr) {
            IniKey* key = section->pKeys;
            section->pKeys = key->pNext;
            delete key;
        }
        delete section;
    }
}

// Adds a section without looking for one of the same name. Keys of an earlier duplicate are not
// merged: they stay hidden from FindKey until the newer section is deleted. The name must not be
// null.
IniSection* IniFile::AddSection(const char* name)
{
    auto* section = new IniSection();
    section->name = name;
    section->pNext = m_pSections;
    m_pSections = section;
    return section;
}

// Stops quietly at the first thing it cannot read, such as a header without ']', and keeps the
// sections and keys gathered so far.
void IniFile::Parse(const char* text, size_t length)
{
    Cursor c{text, length};
    if (length > 2 && memcmp(text, "\xEF\xBB\xBF", 3) == 0)
        c.pos = 3;

    // Set by the first header before the loop starts, so a key has a section to go into.
    IniSection* current = nullptr;
    // A section header: the bytes between '[' and the next ']', kept as they are.
    auto readSection = [&](size_t open) {
        size_t close = c.Find(']', open + 1);
        if (close >= length)
            return false;
        current = AddSection(std::string(text + open + 1, close - open - 1).c_str());
        c.pos = close + 1;
        return true;
    };

    // Text before the first '[' is passed over, keys included; without a header the object stays
    // empty.
    c.Skip();
    if (!readSection(c.Find('[', c.pos)))
        return;

    while (!c.AtEnd()) {
        c.Skip();
        if (c.AtEnd())
            break;
        if (c.Here() == '[') {
            if (!readSection(c.pos))
                break;
            continue;
        }
        size_t equals = c.Find('=', c.pos);
        if (equals >= length)
            break;
        // Trims blanks and comment signs from the end of the name: "size # =4" gives the key
        // "size".
        size_t nameEnd = equals;
        while (nameEnd > c.pos && (IsSpace(text[nameEnd - 1]) || IsComment(text[nameEnd - 1])))
            --nameEnd;
        std::string name(text + c.pos, nameEnd - c.pos);
        c.pos = equals + 1;
        // Skip may run into the next line. In "a=\nb=2" it stops at b with lines raised, so a is
        // dropped and the next round reads b from there.
        int linesBefore = c.lines;
        c.Skip();
        if (c.lines != linesBefore)
            continue; // nothing but blanks or a comment after '=': not a key

        std::string value;
        // At the end of the text '\0' selects the unquoted branch, which gives an empty value: a
        // final "a=" makes a key.
        char first = c.AtEnd() ? '\0' : c.Here();
        if (first == '"' || first == '\'') {
            // Quoted text is taken as it stands, comment signs and backslashes included, up to the
            // same quote or the line end. What follows the closing quote on that line is dropped.
            size_t start = ++c.pos;
            while (!c.AtEnd() && c.Here() != first && !IsLineEnd(c.Here()))
                ++c.pos;
            value.assign(text + start, c.pos - start);
            if (!c.AtEnd() && c.Here() == first)
                c.SkipLine();
        } else if (first == '`') {
            ++c.pos;
            bool closed;
            value = ReadEscapedValue(c, &closed);
            if (closed)
                c.SkipLine();
        } else {
            // A comment sign ends an unquoted value, and blanks before it are trimmed: "a = 5 #
            // five" gives "5".
            size_t start = c.pos;
            while (!c.AtEnd() && !IsLineEnd(c.Here()) && !IsComment(c.Here()))
                ++c.pos;
            size_t end = c.pos;
            while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t'))
                --end;
            value.assign(text + start, end - start);
        }
        auto* key = new IniKey();
        key->name = std::move(name);
        key->value = std::move(value);
        key->pNext = current->pKeys;
        current->pKeys = key;
    }
}

IniSection* IniFile::FindSection(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (IniSection* section = m_pSections; section != nullptr; section = section->pNext)
        if (section->name == name)
            return section;
    return nullptr;
}

// Searches only the section that FindSection returns. The key still belongs to this object, so the
// pointer is good until the key or its section is deleted.
IniKey* IniFile::FindKey(const char* sectionName, const char* keyName) const
{
    IniSection* section = FindSection(sectionName);
    if (section == nullptr || keyName == nullptr)
        return nullptr;
    for (IniKey* key = section->pKeys; key != nullptr; key = key->pNext)
        if (key->name == keyName)
            return key;
    return nullptr;
}

bool IniFile::WriteString(const char* sectionName, const char* keyName, const char* value)
{
    if (sectionName == nullptr || keyName == nullptr)
        return false;
    // Set before the command test on purpose of effect: a flush command finds the flag set and
    // writes the file even when nothing else has changed.
    m_dirty = true;
    if (strcmp(sectionName, "SYSTEM_COMMAND") == 0) {
        // Only the write is wanted here, so the returned text is released at once.
        if (strcmp(keyName, "INI_FILE_FLUSH") == 0 && value != nullptr && strcmp(value, "NOW") == 0)
            MM_FREE(Serialise());
        return true;
    }
    IniKey* key = FindKey(sectionName, keyName);
    if (key == nullptr) {
        // A null key can mean a missing section or just a missing key, so the section is looked up
        // again before one is added.
        IniSection* section = FindSection(sectionName);
        if (section == nullptr)
            section = AddSection(sectionName);
        key = new IniKey();
        key->name = keyName;
        key->pNext = section->pKeys;
        section->pKeys = key;
    }
    key->value = value != nullptr ? value : "";
    return true;
}

bool IniFile::DeleteKey(const char* sectionName, const char* keyName)
{
    IniSection* section = FindSection(sectionName);
    if (section == nullptr || keyName == nullptr)
        return false;
    // link points at the pointer that leads to the key, so the head and later keys are unlinked
    // alike. Only the first match goes; an older duplicate then answers lookups.
    for (IniKey** link = &section->pKeys; *link != nullptr; link = &(*link)->pNext) {
        if ((*link)->name == keyName) {
            IniKey* key = *link;
            *link = key->pNext;
            delete key;
            m_dirty = true;
            return true;
        }
    }
    return false;
}

bool IniFile::DeleteSection(const char* name)
{
    if (name == nullptr)
        return false;
    for (IniSection** link = &m_pSections; *link != nullptr; link = &(*link)->pNext) {
        if ((*link)->name == name) {
            IniSection* section = *link;
            *link = section->pNext;
            // Deleting a section does not delete its keys, so they go first.
            while (section->pKeys != nullptr) {
                IniKey* key = section->pKeys;
                section->pKeys = key->pNext;
                delete key;
            }
            delete section;
            m_dirty = true;
            return true;
        }
    }
    return false;
}

std::string IniFile_QuoteValue(const std::string& value)
{
    bool hasDouble = value.find('"') != std::string::npos;
    bool hasSingle = value.find('\'') != std::string::npos;
    bool hasLineEnd = value.find_first_of("\r\n") != std::string::npos;
    // Backslashes need no escape inside plain quotes, since the reader undoes escapes only in
    // backticks: C:\new is written as "C:\new" and reads back the same. A value such as a"b is
    // written as 'a"b'.
    if (!hasLineEnd && !(hasDouble && hasSingle) && (value.empty() || value[0] != '`'))
        return hasDouble ? "'" + value + "'" : "\"" + value + "\"";
    std::string text = "`";
    for (char c : value) {
        // These four escapes are the ones ReadEscapedValue undoes; one added here alone would read
        // back with its backslash.
        switch (c) {
        case '\n': text += "\\n"; break;
        case '\r': text += "\\r"; break;
        case '\\': text += "\\\\"; break;
        case '`': text += "\\`"; break;
        default: text += c; break;
        }
    }
    return text + "`";
}

// The text is built and returned even when no write is due, so this also serves objects without a
// file.
char* IniFile::Serialise(bool* pWritten)
{
    std::string text;
    for (IniSection* section = m_pSections; section != nullptr; section = section->pNext) {
        text += "[" + section->name + "]\r\n";
        for (IniKey* key = section->pKeys; key != nullptr; key = key->pNext)
            text += key->name + "=" + IniFile_QuoteValue(key->value) + "\r\n";
    }
    bool written = true;
    if (m_dirty && m_hasFileName) {
        written = WriteFileUtf8(m_fileName.c_str(), text.data(), text.size());
        // Stays changed after a failed write, so that the next flush tries again.
        if (written)
            m_dirty = false;
    }
    if (pWritten != nullptr)
        *pWritten = written;
    // The extra byte carries the terminator, so an object without sections gives an empty string,
    // not null.
    auto* result = static_cast<char*>(MM_ALLOC(text.size() + 1, false));
    memcpy(result, text.data(), text.size() + 1);
    return result;
}
