#pragma once
// Key and button changes and typed characters that wait for a later input step. Games read a
// press in one step and its release in a later one, and a text field reads each character in the
// step that reads its key pressed; changes that reach the same step in a burst therefore wait
// their turn, and everything that comes after one of them waits behind it, in the order it came.
#include <cstdint>

struct WaitingInput
{
    enum class Kind : uint8_t { Key, Button, Character };
    Kind kind;
    bool down = false;         // Key, Button: went down (else came up)
    bool named = false;        // Key: the message named the key, which becomes the last and current key
    bool repeat = false;       // Key: an auto-repeat of a key that is held
    bool setsLastChar = true;  // Character: becomes keyboard_lastchar too, not only keyboard_string
    int32_t code = 0;          // the key code, the button number or the character's code unit
    int32_t typedBy = -1;      // Character: the key of the latest key-down before it
    int32_t x = 0, y = 0;      // Button: where the pointer was
};

// A bounded queue of waiting input, oldest first.
class WaitingInputQueue
{
public:
    static constexpr int kCapacity = 256;

    bool Empty() const { return m_count == 0; }
    bool Full() const { return m_count == kCapacity; }
    int Count() const { return m_count; }
    const WaitingInput& operator[](int index) const { return m_entries[index]; }
    WaitingInput& operator[](int index) { return m_entries[index]; }

    // Adds the newest entry; the caller makes room first.
    void Append(const WaitingInput& input);
    // Removes the count oldest entries.
    void DropOldest(int count);
    // The latest change of a key or button that waits, auto-repeats aside, or none.
    const WaitingInput* LatestChange(WaitingInput::Kind kind, int32_t code) const;
    // Removes every entry for which drop answers true, keeping the order of the rest.
    template <typename Drop>
    void DropIf(Drop drop)
    {
        int kept = 0;
        for (int i = 0; i < m_count; ++i)
            if (!drop(m_entries[i]))
                m_entries[kept++] = m_entries[i];
        m_count = kept;
    }
    void Clear() { m_count = 0; }

private:
    WaitingInput m_entries[kCapacity];
    int m_count = 0;
};
