#pragma once
// Native extensions: the game's extension packages, their files, functions and options as the
// EXTN chunk declares them, bound to library exports when the game is prepared.
#include <cstdint>

#include "core/Pointer_Array.h"

struct ChunkReader;
struct RValue;

constexpr int32_t EXTENSION_MAX_TYPED_ARGUMENTS = 16;
constexpr int32_t EXTENSION_TYPE_STRING = 1;
constexpr int32_t EXTENSION_TYPE_NUMBER = 2;
// A function kind that asks for the cdecl convention; any other asks for stdcall.
constexpr int32_t EXTENSION_KIND_CDECL = 12;

class CExtensionPackage;

class CExtensionFunction
{
public:
    virtual ~CExtensionFunction();
    char* m_name = nullptr;         // the name scripts call
    char* m_externalName = nullptr; // the library export
    int32_t m_kind = 0;
    int32_t m_id = 0; // the function id is 500,000 + this
    int32_t m_argumentCount = 0;
    int32_t m_argumentTypes[EXTENSION_MAX_TYPED_ARGUMENTS];
    int32_t m_returnType = EXTENSION_TYPE_NUMBER;
    char* m_help = nullptr;
    CExtensionPackage* m_package = nullptr; // set at preparation

    CExtensionFunction();
};

class CExtensionFile
{
public:
    virtual ~CExtensionFile();
    char* m_fileName = nullptr;
    int32_t m_kind = 0;
    char* m_initialise = nullptr;
    char* m_finalise = nullptr;
    cOwningArrayDelete<CExtensionFunction*> m_functions;
};

enum ExtensionOptionType : int32_t
{
    EXTENSION_OPTION_BOOL = 0,
    EXTENSION_OPTION_NUMBER = 1,
    EXTENSION_OPTION_STRING = 2,
};

class CExtensionOption
{
public:
    virtual ~CExtensionOption();
    char* m_name = nullptr;
    char* m_value = nullptr;
    int32_t m_type = EXTENSION_OPTION_BOOL;
};

class CExtensionPackage
{
public:
    virtual ~CExtensionPackage();
    char* m_group = nullptr; // "OrvoGames" packages are never bound to libraries
    char* m_name = nullptr;
    char* m_third = nullptr; // kept; nothing uses it
    cOwningArrayDelete<CExtensionFile*> m_files;
    cOwningArrayDelete<CExtensionOption*> m_options;
};

// The packages of the loaded game; a slot is null where the chunk has none.
extern cOwningArrayDelete<CExtensionPackage*> g_ExtensionPackages;

// Forgets the packages of the last game (a game without EXTN has none); defined external
// functions and their libraries stay.
void Extension_Reset();
// The EXTN chunk's reader: every offset, count and text is checked against the file.
bool Extension_Load(const ChunkReader& chunk);
// Binds every native function to its library export and hands each library the interface table.
bool Extension_Prepare();
// The files' initialisation and finalisation functions at game start and end; false (after the
// report) at the first that fails.
bool Extension_CallInitFunctions();
bool Extension_CallFinalFunctions();

// The index of the first package of that name, or -1.
int32_t Extension_Find(const char* name);
// The option count, or -1 for an index out of range.
int32_t Extension_GetOptionCount(int32_t package);
// An array of the option names (undefined for a bad index).
void Extension_GetOptionNames(int32_t package, RValue* result);
// A new struct with one member per option.
void Extension_GetOptions(int32_t package, RValue* result);
// The value of the first option of that name by its type, or undefined.
void Extension_GetOptionValue(int32_t package, const char* option, RValue* result);

// Calls the exported function of the first existing file of the "|"-separated list with the
// argument text, before graphics start.
void Extension_PreGraphicsInit(const char* files, const char* function, const char* argument);
