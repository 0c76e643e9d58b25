/*
 * Builds the locale once, on the first call, falling back to "C" when newlocale fails.
 */
#include "core/User_Locale.h"

locale_t UserLocale()
{
    static locale_t locale = [] {
        locale_t l = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
        return l != static_cast<locale_t>(0) ? l : newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    }();
    return locale;
}
