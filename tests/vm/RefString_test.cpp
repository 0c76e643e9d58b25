// Text records on the memory manager: growing in place, the largest texts on kept pages, texts
// made on one thread and dropped on another, and what a record knows of its characters.
#include "core/Memory_Heap.h"
#include "core/Memory_Manager.h"
#include "core/Memory_Spans.h"
#include "vm/RefString.h"
#include "vm/UTF8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The largest texts on spans of their own, whatever the build allows elsewhere; no span is kept
// from one test to the next.
class TextBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_WasMapping = HeapBlock_MapLargeBlocks(true);
        Span_DropKept();
    }
    void TearDown() override
    {
        Span_DropKept();
        HeapBlock_MapLargeBlocks(m_WasMapping);
    }

    static std::string TextOf(const RefString* s) { return std::string(s->m_pString, size_t(s->m_length)); }

    bool m_WasMapping = false;
};

constexpr size_t kLargeText = 4 * kMappedBlockBytes;

// Pieces of every kind appended to one record, through cells, heap blocks and pages of its own:
// the text is always what was appended, the record moves only when its room runs out (a bounded
// number of times), and a text appended to itself reads its old text.
TEST_F(TextBlocks, AppendGrowsTheBlockKeepingTheText)
{
    const std::string wide(100, 'w');
    const char* const pieces[] = {"x", "\xC3\xA9", wide.c_str()};
    RefString* s = RefString_New("");
    std::string expected;
    int moves = 0;
    for (int i = 0; expected.size() < kLargeText; ++i) {
        const char* piece = pieces[i % 3];
        RefString* grown = RefString_Append(s, piece, std::strlen(piece));
        moves += grown != s;
        s = grown;
        expected += piece;
        ASSERT_EQ(s->m_length, int32_t(expected.size()));
    }
    EXPECT_EQ(TextOf(s), expected);
    EXPECT_LE(moves, 24);

    s = RefString_Append(s, s->m_pString, size_t(s->m_length));
    expected += expected;
    EXPECT_EQ(TextOf(s), expected);
    EXPECT_EQ(s->m_pString[s->m_length], '\0');
    RefString_Release(s);
}

// A text of megabytes dropped leaves its pages with the process: the next one of about its size,
// made or joined, lands on them.
TEST_F(TextBlocks, ALargeTextMadeAgainLandsOnTheKeptPages)
{
    // Made first: they are large blocks too.
    const std::string big(kLargeText, 'q');
    const std::string again(kLargeText - 100, 'r');
    RefString* first = RefString_NewBytes(big.data(), big.size());
    RefString_Release(first);
    EXPECT_GE(Span_KeptBytes(), kLargeText);

    RefString* second = RefString_NewBytes(again.data(), again.size());
    EXPECT_EQ(second, first);
    EXPECT_EQ(TextOf(second), again);

    RefString* half = RefString_NewBytes(big.data(), big.size() / 2);
    RefString_Release(second);
    RefString* joined = RefString_Join(half, half);
    EXPECT_EQ(joined, first);
    EXPECT_EQ(TextOf(joined), big);
    RefString_Release(joined);
    RefString_Release(half);
}

// Texts made on one thread and dropped on another, of every size a text block comes in: each
// reads right where it is dropped, and once both threads have ended no block is left over.
TEST_F(TextBlocks, TextsDroppedOnAnotherThreadLeaveNoBlockBehind)
{
    // The first threads of a process leave some of their own bookkeeping behind.
    std::thread([] {}).join();
    const int64_t before = MemoryManager::HeapBlockCount();
    std::vector<RefString*> texts;
    texts.reserve(200);
    std::thread maker([&texts] {
        for (size_t size = 600; size < 5000; size += 37)
            texts.push_back(RefString_NewBytes(std::string(size, char('a' + size % 26)).data(), size));
        const std::string big(kLargeText, 'z');
        texts.push_back(RefString_NewBytes(big.data(), big.size()));
    });
    maker.join();
    std::thread dropper([&texts] {
        for (RefString* s : texts) {
            const size_t size = size_t(s->m_length);
            EXPECT_EQ(TextOf(s), std::string(size, size == kLargeText ? 'z' : char('a' + size % 26)));
            RefString_Release(s);
        }
        texts.clear();
        texts.shrink_to_fit();
    });
    dropper.join();
    EXPECT_EQ(MemoryManager::HeapBlockCount(), before);
}

// A record knows its text is plain ASCII only where every part was, so that its length in
// characters is its length in bytes; a part of other characters, or a character split between two
// parts, leaves that unknown and the characters are counted.
TEST_F(TextBlocks, OnlyTextsMadeOfPlainAsciiPartsAreKnownToBeAscii)
{
    const std::string longPlain(200, 'p');
    RefString* ab = RefString_New("ab");
    RefString* accent = RefString_New("\xC3\xA9");
    RefString* lead = RefString_New("\xC3");
    RefString* trail = RefString_New("\xA9");
    RefString* zero = RefString_NewBytes("a\0b", 3);
    RefString* plain = RefString_NewBytes(longPlain.data(), longPlain.size());
    RefString* empty = RefString_New(nullptr);
    struct Case {
        const char* name;
        const RefString* left;
        const RefString* right;
        bool ascii;
    };
    const Case cases[] = {
        {"plain parts", ab, ab, true},
        {"a part without text", empty, ab, true},
        {"a two-byte character", ab, accent, false},
        {"a character split between the parts", lead, trail, false},
        {"a zero byte", zero, ab, false},
        {"a long part never read", plain, ab, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefString* joined = RefString_Join(c.left, c.right);
        EXPECT_EQ(RefString_IsAscii(joined), c.ascii);
        if (RefString_IsAscii(joined)) {
            EXPECT_EQ(UTF8_LengthBounded(joined->m_pString, size_t(joined->m_length)), joined->m_length);
        }
        RefString_Release(joined);
    }

    // Doubled to megabytes from a short plain text, as scripts join text pairwise.
    RefString* text = RefString_Join(ab, nullptr);
    for (int i = 0; i < 20; ++i) {
        RefString* doubled = RefString_Join(text, text);
        RefString_Release(text);
        text = doubled;
    }
    EXPECT_TRUE(RefString_IsAscii(text));
    // Appending keeps it only for a plain piece.
    text = RefString_Append(text, "cd", 2);
    EXPECT_TRUE(RefString_IsAscii(text));
    text = RefString_Append(text, "\xC3", 1);
    EXPECT_FALSE(RefString_IsAscii(text));
    text = RefString_Append(text, "\xA9", 1);
    EXPECT_EQ(UTF8_LengthBounded(text->m_pString, size_t(text->m_length)), text->m_length - 1);
    RefString_Release(text);
    for (RefString* s : {ab, accent, lead, trail, zero, plain, empty})
        RefString_Release(s);
}

} // namespace

// Joins of equal short texts share one record, whatever parts made them, while it lives; a longer
// join, a text that differs in a zero byte, a record freed or one its only holder appended to in
// place (and moved) never stands for the text again.
TEST_F(TextBlocks, EqualShortJoinsShareARecordWhileItLives)
{
    RefString* ab = RefString_New("ab");
    RefString* c = RefString_New("c");
    RefString* a = RefString_New("a");
    RefString* bc = RefString_New("bc");
    RefString* first = RefString_Join(ab, c);
    RefString* second = RefString_Join(ab, c);
    RefString* third = RefString_Join(a, bc);
    EXPECT_EQ(second, first);
    EXPECT_EQ(third, first);
    EXPECT_EQ(first->m_refCount, 3);

    const std::string half(20, 'h');
    RefString* h = RefString_New(half.c_str());
    RefString* forty = RefString_Join(h, h);
    RefString* fortyAgain = RefString_Join(h, h);
    EXPECT_EQ(fortyAgain, forty) << "40 bytes are shared";
    RefString* longer = RefString_Join(forty, a);
    RefString* longerAgain = RefString_Join(forty, a);
    EXPECT_NE(longerAgain, longer) << "41 bytes are not";
    RefString* zeroA = RefString_NewBytes("x\0a", 3);
    RefString* zeroB = RefString_NewBytes("x\0b", 3);
    RefString* withA = RefString_Join(zeroA, c);
    RefString* withB = RefString_Join(zeroB, c);
    EXPECT_NE(withA, withB);

    for (RefString* s : {first, second, third})
        RefString_Release(s);
    RefString* again = RefString_Join(ab, c);
    EXPECT_EQ(TextOf(again), "abc");
    EXPECT_EQ(again->m_refCount, 1);
    const std::string tail(300, 't');
    RefString* grown = RefString_Append(again, tail.data(), tail.size());
    RefString* fresh = RefString_Join(ab, c);
    EXPECT_EQ(TextOf(fresh), "abc");
    EXPECT_EQ(fresh->m_refCount, 1);
    EXPECT_EQ(TextOf(grown), "abc" + tail);

    for (RefString* s : {ab, c, a, bc, h, forty, fortyAgain, longer, longerAgain, zeroA, zeroB, withA, withB, grown, fresh})
        RefString_Release(s);
}

// Thousands of different short joins, half of them dropped while more are made: every join finds
// its own text, and the equal ones made again share the survivors' records.
TEST_F(TextBlocks, ManyShortJoinsKeepTheirOwnTexts)
{
    RefString* prefix = RefString_New("item ");
    std::vector<RefString*> numbers, joined;
    for (int i = 0; i < 3000; ++i) {
        numbers.push_back(RefString_New(std::to_string(i).c_str()));
        joined.push_back(RefString_Join(prefix, numbers.back()));
    }
    for (int i = 0; i < 3000; i += 2) {
        RefString_Release(joined[size_t(i)]);
        joined[size_t(i)] = nullptr;
    }
    for (int i = 0; i < 3000; ++i) {
        RefString* s = RefString_Join(prefix, numbers[size_t(i)]);
        EXPECT_EQ(TextOf(s), "item " + std::to_string(i));
        if (joined[size_t(i)]) {
            EXPECT_EQ(s, joined[size_t(i)]);
            RefString_Release(s);
        } else {
            joined[size_t(i)] = s;
        }
    }
    for (RefString* s : joined)
        RefString_Release(s);
    for (RefString* s : numbers)
        RefString_Release(s);
    RefString_Release(prefix);
}
