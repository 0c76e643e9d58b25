#pragma once
// Loads a game data file that the builder makes from assembly, for end-to-end interpreter tests.

#include "GameDataBuilder.h"

#include "game/Runner_Form.h"
#include "vm/Variable_Builtin.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Object.h"
#include "vm/Language_Exceptions.h"
#include "vm/Method_Call.h"
#include "vm/Object_Property.h"
#include "vm/RefString.h"
#include "vm/RuntimeError.h"
#include "vm/Script_Main.h"
#include "vm/VM_Exec.h"
#include "vm/Variable_Scope.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

// The global variable of that name (unset when it has none).
inline RValue GameTest_Global(const char* name)
{
    RValue v;
    v.kind = VALUE_UNSET;
    v.flags = 0;
    v.v64 = 0;
    RValue* cell = FindOwnCell(g_pGlobalObject, Variable_Lookup(name));
    return cell ? *cell : v;
}

class GameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!g_pGCObjectContainer)
            g_pGCObjectContainer = new GCObjectContainer(0, static_cast<int32_t>(VALUE_UNSET));
        g_GCEnabled = true;
        g_SuppressErrors = false;
        // The game's variable names replace the tables; the other tests' names come back after.
        m_savedTables = Variable_DetachTables();
    }

    void TearDown() override
    {
        Script_Free();
        // The shared prototypes name their methods with the game's ids: they go with its tables,
        // as they go when a game ends.
        Struct_ForgetObjectPrototype();
        g_FunctionPrototype = nullptr;
        Variable_AttachTables(m_savedTables); // the game's tables go
        g_NewCodeFormat = true;
    }

    VariableTables* m_savedTables = nullptr;

    // Builds and loads the game; the global-initialisation code runs in Prepare.
    void Load(const std::string& text, tools::VariableLayout layout = tools::VariableLayout::Compiler)
    {
        tools::GameDataBuilder game;
        game.SetVariableLayout(layout);
        game.AddAssembly(text);
        m_image = game.Build();
        Function_Clear();
        InitBuiltinVariables();
        GlobalVarFlags_Init();
        ASSERT_TRUE(LoadChunkHeaders(m_image.data(), m_image.size()));
        ASSERT_TRUE(ProcessChunks(m_image.data(), m_image.size()));
    }

    void Prepare() { ASSERT_TRUE(Script_Prepare()); }

    static RValue Global(const char* name) { return GameTest_Global(name); }
    static double Number(const char* name)
    {
        RValue v = Global(name);
        EXPECT_TRUE(RValue_Kind(&v) == VALUE_REAL || RValue_Kind(&v) == VALUE_BOOL) << "kind " << RValue_Kind(&v);
        return v.val;
    }

    static std::string Text(const char* name)
    {
        RValue v = Global(name);
        const char* s = RValue_GetString(&v);
        return RValue_Kind(&v) == VALUE_STRING && s ? s : "<not a string>";
    }

    // The message of the runtime error that running the global-initialisation code raises.
    std::string ErrorOfPrepare()
    {
        try {
            Script_Prepare();
        } catch (const ZqTQLException& e) {
            return e.what();
        }
        return "";
    }

    // Runs main as global-initialisation code and expects the text of global.r, or "error: " and
    // the message of the error it raised.
    void ExpectResult(const std::string& main, const char* expected)
    {
        Load(".code main\n " + main + "\n.globalinit main\n");
        const std::string error = ErrorOfPrepare();
        if (!error.empty()) {
            EXPECT_EQ("error: " + error, expected);
            return;
        }
        RValue v = Global("r");
        EXPECT_EQ(VM_ValueText(&v), expected);
        EXPECT_EQ(StackString_LiveCount(), 0);
    }

    std::vector<uint8_t> m_image;
};

// A test name from a case's description.
inline std::string GameTest_CaseName(const char* text)
{
    std::string name;
    for (const char* p = text; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}
