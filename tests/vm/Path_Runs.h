#pragma once
// Runs a case through every way the interpreter can take: all its faster paths on, and each one
// off in turn. Every run must give what the plain run gives (all of them off: the plain handlers,
// one instruction at a time): the same value, or the same error text at the same line, with the
// same lines of the calls that led there.

#include "Game_Fixture.h"

#include "vm/Debug_Companion.h"
#include "core/Game_Data.h"
#include "vm/VM_Paths.h"

#include <cstdio>
#include <string>
#include <vector>

struct PathSetting {
    const char* name;
    VMPaths paths;
};

constexpr VMPaths kPlainPaths{false, false, false, false};

// The settings compared with the plain run.
inline std::vector<PathSetting> PathTest_Settings()
{
    const VMPaths on;
    std::vector<PathSetting> settings{{"all paths", on}};
    VMPaths p = on;
    p.specialisedHandlers = false;
    settings.push_back({"no specialised handlers", p});
    p = on;
    p.fusedSteps = false;
    settings.push_back({"no fused steps", p});
    p = on;
    p.inPlaceSteps = false;
    settings.push_back({"no in-place steps", p});
    p = on;
    p.translatedStatements = false;
    settings.push_back({"no translated statements", p});
    return settings;
}

// What a run left: the text of global.r, or "error: " and the error's message; for an error, its
// long message (which names the line) and the call stack's lines.
struct PathOutcome {
    std::string result;
    std::string where;
    bool operator==(const PathOutcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const PathOutcome& o)
{
    return out << o.result << "\n" << o.where;
}

class PathTest : public GameTest {
protected:
    void TearDown() override
    {
        VM_SetPaths(VMPaths{});
        DebugCompanion_Free();
        GameTest::TearDown();
    }

    // Runs main (which ends with its result in global.r; other blocks may follow) as global
    // initialisation code under every setting, and expects each to give what the plain run gives
    // and the plain run to give expected: the text of global.r, or "error: " and the message.
    void ExpectSameOnEveryPath(const std::string& main, const char* expected)
    {
        const std::string text = ".code main\n " + main + "\n.globalinit main\n";
        VM_SetPaths(kPlainPaths);
        const PathOutcome plain = Run(text);
        EXPECT_EQ(plain.result, expected);
        for (const PathSetting& setting : PathTest_Settings()) {
            VM_SetPaths(setting.paths);
            EXPECT_EQ(Run(text), plain) << "with " << setting.name;
        }
    }

private:
    PathOutcome Run(const std::string& text)
    {
        Script_Free();
        DebugCompanion_Free();
        Load(text);
        // Read before the code entries are made, which take their lines from it.
        if (!DebugCompanion_Read(m_lines.data(), m_lines.size()))
            ADD_FAILURE() << "the line table does not load";
        PathOutcome outcome;
        try {
            Script_Prepare();
        } catch (const ZqTQLException& e) {
            outcome.result = std::string("error: ") + e.what();
            outcome.where = Member(e.m_value, "longMessage") + Member(e.m_value, "stacktrace");
            return outcome;
        }
        RValue v = Global("r");
        outcome.result = VM_ValueText(&v);
        EXPECT_EQ(StackString_LiveCount(), 0);
        return outcome;
    }

    static std::string Member(const RValue& error, const char* name)
    {
        if (RValue_Kind(&error) != VALUE_OBJECT || !error.pObj)
            return "";
        const RValue* member = error.pObj->FindVarByName(name);
        return member ? VM_ValueText(member) + "\n" : "";
    }

    // A debug companion that gives every word of every code entry a line of its own: the word at
    // byte offset 4k is on line k + 1.
    static std::vector<uint8_t> WordLines()
    {
        constexpr uint32_t kCodes = 64, kWords = 1024, kLineWidth = 6;
        std::vector<uint8_t> b;
        const auto word = [&b](uint32_t v) {
            const size_t at = b.size();
            b.resize(at + 4);
            WriteU32LE(&b[at], v);
            return at;
        };
        const auto set = [&b](size_t at, uint32_t v) { WriteU32LE(&b[at], v); };
        b = {'F', 'O', 'R', 'M'};
        const size_t length = word(0);
        b.insert(b.end(), {'D', 'B', 'G', 'I'});
        const size_t lineSize = word(0);
        word(kCodes);
        for (uint32_t i = 0; i < kCodes; ++i)
            word(0); // every code entry: block 0
        word(1);
        const size_t blockRef = word(0);
        set(blockRef, uint32_t(b.size()));
        word(2 * kWords);
        for (uint32_t k = 0; k < kWords; ++k) {
            word(4 * k);
            word(kLineWidth * k);
        }
        set(lineSize, uint32_t(b.size() - lineSize - 4));
        b.insert(b.end(), {'S', 'C', 'P', 'T'});
        const size_t sourceSize = word(0);
        word(kCodes);
        std::vector<size_t> refs;
        for (uint32_t i = 0; i < kCodes; ++i)
            refs.push_back(word(0));
        const size_t record = word(0);
        word(kWords * kLineWidth);
        for (size_t ref : refs)
            set(ref, uint32_t(record));
        set(record, uint32_t(b.size()));
        for (uint32_t k = 0; k < kWords; ++k) {
            char line[kLineWidth + 1];
            std::snprintf(line, sizeof line, "w%04u\n", k);
            b.insert(b.end(), line, line + kLineWidth);
        }
        b.push_back(0);
        while (b.size() % 4 != 0)
            b.push_back(0);
        set(sourceSize, uint32_t(b.size() - sourceSize - 4));
        set(length, uint32_t(b.size() - 8));
        return b;
    }

    std::vector<uint8_t> m_lines = WordLines();
};
