#pragma once
// The interpreter's faster ways of running code. Each gives what the plain handlers give one
// instruction at a time; predecoding reads these settings when it decodes a block, so the
// dispatch loop never tests them. Tests turn a way off to compare it with the plain run.

struct VMPaths {
    // Handlers chosen for one form of an instruction: a store into a whole local, a read of a
    // local, its array's element or a struct's member, an int32 converted to a real, a call of
    // a built-in or of a script by its id.
    bool specialisedHandlers = true;
    // Short sequences run by one handler call (see VM_Fused.cpp).
    bool fusedSteps = true;
    // Steps the dispatch loop runs without a handler call: loop tests, script calls and returns.
    bool inPlaceSteps = true;
    // Numeric statements translated into register operations (see VM_Segment.h).
    bool translatedStatements = true;
};

// The settings predecoding reads.
const VMPaths& VM_Paths();
// Changes the settings and drops every block's predecoded tables: each block is decoded afresh
// when it next runs. Only between runs: no code may be running.
void VM_SetPaths(const VMPaths& paths);
