; The demo game's code: one controller object that greets, makes three sparks, counts its frames,
; deactivates the sparks and ends the game.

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
    ; three sparks, at x 40, 80 and 120
    pushi.e 1
    conv.i.v
    pushi.e 0
    conv.i.v
    pushi.e 20
    conv.i.v
    pushi.e 40
    conv.i.v
    call.i instance_create_depth, 4
    popz.v
    pushi.e 1
    conv.i.v
    pushi.e 0
    conv.i.v
    pushi.e 20
    conv.i.v
    pushi.e 80
    conv.i.v
    call.i instance_create_depth, 4
    popz.v
    pushi.e 1
    conv.i.v
    pushi.e 0
    conv.i.v
    pushi.e 20
    conv.i.v
    pushi.e 120
    conv.i.v
    call.i instance_create_depth, 4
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
    ; at frame 5 the sparks are put to sleep
    push.v global.frames
    pushi.e 5
    set.i.v ==
    bf sparks_done
    pushi.e 1
    conv.i.v
    call.i instance_deactivate_object, 1
    popz.v
    pushi.e 1
    conv.i.v
    call.i instance_number, 1
    pushi.e 0
    set.i.v ==
    bf sparks_done
    push.s "Demo: the sparks are deactivated"
    conv.s.v
    call.i show_debug_message, 1
    popz.v
sparks_done:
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
