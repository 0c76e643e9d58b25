#pragma once
// The objects the collector queues as forced roots at every step while a room is current: the
// instance layer scripts given as script indices run on, the self of layer and camera script
// methods, and the debugger's scratch instance. Null when one does not exist.

class ZqObjectBase;

bool GC_RoomIsCurrent();
ZqObjectBase* GC_LayerScriptInstance();
ZqObjectBase* GC_ScriptMethodSelf();
ZqObjectBase* GC_DebuggerScratchInstance();
