#pragma once
// What the gc_* built-ins reach of the collector: its control state and generation records
// (vm/GC_Main.h, vm/GC_Object.h; the automatic-collection flag is the command line's
// g_GarbageCollection) and the freeing thread's last work time (vm/GC_Thread.h).
#include "core/CommandLine_Switches.h"
#include "vm/GC_Main.h"
#include "vm/GC_Object.h"
#include "vm/GC_Thread.h"
