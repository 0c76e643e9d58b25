#pragma once
// The simple effects: twelve ready-made particle effects in two shared systems, one drawn below
// everything and one above.
#include <cstdint>

// Kind 0..11 (another does nothing); size 0 small, 2 large, anything else medium.
void EffectCreate(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour);
void Effect_Clear();
// Makes the two systems and the 35 types that are missing.
void Effect_Init();
// Speeds and increments are multiplied by it and lives divided by it, so that an effect lasts as
// long at a high game speed as at 30 steps a second.
float Effect_TimeScale();
// The types are gone: the next effect makes them again.
void Effect_ForgetTypes();
// The systems are gone: indices reused by later systems are not the effects'.
void Effect_ForgetSystems();
// The two effect systems, -1 until made.
int32_t Effect_LowerSystem();
int32_t Effect_UpperSystem();
