// Date built-ins. Everything goes through the C library's 64-bit time functions, in local time
// or UTC as the script chooses.
#include "vm/Function_Date.h"

#include "core/User_Locale.h"
#include "vm/Builtin_Args.h"
#include "vm/Function_Table.h"
#include "vm/RuntimeError.h"

#include <cmath>
#include <cstdint>
#include <ctime>

// Non-zero selects local time, zero UTC. The script's value is the reverse: date_set_timezone(0)
// stores 1 here.
unsigned char g_DateTimezoneLocal = 1;

namespace {

using Args = RValue*;

// The date number of 1 January 1970. Dates count days, with the time of day as the fraction.
constexpr double kUnixEpochDate = 25569.0;
constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int DaysInMonth(int year, int month0)
{
    // Months are counted from 0 here, so 1 is February; the caller must keep month0 within 0 to
    // 11.
    return month0 == 1 && Date_IsLeapYear(year) ? 29 : kDaysInMonth[month0];
}

double DateOfSeconds(int64_t seconds)
{
    // The extra half second protects the round trip through a double, because SecondsOf truncates.
    // Second 86400 becomes about 25570.0000058, which converts back to 86400.5 and so to 86400;
    // without it, a rounding error downwards would lose a second.
    return (static_cast<double>(seconds) + 0.5) / 86400.0 + kUnixEpochDate;
}

// The date as seconds since 1970, or false when it is before 1970 or too far on to break down.
bool SecondsOf(double date, int64_t* seconds)
{
    double s = (date - kUnixEpochDate) * 86400.0;
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // upper bound keeps the cast to int64_t in range.
    if (!(s >= 0.0 && s < 9.0e15))
        return false;
    *seconds = static_cast<int64_t>(s);
    return true;
}

bool BreakDown(int64_t seconds, bool local, struct tm* out)
{
    time_t t = static_cast<time_t>(seconds);
    // The library returns null when the year does not fit the int in struct tm.
    return (local ? localtime_r(&t, out) : gmtime_r(&t, out)) != nullptr;
}

// The date broken down in the current mode; false when the conversion yields nothing.
bool DateToTm(double date, struct tm* out)
{
    int64_t seconds;
    return SecondsOf(date, &seconds) && BreakDown(seconds, g_DateTimezoneLocal != 0, out);
}

void Number(RValue& r, double d)
{
    RValue_SetReal(&r, d);
}

double DateArg(Args a) { return ZqGR(a, 0); }

int YearOf(const struct tm& t) { return t.tm_year + 1900; }

int32_t SecondsIntoYear(const struct tm& t, int extraDay)
{
    return Date_SecondsIntoYear(YearOf(t), t.tm_mon + 1, t.tm_mday + extraDay, t.tm_hour, t.tm_min, t.tm_sec);
}

// A getter of one field of the broken-down date, with its fallback.
template <int (*Field)(const struct tm&), int Fallback> void F_Get(RValue& r, CInstance*, CInstance*, int, Args a)
{
    struct tm t;
    // Fallback is the answer for a date that cannot be broken down, such as one before 1970; the
    // routine table picks it per getter.
    Number(r, DateToTm(DateArg(a), &t) ? Field(t) : Fallback);
}

int Year(const struct tm& t) { return YearOf(t); }
int Month(const struct tm& t) { return t.tm_mon + 1; }
int Day(const struct tm& t) { return t.tm_mday; }
int Hour(const struct tm& t) { return t.tm_hour; }
int Minute(const struct tm& t) { return t.tm_min; }
int Second(const struct tm& t) { return t.tm_sec; }
int Weekday(const struct tm& t) { return t.tm_wday; }
// The extra day cancels the one Date_SecondsIntoYear takes off, so the count starts at 1: midnight
// on 1 January gives 86400 / 86400 = 1.
int DayOfYear(const struct tm& t) { return SecondsIntoYear(t, 1) / 86400; }
// Plain sevenths of the day of the year, not calendar weeks: 1 to 6 January are week 0 and 7
// January begins week 1.
int Week(const struct tm& t) { return DayOfYear(t) / 7; }
int HourOfYear(const struct tm& t) { return SecondsIntoYear(t, 0) / 3600; }
int MinuteOfYear(const struct tm& t) { return SecondsIntoYear(t, 0) / 60; }
int SecondOfYear(const struct tm& t) { return SecondsIntoYear(t, 0); }
int MonthDays(const struct tm& t) { return DaysInMonth(YearOf(t), t.tm_mon); }

// The month's length holds for dates the time functions cannot break down (before 1970): the
// day number is placed on the proleptic Gregorian calendar directly.
void F_DaysInMonth(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const double date = DateArg(a);
    struct tm t;
    if (DateToTm(date, &t)) {
        Number(r, MonthDays(t));
        return;
    }
    // Keeps the cast to int64_t and the later cast of the year to int in range; NaN fails the
    // comparison and ends here as well.
    if (!(std::fabs(date) < 1.0e9)) {
        Number(r, 0);
        return;
    }
    // Days since 1 March of year 0, in 400-year eras of 146,097 days.
    const int64_t days = static_cast<int64_t>(std::floor(date)) - static_cast<int64_t>(kUnixEpochDate) + 719468;
    // Division truncates towards zero, so negative days are shifted first to round down. That
    // keeps dayOfEra within 0 to 146096.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days before dividing by 365. For date 25568, 31 December 1969, days is
    // 719467, era 4 and dayOfEra 135079, so yearOfEra is (135079 - 92 + 3 - 0) / 365 = 369.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Five months from March on span 153 days, which this formula turns into a month number. In
    // the same example dayOfYear is 305, and (1525 + 2) / 153 = 9 means December, month0 11.
    const int64_t marchMonth = (5 * dayOfYear + 2) / 153; // 0 is March
    const int month0 = static_cast<int>(marchMonth < 10 ? marchMonth + 2 : marchMonth - 10);
    // The era's years begin in March, so January and February belong to the next calendar year.
    // December in the example stays in 369 + 4 * 400 = 1969.
    const int64_t year = yearOfEra + era * 400 + (month0 < 2 ? 1 : 0);
    Number(r, DaysInMonth(static_cast<int>(year), month0));
}
int YearDays(const struct tm& t) { return Date_IsLeapYear(YearOf(t)) ? 366 : 365; }
int LeapYear(const struct tm& t) { return Date_IsLeapYear(YearOf(t)) ? 1 : 0; }

void F_CurrentDatetime(RValue& r, CInstance*, CInstance*, int, Args)
{
    Number(r, DateOfSeconds(static_cast<int64_t>(std::time(nullptr))));
}

void F_CreateDatetime(RValue& r, CInstance*, CInstance*, int, Args a)
{
    struct tm t = {};
    int year = ZqGI32(a, 0);
    // Years before 1900 are taken as 1900. Other fields may lie outside their range, as the
    // library carries them over: month 13 becomes January of the next year.
    t.tm_year = year - 1900 < 0 ? 0 : year - 1900;
    t.tm_mon = ZqGI32(a, 1) - 1;
    t.tm_mday = ZqGI32(a, 2);
    t.tm_hour = ZqGI32(a, 3);
    t.tm_min = ZqGI32(a, 4);
    t.tm_sec = ZqGI32(a, 5);
    // A negative value lets mktime work out whether daylight saving time applies to that date.
    t.tm_isdst = -1;
    time_t seconds = g_DateTimezoneLocal ? mktime(&t) : timegm(&t);
    // Set ahead of the test below, so a date before 1970 reports the error and still returns 0.
    Number(r, 0.0);
    // The library converts dates before 1970 too, but those are not representable as dates here.
    if (seconds < 0) {
        RuntimeError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        return;
    }
    Number(r, DateOfSeconds(seconds));
}

void F_ValidDatetime(RValue& r, CInstance*, CInstance*, int, Args a)
{
    int year = ZqGI32(a, 0);
    int month = ZqGI32(a, 1);
    int day = ZqGI32(a, 2);
    // As unsigned numbers, negative values become huge (-1 is 4294967295), so a single upper limit
    // per field refuses them too.
    uint32_t hour = static_cast<uint32_t>(ZqGI32(a, 3));
    uint32_t minute = static_cast<uint32_t>(ZqGI32(a, 4));
    uint32_t second = static_cast<uint32_t>(ZqGI32(a, 5));
    // The month test must come before DaysInMonth, which uses the month as a table index.
    bool valid = year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month - 1) &&
                 hour <= 23 && minute <= 59 && second <= 59;
    Number(r, valid ? 1.0 : 0.0);
}

enum class Field { Year, Month, Day, Hour, Minute, Second };

// Always in UTC, whatever the mode: the library normalises overflowing fields.
template <Field F, int Scale> void F_Inc(RValue& r, CInstance*, CInstance*, int, Args a)
{
    double date = ZqGR(a, 0);
    // Widened before scaling, so a large number of weeks times 7 does not overflow 32 bits.
    int64_t amount = int64_t(ZqGI32(a, 1)) * Scale;
    int64_t seconds;
    struct tm t;
    // The result for the early returns below: a date that cannot be broken down, or a field sum
    // outside the int range.
    Number(r, -1.0);
    if (!SecondsOf(date, &seconds) || !BreakDown(seconds, false, &t))
        return;
    int* field = F == Field::Year ? &t.tm_year : F == Field::Month ? &t.tm_mon : F == Field::Day ? &t.tm_mday
               : F == Field::Hour ? &t.tm_hour : F == Field::Minute ? &t.tm_min : &t.tm_sec;
    int64_t sum = *field + amount;
    if (sum < INT32_MIN || sum > INT32_MAX)
        return;
    *field = static_cast<int>(sum);
    // Carries the changed field into the others. 31 January 2023 plus one month is first 31
    // February and comes out as 3 March.
    time_t back = timegm(&t);
    if (back == static_cast<time_t>(-1) && t.tm_year < 70)
        return;
    Number(r, DateOfSeconds(back));
}

template <int Numerator, int Denominator> void F_Span(RValue& r, CInstance*, CInstance*, int, Args a)
{
    // Reading argument 0 into a local fixes the order of the two reads, which the operands of a
    // subtraction would leave open. The span has no sign and keeps its fraction: half a day gives
    // 720 minutes.
    double x = ZqGR(a, 0);
    Number(r, std::fabs(x - ZqGR(a, 1)) * (static_cast<double>(Numerator) / Denominator));
}

void F_YearSpan(RValue& r, CInstance*, CInstance*, int, Args a)
{
    double x = ZqGR(a, 0);
    // The factor is 1 / 365.25, an average year, so 365 days give about 0.9993 and not 1.
    Number(r, std::fabs(x - ZqGR(a, 1)) * 0.0027378507871321013);
}

void F_MonthSpan(RValue& r, CInstance*, CInstance*, int, Args a)
{
    double x = ZqGR(a, 0);
    // The factor is 1 / 30.4375, a twelfth of 365.25 days, whatever months the dates fall in.
    Number(r, std::fabs(x - ZqGR(a, 1)) * 0.03285420944558522);
}

void F_WeekSpan(RValue& r, CInstance*, CInstance*, int, Args a)
{
    double x = ZqGR(a, 0);
    Number(r, std::fabs(x - ZqGR(a, 1)) * 0.14285714285714285);
}

double Order(double x, double y)
{
    // NaN is neither greater nor less, so it compares as equal.
    return x > y ? 1.0 : (x < y ? -1.0 : 0.0);
}

void F_CompareDatetime(RValue& r, CInstance*, CInstance*, int, Args a)
{
    double x = ZqGR(a, 0);
    Number(r, Order(x, ZqGR(a, 1)));
}

void F_CompareDate(RValue& r, CInstance*, CInstance*, int, Args a)
{
    int32_t x = ZqGI32(a, 0);
    Number(r, Order(x, ZqGI32(a, 1)));
}

double TimeOf(double d)
{
    double whole;
    // Keeps the fraction with the sign of the date: 25570.75 gives 0.75, which is 18:00, and -1.25
    // gives -0.25.
    return std::modf(d, &whole);
}

void F_CompareTime(RValue& r, CInstance*, CInstance*, int, Args a)
{
    double x = TimeOf(ZqGR(a, 0));
    Number(r, Order(x, TimeOf(ZqGR(a, 1))));
}

void F_DateOf(RValue& r, CInstance*, CInstance*, int, Args a) { Number(r, ZqGI32(a, 0)); }
void F_TimeOf(RValue& r, CInstance*, CInstance*, int, Args a) { Number(r, TimeOf(ZqGR(a, 0))); }

void F_IsToday(RValue& r, CInstance*, CInstance*, int, Args a)
{
    struct tm t;
    struct tm now = Date_CurrentTm();
    // Both sides are broken down in the current mode, so the day changes at local or UTC midnight
    // accordingly. A date that cannot be broken down is not today.
    bool today = DateToTm(DateArg(a), &t) && t.tm_year == now.tm_year && t.tm_mon == now.tm_mon &&
                 t.tm_yday == now.tm_yday;
    Number(r, today ? 1.0 : 0.0);
}

template <char Conversion> void F_DateString(RValue& r, CInstance*, CInstance*, int, Args a)
{
    struct tm t;
    if (!DateToTm(DateArg(a), &t)) {
        RValue_SetString(&r, "invalid time");
        return;
    }
    const char format[] = {'%', Conversion, '\0'};
    char out[1024];
    // On a zero return the buffer's contents are unspecified, so it is made an empty string before
    // use.
    if (strftime_l(out, sizeof out, format, &t, UserLocale()) == 0)
        out[0] = '\0';
    RValue_SetString(&r, out);
}

void F_SetTimezone(RValue& r, CInstance*, CInstance*, int, Args a)
{
    g_DateTimezoneLocal = ZqGI32(a, 0) == 0 ? 1 : 0;
    Number(r, 0.0);
}

void F_GetTimezone(RValue& r, CInstance*, CInstance*, int, Args) { Number(r, g_DateTimezoneLocal ? 0.0 : 1.0); }

// Several names share one template: a week is added as 7 days, and the span routines differ in
// their units per day. The second argument of F_Get is the fallback: -1 for most calendar fields,
// 0 for the counts into the year and 365 for the year's length.
constexpr BuiltinRoutine kRoutines[] = {
    {"date_current_datetime", F_CurrentDatetime}, {"date_create_datetime", F_CreateDatetime},
    {"date_valid_datetime", F_ValidDatetime}, {"date_inc_year", F_Inc<Field::Year, 1>},
    {"date_inc_month", F_Inc<Field::Month, 1>}, {"date_inc_week", F_Inc<Field::Day, 7>},
    {"date_inc_day", F_Inc<Field::Day, 1>}, {"date_inc_hour", F_Inc<Field::Hour, 1>},
    {"date_inc_minute", F_Inc<Field::Minute, 1>}, {"date_inc_second", F_Inc<Field::Second, 1>},
    {"date_get_year", F_Get<Year, -1>}, {"date_get_month", F_Get<Month, -1>}, {"date_get_week", F_Get<Week, -1>},
    {"date_get_day", F_Get<Day, -1>}, {"date_get_hour", F_Get<Hour, -1>}, {"date_get_minute", F_Get<Minute, -1>},
    {"date_get_second", F_Get<Second, -1>}, {"date_get_weekday", F_Get<Weekday, -1>},
    {"date_get_day_of_year", F_Get<DayOfYear, 0>}, {"date_get_hour_of_year", F_Get<HourOfYear, 0>},
    {"date_get_minute_of_year", F_Get<MinuteOfYear, 0>}, {"date_get_second_of_year", F_Get<SecondOfYear, 0>},
    {"date_year_span", F_YearSpan}, {"date_month_span", F_MonthSpan}, {"date_week_span", F_WeekSpan},
    {"date_day_span", F_Span<1, 1>}, {"date_hour_span", F_Span<24, 1>}, {"date_minute_span", F_Span<1440, 1>},
    {"date_second_span", F_Span<86400, 1>}, {"date_compare_datetime", F_CompareDatetime},
    {"date_compare_date", F_CompareDate}, {"date_compare_time", F_CompareTime}, {"date_date_of", F_DateOf},
    {"date_time_of", F_TimeOf}, {"date_datetime_string", F_DateString<'c'>},
    {"date_date_string", F_DateString<'x'>}, {"date_time_string", F_DateString<'X'>},
    {"date_days_in_month", F_DaysInMonth}, {"date_days_in_year", F_Get<YearDays, 365>},
    {"date_leap_year", F_Get<LeapYear, 0>}, {"date_is_today", F_IsToday}, {"date_set_timezone", F_SetTimezone},
    {"date_get_timezone", F_GetTimezone},
};

} // namespace

struct tm Date_CurrentTm()
{
    // Zeroed first, so the caller gets defined fields even if the conversion fails.
    struct tm t = {};
    BreakDown(static_cast<int64_t>(std::time(nullptr)), g_DateTimezoneLocal != 0, &t);
    return t;
}

bool Date_IsLeapYear(int year)
{
    // Century years need to divide by 400: 2000 is a leap year, 1900 is not.
    return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0);
}

int32_t Date_SecondsIntoYear(int year, int month, int day, int hour, int minute, int second)
{
    if (year < 0)
        return 0;
    int64_t days = day;
    // Adds the months before the given one; month 1 adds none, and the limit on m keeps a month
    // past 12 inside the table.
    for (int m = 0; m < month - 1 && m < 12; ++m)
        days += DaysInMonth(year, m);
    // Day 1 is the start of the year, hence one day less. For 1 March 2024 at midnight days is 1 +
    // 31 + 29 = 61, and the result is 60 * 86400 = 5184000.
    return static_cast<int32_t>(second + 60 * int64_t(minute) + 3600 * int64_t(hour) + 86400 * days - 86400);
}

BuiltinRoutines Date_Routines()
{
    return kRoutines;
}
