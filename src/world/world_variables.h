// The world's part of the built-in variable table: the instance variables,
// the globals over the running room and event, and the target hooks through
// which variable access finds instances. Registered at start-up.
#pragma once

// Binds the instance variables (x, y, sprite_index, ... and the physics rows).
void InstanceVariables_Bind();
// Binds the globals over the running room and the running event.
void RoomVariables_Bind();
// Registers the target hooks of variable access.
void VariableTargets_Register();
