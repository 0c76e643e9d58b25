#pragma once
// Filling and delivering one session event: the record lives only for the listener's call.
#include "rollback/Rollback_Backend.h"

void RaiseEvent(SessionListener* listener, RollbackEvent::Code code, int first = 0, int second = 0, int third = 0);
