// The value tests name variables the way game data of the current code format does.
#include "vm/Code_Variable.h"

namespace {
const bool s_newCodeFormat = (g_NewCodeFormat = true);
}
