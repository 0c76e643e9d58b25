#pragma once
// Effect and filter descriptions: what each effect type is called, what implements it (a shader
// for a filter, a constructor script for an effect) and its parameters with their defaults.
// Descriptions live as long as the process: effect instances keep pointers to them.
#include "core/NameHashMap.h"

#include <cstdint>
#include <vector>

struct ChunkReader;
class CInstance;

enum : int32_t {
    EFFECT_KIND_NONE = 0,
    EFFECT_KIND_FILTER = 1,
    EFFECT_KIND_EFFECT = 2,
};

enum : int32_t {
    EFFECT_PARAM_NONE = 0,
    EFFECT_PARAM_FLOAT = 1,
    EFFECT_PARAM_INT = 2,
    EFFECT_PARAM_BOOL = 3,
    EFFECT_PARAM_SAMPLER = 4,
};

// Blocks of valueCount values: floats (float), int32_t (int), uint8_t 0 or 1 (bool) or owned
// char* sprite names (sampler); null when not given. min and max hold floats and ints only.
struct EffectParameter
{
    char* name = nullptr;
    char* displayName = nullptr;
    int32_t type = EFFECT_PARAM_NONE;
    int32_t elements = 0;
    int32_t arraySize = 0;
    uint32_t valueCount = 0;
    void* defaults = nullptr;
    void* min = nullptr;
    void* max = nullptr;
    bool repeat = false;
    bool filter = false;
};

struct EffectDescription
{
    char* name = nullptr;
    char* displayName = nullptr;
    char* targetName = nullptr;
    int32_t kind = EFFECT_KIND_NONE;
    int32_t parameterCount = 0;
    EffectParameter* parameters = nullptr;
};

// Bytes of one value of a parameter type; 0 for an unknown type.
int32_t EffectParameter_ValueSize(int32_t type);

struct TempSurface
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t surface = -1;
    int32_t releaseFrame = -1;
    bool inUse = false;
};

class EffectsManager
{
public:
    EffectsManager();
    // Process end: the table lives until then.
    ~EffectsManager();

    // The FEDS chunk: every entry's description replaces one of the same name.
    bool LoadDescriptions(const ChunkReader& chunk);
    // Fills an empty description from a JSON text; raises "JSON parse error" for text that does
    // not parse and answers false (when that error returns).
    static bool ParseDescription(EffectDescription* description, const char* json);
    // The description of that name, made from a "<name>_info" global or from the name alone when
    // the table has none.
    EffectDescription* FindDescription(const char* name);
    // Takes ownership of both; an older description of that name is freed.
    void AddDescription(char* name, EffectDescription* description);
    static void FreeDescription(char* key, EffectDescription* description);
    int32_t DescriptionCount() const { return m_table.Count(); }
    int32_t TableCapacity() const { return m_table.Capacity(); }

    // The self of effect constructor scripts, kept alive in the collector's container while a
    // game runs.
    CInstance* m_pInternalInstance = nullptr;
    int32_t m_frameCounter = 0;
    std::vector<TempSurface> m_tempSurfaces;
    bool m_layersInitialised = false;

private:
    NameHashMap m_table;
    // The table's values index this list; a slot is reused when its name is replaced.
    std::vector<EffectDescription*> m_descriptions;
    std::vector<char*> m_keys;
};

extern EffectsManager g_EffectsManager;

// The FEDS chunk's reader.
bool FilterEffect_Load(const ChunkReader& chunk);
