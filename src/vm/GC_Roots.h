#pragma once
// The objects the collector queues as forced roots at every step while a room is current: the
// instance layer scripts given as script indices run on, the self of layer and camera script
// methods, and the debugger's scratch instance. The rooms fill the table when they are linked
// in; an entry left empty, or answering null, gives no root.

class ZqObjectBase;

struct GCRootHooks
{
    bool (*roomIsCurrent)();
    ZqObjectBase* (*layerScriptInstance)();
    ZqObjectBase* (*scriptMethodSelf)();
    ZqObjectBase* (*debuggerScratchInstance)();
};
extern GCRootHooks g_GCRootHooks;
