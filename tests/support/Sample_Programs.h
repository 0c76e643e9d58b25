#pragma once
// Assembly texts that several tests build game data files from.

// Two code entries: main calls a built-in and the script "helper", stores a user variable twice
// and reads the built-in x; main is the global-initialisation code.
inline constexpr const char* kSampleProgram = R"(
.code main
    push.s "hello"
    conv.s.v
    call.i show_debug_message, 1
    popz.v
    pushi.e 3
    conv.i.v
    pop.v.v self.hits
    push.v self.x
    pop.v.v self.hits
    call.i helper, 0
    popz.v
    exit.i
.code helper args=2
    pushi.e 1
    conv.i.v
    ret.v
.script helper helper
.globalinit main
)";

// Branches back and to the end of the block, a with-block left early, and a nested entry.
inline constexpr const char* kLoopsProgram = R"(
.code loops
top:
    pushi.e 1
    bf end
    pushi.e -4
    pushenv body
body:
    popenv exit
    b top
end:
.entry inner
    exit.i
)";
