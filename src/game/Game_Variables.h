#pragma once
// The game's built-in variables: the instance's own, the event, the room and game-state ones.

// Bind the game instance's variables and the event variables to their routines.
void InstanceVariables_Bind();
void EventVariables_Bind();
// Binds the phy_ variables of an instance's body (Physics_Variables.cpp).
void PhysicsVariables_Bind();
// Binds the room and game-state variables (room, room_speed, fps, delta_time, score, ...).
void GameVariables_Bind();
// Binds the score display, error, clock, instance list, renderer, identity and folder variables.
void GameStateVariables_Bind();
