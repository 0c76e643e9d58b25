/*
 * Lets sound tests work with script buffers and files, and records what is posted to the game.
 * SetUp puts a recorder in the global event hook, which turns each posted event into text values
 * and adds it to a list shared by the tests and cleared before each one. Buffers made for a test
 * are remembered and deleted in TearDown, after the sources are freed and the tables reset, so
 * that no source outlives the data it may play.
 */
#pragma once
// The voices over a hand-driven mixer, with game folders for files, script buffers the test
// fills, and every asynchronous event posted kept.
#include "../data/File_Fixture.h"
#include "Voices_Fixture.h"

#include "audio/AL_Api.h"
#include "data/Buffer_Table.h"
#include "data/DS_Native.h"
#include "game/Run_Loop.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

struct PostedEvent
{
    int32_t subtype;
    std::map<std::string, std::string> values; // numbers as "%g"
};

class RuntimeSounds : public VoicesTest, protected GameFolders
{
protected:
    // The pool VoicesTest makes.
    static constexpr int32_t kVoices = 8;

    void SetUp() override
    {
        VoicesTest::SetUp();
        GameFolders::SetUp();
        m_previousPost = g_pPostAsyncEvent;
        g_pPostAsyncEvent = Record;
        Posted().clear();
    }

    void TearDown() override
    {
        Audio_FreeSources();
        Audio_ResetTables();
        for (const int32_t buffer : m_buffers)
            Buffer_Delete(buffer);
        g_pPostAsyncEvent = m_previousPost;
        GameFolders::TearDown();
        VoicesTest::TearDown();
    }

    // A fixed buffer of the bytes, all of them used.
    int32_t NewScriptBuffer(const std::vector<uint8_t>& bytes, int32_t type = eBuffer_Fixed)
    {
        const int32_t handle = Buffer_Create(int32_t(bytes.size()), type, 1);
        IBuffer* pBuffer = Buffer_Get(handle);
        std::memcpy(pBuffer->m_pData, bytes.data(), bytes.size());
        pBuffer->m_UsedSize = int32_t(bytes.size());
        m_buffers.push_back(handle);
        return handle;
    }

    // 16-bit samples that differ from one to the next, as bytes.
    static std::vector<uint8_t> Ramp16(int32_t samples, int32_t first = 0)
    {
        std::vector<uint8_t> bytes;
        for (int32_t i = 0; i < samples; ++i) {
            // Sample 0 is -10000, sample 1 is -9947 and sample 378 wraps round to -9966. A start
            // value continues a ramp: Ramp16(10, 10) follows on from Ramp16(10). The low byte is
            // stored first.
            const int16_t sample = int16_t((first + i) * 53 % 20000 - 10000);
            bytes.push_back(uint8_t(sample));
            bytes.push_back(uint8_t(uint16_t(sample) >> 8));
        }
        return bytes;
    }

    static std::vector<PostedEvent>& Posted()
    {
        // The hook is a plain function pointer and carries no test object, so the list has to be
        // static.
        static std::vector<PostedEvent> posted;
        return posted;
    }

    // Takes over the map and destroys it after copying, so a test must read the copy. A map that
    // is not found still gives an event, with no values.
    static void Record(int32_t map, int32_t subtype)
    {
        PostedEvent event{subtype, {}};
        if (CDS_Map* pMap = DsMap_Find(map)) {
            CDS_Map::Iterator it(pMap);
            while (DsMapEntry* entry = it.Next()) {
                const char* key = RValue_StringPtr(&entry->m_key);
                const char* text = RValue_StringPtr(&entry->m_value);
                char number[40];
                // Six significant digits are kept: 1234567 becomes "1.23457e+06".
                std::snprintf(number, sizeof number, "%g", entry->m_value.val);
                event.values[key != nullptr ? key : "?"] = text != nullptr ? text : number;
            }
        }
        DsMap_Destroy(map);
        Posted().push_back(event);
    }

    std::vector<int32_t> m_buffers;
    void (*m_previousPost)(int32_t, int32_t) = nullptr;
};
