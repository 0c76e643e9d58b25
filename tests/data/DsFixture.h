#pragma once
// A small world for the ds tests: the object world of the value tests, empty ds tables, and a
// console that records what the containers print.

#include <cstdarg>
#include <cstdio>
#include <string>

#include "data/Support_Data_Structures.h"
#include "core/Console.h"
#include "vm/Error_Capture.h"
#include "vm/VmFixture.h"

// Named apart from the shared test console, which installs itself; this one the fixture installs.
struct DsRecordingConsole : tagIConsole {
    std::string text;
    bool Output(const char* t) override
    {
        text += t;
        return true;
    }
    void Printf(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        char buffer[4096];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
        text += buffer;
    }
};

class DsTest : public VmTest {
protected:
    void SetUp() override
    {
        VmTest::SetUp();
        DS_FreeAll();
        g_DSPrecision = 1e-08;
        g_DSChecksEnabled = 1;
        m_savedError = g_pErrorConsole;
        m_savedDebug = g_pDebugConsole;
        g_pErrorConsole = &m_errors;
        g_pDebugConsole = &m_debug;
    }
    void TearDown() override
    {
        DS_FreeAll();
        g_pErrorConsole = m_savedError;
        g_pDebugConsole = m_savedDebug;
    }

    static int32_t NewList()
    {
        int32_t h = DsList_FindFreeSlot();
        g_DSLists.m_pSlots[h] = new CDS_List();
        return h;
    }
    static int32_t NewMap(int32_t buckets = 256)
    {
        int32_t h = DsMap_FindFreeSlot();
        g_DSMaps.m_pSlots[h] = new CDS_Map(buckets);
        return h;
    }
    static RValue Marked(int32_t handle, uint32_t mark)
    {
        RValue v = Number(handle);
        DS_MarkValue(&v, mark);
        return v;
    }
    static RValue Int32(int32_t i)
    {
        RValue v;
        v.v64 = 0;
        v.v32 = i;
        v.flags = 0;
        v.kind = VALUE_INT32;
        return v;
    }
    // A script value that releases itself.
    struct Owned {
        RValue v;
        explicit Owned(RValue value) : v(value) {}
        ~Owned() { RValue_Empty(&v); }
        Owned(const Owned&) = delete;
        Owned& operator=(const Owned&) = delete;
        RValue* operator&() { return &v; }
    };
    static double Real(const RValue* v) { return v ? v->val : -12345; }

    DsRecordingConsole m_errors;
    DsRecordingConsole m_debug;
    tagIConsole* m_savedError = nullptr;
    tagIConsole* m_savedDebug = nullptr;
};
