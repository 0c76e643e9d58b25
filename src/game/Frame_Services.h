#pragma once
// What the frame calls in subsystems that are built elsewhere: input, drawing, layers,
// collisions, particles, time sources, the collector's step and the recycled script objects.

#include <cstdint>

class CRoom;
class CInstance;

void IO_StartFrame();
void IO_ProcessKeyboardEvents();
void IO_ProcessJoystickEvents();
void IO_ProcessMouseEvents();
bool MainWindowIsActive();
void Room_DrawFrame();
void Room_UpdateLayers(CRoom* room);
void ParticleSystem_UpdateAll();
void GC_Step(int32_t generation);
