/*
 * Builds a small game in memory and starts it, so that tests can drive the asynchronous dispatcher
 * against real event handlers. Each handler runs the same script code, which calls the native
 * test_async; that is Record, which appends to Seen and then runs the optional OnEvent action. A
 * test posts events or request records, calls ProcessAsyncEvents and reads Seen. Seen and OnEvent
 * are static and outlive a test, so SetUp resets them before the game is loaded.
 */
#pragma once
// A loaded game whose one instance records every asynchronous event it gets, with a copy of
// async_load as it was while the event ran.
#include "../game/Instance_Fixture.h"

#include "data/DS_Native.h"
#include "game/Run_Loop.h"
#include "net/Async_Events.h"
#include "vm/Function_Table.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// The values are copied because the dispatcher destroys the map after its event; mapIndex then
// serves only to check that the map has gone.
struct SeenAsync
{
    int32_t subtype;
    int32_t mapIndex;
    std::map<std::string, std::string> values; // numbers as "%.17g"
};

class AsyncTest : public InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        Seen().clear();
        // An action may capture a previous test's locals by reference, so it must not survive into
        // this one.
        OnEvent() = nullptr;
        tools::GameDataBuilder game;
        game.AddAssembly(".code seen\n    call.i test_async, 0\n    popz.v\n");
        // Subtype 65 has a handler although the dispatcher never raises it. A test that sees no
        // event for 65 thus knows that the dispatcher dropped it, not that the game lacked a
        // handler.
        tools::LoadGameDescription(game, R"({
            "objects": [{"name": "o", "events": [{"type": 7, "subtype": 62, "code": "seen"},
                                                 {"type": 7, "subtype": 63, "code": "seen"},
                                                 {"type": 7, "subtype": 65, "code": "seen"},
                                                 {"type": 7, "subtype": 68, "code": "seen"},
                                                 {"type": 7, "subtype": 70, "code": "seen"},
                                                 {"type": 7, "subtype": 72, "code": "seen"}]}],
            "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}],
            "header": {"room_order": [0]}
        })");
        AddToGame(game);
        m_image = game.Build();
        Function_Clear();
        InitBuiltinVariables();
        GlobalVarFlags_Init();
        ASSERT_TRUE(LoadChunkHeaders(m_image.data(), m_image.size()));
        // Must come after Function_Clear, which would remove it, and before ProcessChunks, since
        // the game's code refers to the function by name.
        Function_Add("test_async", Record, 0);
        ASSERT_TRUE(ProcessChunks(m_image.data(), m_image.size()));
        Run_StartGame();
    }

    // A derived fixture's further chunks and files.
    virtual void AddToGame(tools::GameDataBuilder&) {}

    void TearDown() override
    {
        // The request list is global and some tests leave records in it. Each removal unlinks the
        // head, which ends the loop.
        while (g_HttpRequests != nullptr)
            RemoveHttpRequest(g_HttpRequests);
        Run_FreeCarryList();
        InstanceTest::TearDown();
    }

    static std::vector<SeenAsync>& Seen()
    {
        static std::vector<SeenAsync> seen;
        return seen;
    }

    // Runs inside the handler, after the copy is taken.
    static std::function<void()>& OnEvent()
    {
        static std::function<void()> action;
        return action;
    }

    // Strings are copied as they are and other values printed as numbers, so 300 becomes "300". A
    // missing map gives an empty result. Keys that are not strings all share "?", where the last
    // one wins.
    static std::map<std::string, std::string> CopyMap(int32_t index)
    {
        std::map<std::string, std::string> values;
        CDS_Map* map = DsMap_Find(index);
        if (map == nullptr)
            return values;
        CDS_Map::Iterator it(map);
        while (DsMapEntry* entry = it.Next()) {
            const char* key = RValue_StringPtr(&entry->m_key);
            const char* text = RValue_StringPtr(&entry->m_value);
            char number[40];
            std::snprintf(number, sizeof number, "%.17g", entry->m_value.val);
            values[key != nullptr ? key : "?"] = text != nullptr ? text : number;
        }
        return values;
    }

    static void Record(RValue&, CInstance*, CInstance*, int, RValue*)
    {
        // Recorded before the action runs, so inside OnEvent Seen().size() already counts the
        // current event and is 1 during the first.
        Seen().push_back({g_CurrentEventSubtype, g_AsyncLoadMap, CopyMap(g_AsyncLoadMap)});
        if (OnEvent())
            OnEvent()();
    }

    // Calls a built-in by name (arguments are freed); a raised error comes back as its text.
    static std::string CallBuiltin(const char* name, std::vector<RValue> args, double* out = nullptr)
    {
        RValue result;
        RValue_SetUndefined(&result);
        std::string error;
        // Catching here lets the result and the arguments be freed on the error path as well.
        try {
            Function_Implemented(name)(result, nullptr, nullptr, int(args.size()), args.data());
        } catch (const ZqTQLException& e) {
            error = e.what();
        }
        if (out != nullptr)
            *out = result.val;
        RValue_Free(&result);
        for (RValue& arg : args)
            RValue_Free(&arg);
        return error;
    }

    static RValue Num(double value)
    {
        RValue v;
        RValue_SetReal(&v, value);
        return v;
    }

    static RValue Text(const std::string& text)
    {
        RValue v;
        RValue_InitString(&v, text.c_str());
        return v;
    }

    // The dispatcher destroys the map with its event, so the returned index is for lookups, not
    // for the caller to free.
    static int32_t PostMap(const char* key, double value, int32_t subtype)
    {
        const int32_t map = DsMap_CreateFromPairs(1, key, value, nullptr);
        CreateAsyncEvent(map, subtype);
        return map;
    }
};
