// The operating-system seams under core: child programs, keys, threads.
#include "platform/gpu/GL_Api.h"
#include "platform/process/Platform_Process.h"
#include "platform/thread/Platform_Thread.h"
#include "platform/window/Platform_Keys.h"

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

TEST(PlatformProcess, ArgumentsReachTheChildUnsplitAndUnexpanded)
{
    const std::string printf = PlatformProcess_Find("printf");
    ASSERT_FALSE(printf.empty());
    // No shell stands between the runner and the child: quotes, variables, globs and separators
    // are plain text.
    const std::string hostile = "a b; echo $HOME * `id` && 'x'";
    PlatformChild child;
    ASSERT_TRUE(PlatformProcess_Start(printf, {"printf", "[%s]", hostile}, true, &child));
    EXPECT_EQ(PlatformProcess_Wait(&child), 0);
    EXPECT_EQ(child.output, "[" + hostile + "]");

    PlatformChild failing;
    ASSERT_TRUE(PlatformProcess_Start(PlatformProcess_Find("false"), {"false"}, false, &failing));
    EXPECT_EQ(PlatformProcess_Wait(&failing), 1);

    EXPECT_EQ(PlatformProcess_Find("no-such-program-anywhere"), "");
    PlatformChild missing;
    EXPECT_FALSE(PlatformProcess_Start("/no/such/program", {"program"}, false, &missing));
}

TEST(PlatformKeys, KeysGiveTheCodesScriptsUse)
{
    struct Case { SDL_Keycode key; SDL_Scancode scan; int code; };
    const Case cases[] = {
        // Letters and digits follow the layout: the key labelled A on a French keyboard sits
        // where Q is on a US one.
        {SDLK_a, SDL_SCANCODE_Q, 'A'},
        {SDLK_7, SDL_SCANCODE_7, '7'},
        {SDLK_UNKNOWN, SDL_SCANCODE_W, 'W'},
        {SDLK_UNKNOWN, SDL_SCANCODE_0, '0'},
        // Everything else follows the position.
        {SDLK_F1, SDL_SCANCODE_F1, 112},
        {SDLK_F13, SDL_SCANCODE_F13, 124},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 16},
        {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 16},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 17},
        {SDLK_RALT, SDL_SCANCODE_RALT, 18},
        {SDLK_KP_0, SDL_SCANCODE_KP_0, 96},
        {SDLK_KP_9, SDL_SCANCODE_KP_9, 105},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13},
        {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 186},
        {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 222},
        {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0},
        {SDLK_VOLUMEUP, SDL_SCANCODE_VOLUMEUP, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform_VirtualKey(c.key, c.scan), c.code) << SDL_GetScancodeName(c.scan);
}

TEST(PlatformThread, ThreadsRunTheirEntryAndKeepTheirOwnLocalValues)
{
    uint32_t key = 0;
    ASSERT_TRUE(PlatformTls_Alloc(&key));
    int mine = 1;
    ASSERT_TRUE(PlatformTls_Set(key, &mine));

    struct Shared { uint32_t key; void* seenBefore; void* seenAfter; int value; } shared{key, &mine, &mine, 2};
    PlatformThreadHandle handle{};
    // A name longer than the system keeps is cut, not refused.
    ASSERT_EQ(PlatformThread_Create(&handle, [](void* p) {
        auto* s = static_cast<Shared*>(p);
        s->seenBefore = PlatformTls_Get(s->key);
        PlatformTls_Set(s->key, &s->value);
        s->seenAfter = PlatformTls_Get(s->key);
    }, &shared, "a thread name longer than fifteen bytes", PlatformThreadPriority::BelowNormal), 0);
    PlatformThread_Join(&handle);
    EXPECT_FALSE(handle.joinable);
    PlatformThread_Join(&handle); // a second join does nothing

    EXPECT_EQ(shared.seenBefore, nullptr) << "a new thread starts without this thread's value";
    EXPECT_EQ(shared.seenAfter, &shared.value);
    EXPECT_EQ(PlatformTls_Get(key), &mine);
    EXPECT_TRUE(PlatformTls_Free(key));
}

TEST(PlatformGL, DeferredEntryPointsAskForTheContextAndDoNothingWithoutOne)
{
    static int bringUps = 0;
    bringUps = 0;
    GL_DeferFunctions([] {
        ++bringUps;
        return false;
    });
    EXPECT_FALSE(GL_Loaded());
    // Every call asks again; with no context it neither crashes nor calls itself without end.
    EXPECT_EQ(g_GL.GetError(), 0u);
    GLuint name = 7;
    g_GL.GenTextures(1, &name);
    EXPECT_EQ(name, 7u);
    EXPECT_EQ(bringUps, 2);
    GL_UnloadFunctions();
    EXPECT_EQ(g_GL.GetError, nullptr);
}
