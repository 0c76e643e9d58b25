#pragma once
#include <vector>
// Variable access by where a variable lives: one object, the global object and the global scope
// chain, object indices, instance ids and all instances.

#include "vm/RValue.h"

#include <cstdint>

class ZqObjectBase;
class IBuffer;

// Set when a scope names no qualifying instance.
extern bool g_AccessInstanceMissing;

// Whether id names a built-in variable of obj's own (obj an instance): read and written through
// the built-in's getter and setter.
bool IsInstanceBuiltin(ZqObjectBase* obj, int32_t id);
bool ReadObjectVariable(ZqObjectBase* obj, int32_t id, int32_t index, RValue* out, bool forWrite, bool grow);
// Raises (through the instances' owner, refuseManagedWrite) a write to an instance of a managed
// object type while g_ManagedWritesRefused is set.
bool WriteObjectVariable(ZqObjectBase* obj, int32_t id, int32_t index, RValue* value);
// Set while a rollback game refuses writes to its managed instances (its draw stage, its updates
// before the start): the interpreter's direct member stores then leave every write to
// WriteObjectVariable.
extern bool g_ManagedWritesRefused;
bool ReadScopeVariable(int32_t scope, int32_t id, int32_t index, RValue* out, bool forWrite, bool grow);
bool WriteScopeVariable(int32_t scope, int32_t id, int32_t index, RValue* value);

bool ReadGlobalVariable(int32_t id, int32_t index, RValue* out, bool forWrite, bool grow);
void WriteGlobalVariable(int32_t id, int32_t index, RValue* value);
bool ReadGlobalScopeVariable(int32_t id, int32_t index, RValue* out);
void WriteGlobalScopeChain(int32_t id, int32_t index, RValue* value);
bool DeleteFromGlobalScopeChain(int32_t id, int32_t index);

uint8_t IsGlobalVarFlagged(int32_t id);

void GlobalVarFlags_Set(int32_t id, uint8_t flag);
// The whole flag table, which a saved game writes and reads back as it stands.
std::vector<uint8_t>& GlobalVarFlags();

// The own cell of an object for a variable id, or null; never creates one.
RValue* FindOwnCell(ZqObjectBase* obj, int32_t id);

void GlobalVarFlags_Init();
