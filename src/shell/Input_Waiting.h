#pragma once
// Key and button changes and typed characters that wait for a later input step. Games read a
// press in one step and its release in a later one, so a change that would undo one no step has
// read waits, and later changes of the same key or button wait behind it; other keys, buttons and
// the pointer pass it. Typed characters join keyboard_string as they come, except around the
// control characters that keys type (BackSpace, Tab, Enter, Escape): a text field reads each of
// those in a step of its own, with its key's press, so the characters typed after one wait for it,
// and their keys' presses with them, for fields that read typing while a key is held.
#include <algorithm>
#include <cstdint>

// A bounded list, oldest first; the caller makes room before it appends.
template <typename Entry, int Capacity>
class WaitingList
{
public:
    bool Empty() const { return m_count == 0; }
    bool Full() const { return m_count == Capacity; }
    int Count() const { return m_count; }
    const Entry& operator[](int index) const { return m_entries[index]; }
    Entry& operator[](int index) { return m_entries[index]; }
    const Entry& Newest() const { return m_entries[m_count - 1]; }
    Entry& Newest() { return m_entries[m_count - 1]; }

    void Append(const Entry& entry)
    {
        if (m_count < Capacity)
            m_entries[m_count++] = entry;
    }
    void DropOldest(int count)
    {
        count = std::clamp(count, 0, m_count);
        std::copy(m_entries + count, m_entries + m_count, m_entries);
        m_count -= count;
    }
    void Clear() { m_count = 0; }

private:
    Entry m_entries[Capacity];
    int m_count = 0;
};

// A change of one key or mouse button.
struct WaitingChange
{
    bool down = false;
    bool named = false;         // key: the message named the key, which becomes the last and current key
    bool withCharacter = false; // key: a press that goes with the character it typed, in that one's turn
    int32_t x = 0, y = 0;       // button: where the pointer was
};

// A typed character: one UTF-16 code unit.
struct WaitingCharacter
{
    uint32_t code = 0;
    int32_t typedBy = -1;     // the key of the latest key-down before it
    bool withPress = false;   // goes with its key's waiting press, which waits for this turn
    bool ownStep = false;     // a control character a press typed: in a step that takes no earlier character
    bool setsLastChar = true; // becomes keyboard_lastchar, not only part of keyboard_string
};

// Four taps of one key, or four clicks of one button, wait; past that the oldest change applies.
constexpr int kWaitingChangesPerKey = 8;
constexpr int kWaitingCharacters = 256;
// The characters typed between two input steps that a keyboard_string assignment types again; typing
// restarts the string before it holds more.
constexpr int kTypedCharactersPerStep = 1024;
using WaitingChanges = WaitingList<WaitingChange, kWaitingChangesPerKey>;
using WaitingCharacters = WaitingList<WaitingCharacter, kWaitingCharacters>;
using TypedCharacters = WaitingList<WaitingCharacter, kTypedCharactersPerStep>;
