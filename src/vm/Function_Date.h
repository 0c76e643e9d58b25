#pragma once
// Calendar dates for scripts: a date is the number of days since 1899-12-30 00:00, its fraction
// the time of day (25569.0 is 1970-01-01 00:00).
#include "vm/Function_Table.h"

#include <cstdint>
#include <ctime>

// 1 local (initial), 0 UTC.
extern unsigned char g_DateTimezoneLocal;

// The current time broken down in the current time-zone mode.
struct tm Date_CurrentTm();
bool Date_IsLeapYear(int year);
// Seconds from the start of the year to that moment, less one day (month 1-12); 0 for a negative year.
int32_t Date_SecondsIntoYear(int year, int month, int day, int hour, int minute, int second);

// The built date routines of the misc family.
BuiltinRoutines Date_Routines();
