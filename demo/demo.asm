; The demo game's code: one controller object that greets, counts its frames and ends the game.

.code init_globals
    pushi.e 0
    pop.v.i global.frames
.globalinit init_globals

.code controller_create
    push.s "Demo: the controller is created"
    conv.s.v
    call.i show_debug_message, 1
    popz.v

.code game_start
    push.s "Demo: the game starts"
    conv.s.v
    call.i show_debug_message, 1
    popz.v

.code room_start
    push.s "Demo: the room starts"
    conv.s.v
    call.i show_debug_message, 1
    popz.v
    push.s "Demo: its caption is "
    push.v builtin.room_caption
    add.v.s
    call.i show_debug_message, 1
    popz.v

.code controller_step
    push.v global.frames
    pushi.e 1
    add.i.v
    pop.v.v global.frames
    push.v global.frames
    pushi.e 10
    set.i.v ==
    bf done
    push.s "Demo: ten frames ran, ending the game"
    conv.s.v
    call.i show_debug_message, 1
    popz.v
    pushi.e 0
    conv.i.v
    call.i game_end, 1
    popz.v
done:

.code game_end_event
    push.s "Demo: the game ends"
    conv.s.v
    call.i show_debug_message, 1
    popz.v
