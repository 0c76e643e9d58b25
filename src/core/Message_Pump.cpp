/*
 * Holds the pump pointer, null until a pump is installed, so PumpMessages does nothing before
 * then.
 */
#include "core/Message_Pump.h"

void (*g_pMessagePump)() = nullptr;
