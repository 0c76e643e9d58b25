#pragma once

#include "vm/Function_Table.h"

// One registration routine per built-in family, called in this order while the header chunk is
// read. Each lives with the subsystem that owns the family's built-ins.
void Function_HighScore_Init();   // also loads the highscore table
void Function_Game_Init();
void Function_Math_Init();
void Function_Graphics_Init();
void Function_Action_Init();
void Function_File_Init();
void Function_Resource_Init();
void Function_Interaction_Init();
void Function_D3D_Init();
void Function_Particle_Init();
void Function_Misc_Init();
void Function_Time_Init();
void Function_Data_Structures_Init();
void Function_Sound_Init();
void Function_Physics_Init();
void Function_Gamepad_Init();
void Function_Buffers_Init();      // buffer built-ins, then vertex built-ins
void Function_Networking_Init();
void Function_Shaders_Init();      // shader built-ins, then vertex-format built-ins
void Orvo_Functions_Init();        // platform group with the language built-ins, Windows 8 and UWP stubs,
                                   // then layer built-ins
void Function_Multiplayer_Init();

// Groups of the families above, each registered from its family's routine.
void VertexBuilder_Register();    // from Function_Buffers_Init
void VertexFormat_Register();     // from Function_Shaders_Init
void RegisterLanguageBuiltins();  // from Orvo_Functions_Init
void Win8_Register();             // from Orvo_Functions_Init
// The layer family's table; the sequence code, above the layers, gives its element routines.
void RegisterLayerBuiltins(BuiltinRoutines sequenceRoutines); // from Orvo_Functions_Init
