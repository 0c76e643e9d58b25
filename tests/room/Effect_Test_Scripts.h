#pragma once
// Assembly of a script effect for the layer effect tests: the constructor _effect_count makes a
// struct whose "step" counts in global.steps and whose "cleanup" prints "cleanup"; and
// _effect_params, a constructor of an empty struct.

inline const char* const kEffectScripts = R"(
.code _effect_count
    push.i 100001
    conv.i.v
    call.i @@NullObject@@, 0
    call.i method, 2
    pop.v.v self.step
    push.i 100002
    conv.i.v
    call.i @@NullObject@@, 0
    call.i method, 2
    pop.v.v self.cleanup
    exit.i
.script _effect_count _effect_count constructor
.code count_step
    push.v global.steps
    pushi.e 1
    conv.i.v
    add.v.v
    pop.v.v global.steps
    exit.i
.script count_step count_step
.code count_cleanup
    push.s "cleanup"
    conv.s.v
    call.i show_debug_message, 1
    popz.v
    exit.i
.script count_cleanup count_cleanup
.code _effect_params
    exit.i
.script _effect_params _effect_params constructor
)";
