; Instances made and ended as fast as the collector frees them, while the freeing thread finishes
; the dead ones: every step the driver makes 300 instances and moves the sleep margin; each new
; instance sets its depth and then changes its object or destroys itself; the changed ones are
; deactivated and activated again, set their depth and destroy themselves. The game ends itself
; after 600 frames and says so.

.code driver_create
    pushi.e 1
    conv.i.v
    call.i gc_enable, 1
    popz.v
    push.s "MultithreadGCOn"
    conv.s.v
    call.i debug_event, 1
    popz.v
    pushi.e 0
    pop.v.i global.frames

.code driver_step
    push.v global.frames
    pushi.e 1
    add.i.v
    pop.v.v global.frames
    pushi.e 0
    pop.v.i local.n
make:
    pushl.v local.n
    pushi.e 300
    set.i.v <
    bf made
    pushi.e 1
    conv.i.v
    pushi.e 0
    conv.i.v
    pushi.e 240
    conv.i.v
    call.i random, 1
    pushi.e 320
    conv.i.v
    call.i random, 1
    call.i instance_create_depth, 4
    popz.v
    pushl.v local.n
    pushi.e 1
    add.i.v
    pop.v.v local.n
    b make
made:
    pushi.e 2
    conv.i.v
    call.i instance_deactivate_object, 1
    popz.v
    pushi.e 2
    conv.i.v
    call.i instance_activate_object, 1
    popz.v
    ; a margin of 1 to 5 ms
    push.v global.frames
    pushi.e 5
    mod.i.v
    pushi.e 1
    add.i.v
    call.i display_set_sleep_margin, 1
    popz.v
    push.v global.frames
    pushi.e 600
    set.i.v ==
    bf running
    push.s "instance churn: 600 frames ran"
    conv.s.v
    call.i show_debug_message, 1
    popz.v
    pushi.e 0
    conv.i.v
    call.i game_end, 1
    popz.v
running:

.code churn_step
    pushi.e 1000
    conv.i.v
    call.i random, 1
    pop.v.v self.depth
    pushi.e 1
    conv.i.v
    call.i irandom, 1
    pushi.e 0
    set.i.v ==
    bf destroy
    pushi.e 0
    conv.i.v
    pushi.e 2
    conv.i.v
    call.i instance_change, 2
    popz.v
    exit.i
destroy:
    call.i instance_destroy, 0
    popz.v

.code changed_step
    pushi.e 1000
    conv.i.v
    call.i random, 1
    pop.v.v self.depth
    call.i instance_destroy, 0
    popz.v
