#pragma once
// The user's default locale (from the environment), for the text built-ins that format or map
// case the user's way. It is used through the C library's _l calls and never installed
// process-wide: other threads run meanwhile.
#include <locale.h>

locale_t UserLocale();
