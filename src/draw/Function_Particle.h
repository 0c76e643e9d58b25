#pragma once
// Built-in family: particle types, systems and emitters. The order fixes the ids.

void Function_Particle_Init();
