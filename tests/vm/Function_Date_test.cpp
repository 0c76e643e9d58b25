// Expected dates come from Python's datetime: (seconds since 1970 + 0.5) / 86400 + 25569.
#include "Builtin_Call.h"

#include "vm/Function_Date.h"
#include "shell/Function_Misc.h"

#include <cstdlib>
#include <ctime>

namespace {

// Fixes the process time zone to UTC and the date setting to 1 before each test, so that results
// do not depend on the machine, and restores the zone afterwards.
class DateBuiltins : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Function_Misc_Init();
        const char* tz = std::getenv("TZ");
        // Copied because setenv may invalidate the pointer from getenv. m_hadTz keeps an unset TZ
        // apart from an empty one, which TearDown must restore differently.
        m_savedTz = tz != nullptr ? tz : "";
        m_hadTz = tz != nullptr;
        SetZone("UTC0");
        g_DateTimezoneLocal = 1;
    }
    void TearDown() override
    {
        if (m_hadTz)
            setenv("TZ", m_savedTz.c_str(), 1);
        else
            unsetenv("TZ");
        // The C library keeps the zone it last read, so a changed TZ needs this call to take
        // effect.
        tzset();
        g_DateTimezoneLocal = 1;
        BuiltinTest::TearDown();
    }
    static void SetZone(const char* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }
    double Date(std::initializer_list<double> fields)
    {
        Call call;
        for (double f : fields)
            call.args.push_back(Number(f));
        Run(call, "date_create_datetime");
        return call.result.val;
    }
    double Get(const char* name, double date) { return Num(name, {Number(date)}); }

    std::string m_savedTz;
    bool m_hadTz = false;
};

TEST_F(DateBuiltins, CreateAndSplit)
{
    Num("date_set_timezone", {Number(1)});
    EXPECT_EQ(Num("date_get_timezone", {}), 1.0);
    EXPECT_DOUBLE_EQ(Date({1970, 1, 1, 0, 0, 0}), 25569.00000578704);
    // 15 February 2000 is 11002 days after 1970, and noon adds a half: 25569 + 11002.5 = 36571.5,
    // plus the half second.
    double d = Date({2000, 2, 15, 12, 0, 0});
    EXPECT_DOUBLE_EQ(d, 36571.500005787035);
    // Day of year counts from 1 (31 + 15 = 46), while hours, minutes and seconds of the year count
    // from 0, with 45 full days before this one. Weekday 2 is Tuesday, so Sunday is 0.
    struct Case {
        const char* name;
        double expected;
    } cases[] = {
        {"date_get_year", 2000}, {"date_get_month", 2}, {"date_get_day", 15}, {"date_get_hour", 12},
        {"date_get_minute", 0}, {"date_get_second", 0}, {"date_get_weekday", 2}, {"date_days_in_month", 29},
        {"date_days_in_year", 366}, {"date_leap_year", 1}, {"date_get_day_of_year", 46}, {"date_get_week", 6},
        {"date_get_hour_of_year", 45 * 24 + 12}, {"date_get_minute_of_year", (45 * 24 + 12) * 60},
        {"date_get_second_of_year", (45 * 24 + 12) * 3600},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Get(c.name, d), c.expected) << c.name;
    EXPECT_EQ(Get("date_get_day_of_year", Date({2024, 1, 1, 0, 0, 0})), 1.0);
    // The expected weeks fit the day of the year divided by 7 and cut off: 6 / 7 gives 0, 7 / 7
    // gives 1, and 46 / 7 above gives 6.
    EXPECT_EQ(Get("date_get_week", Date({2024, 1, 6, 23, 0, 0})), 0.0);
    EXPECT_EQ(Get("date_get_week", 45298.27101273148), 1.0); // 2024-01-07 06:30:15
    // The year is 2070, past what a signed 32-bit count of seconds can hold, and not a leap year.
    EXPECT_EQ(Get("date_days_in_month", Date({1900 + 170, 2, 10, 0, 0, 0})), 28.0);
    EXPECT_EQ(Str("date_datetime_string", {Number(d)}), "Tue Feb 15 12:00:00 2000");
    EXPECT_EQ(Str("date_date_string", {Number(d)}), "02/15/00");
    EXPECT_EQ(Str("date_time_string", {Number(d)}), "12:00:00");
}

TEST_F(DateBuiltins, BeforeNineteenSeventyKeepsTheFallbacks)
{
    Num("date_set_timezone", {Number(1)});
    // Day 20000 lies before 25569, the first day of 1970. Scripts get these fixed values instead
    // of an error; only creating such a date raises one.
    EXPECT_EQ(Get("date_get_year", 20000.0), -1.0);
    EXPECT_EQ(Get("date_get_weekday", 20000.0), -1.0);
    EXPECT_EQ(Get("date_days_in_year", 20000.0), 365.0);
    EXPECT_EQ(Get("date_get_day_of_year", 20000.0), 0.0);
    EXPECT_EQ(Num("date_inc_day", {Number(20000.0), Number(1)}), -1.0);
    EXPECT_EQ(Str("date_date_string", {Number(20000.0)}), "invalid time");
    const char* message = "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect";
    // One second before 1970 starts, the closest date that must be refused.
    EXPECT_EQ(Error("date_create_datetime", {Number(1969), Number(12), Number(31), Number(23), Number(59), Number(59)}),
              message);
    EXPECT_EQ(Error("date_create_datetime", {Number(1950), Number(6), Number(1), Number(0), Number(0), Number(0)}),
              message);
}

TEST_F(DateBuiltins, FebruaryFollowsTheCalendarBeforeAndAfter1970)
{
    Num("date_set_timezone", {Number(1)});
    // The dates fall in 1900, 2000, 2100, 1600 and 1700: only 2000 and 1600 divide by 400, so only
    // they have 29 days. The last, day 32, is 31 January 1900 and checks a month other than
    // February.
    const struct {
        double date; // 15 February
        double days;
    } cases[] = {{47, 28}, {36571.5, 29}, {73096.5, 28}, {-109526, 29}, {-73001, 28}, {32, 31}};
    for (const auto& c : cases)
        EXPECT_EQ(Get("date_days_in_month", c.date), c.days) << c.date;
}

TEST_F(DateBuiltins, DatesNextToTheEpochStayIn1970)
{
    Num("date_set_timezone", {Number(1)});
    EXPECT_EQ(Get("date_get_year", 25569.00005), 1970.0);
    EXPECT_EQ(Get("date_get_year", 25569.0), 1970.0);
    // 0.00005 of a day is 4.32 seconds, which is cut to 4.
    EXPECT_EQ(Get("date_get_second", 25569.00005), 4.0);
}

TEST_F(DateBuiltins, IncrementsWorkInUtcAndNormalise)
{
    SetZone("ABC-2"); // two hours east of UTC
    double jan31 = 44957.000005787035; // 2023-01-31 00:00 UTC
    // One month on gives 31 February; 2023 has 28 days there, so the three extra days carry into 3
    // March.
    double next = Num("date_inc_month", {Number(jan31), Number(1)});
    Num("date_set_timezone", {Number(1)});
    EXPECT_EQ(Get("date_get_month", next), 3.0);
    EXPECT_EQ(Get("date_get_day", next), 3.0);
    double hour = Num("date_inc_hour", {Number(jan31), Number(5)});
    EXPECT_EQ(Get("date_get_hour", hour), 5.0);
    Num("date_set_timezone", {Number(0)});
    EXPECT_EQ(Num("date_get_timezone", {}), 0.0);
    EXPECT_EQ(Get("date_get_hour", hour), 7.0); // local time reads two hours on
    // The same increment under the other setting gives the same number: the setting changes how a
    // date is read, not how it is moved.
    EXPECT_EQ(Num("date_inc_hour", {Number(jan31), Number(5)}), hour);
}

TEST_F(DateBuiltins, ValidityComparisonsAndSpans)
{
    auto valid = [this](double y, double mo, double d, double h, double mi, double s) {
        return Num("date_valid_datetime", {Number(y), Number(mo), Number(d), Number(h), Number(mi), Number(s)});
    };
    EXPECT_EQ(valid(2023, 2, 29, 0, 0, 0), 0.0);
    EXPECT_EQ(valid(1969, 12, 31, 23, 59, 59), 0.0);
    EXPECT_EQ(valid(2024, 2, 29, 23, 59, 59), 1.0);
    EXPECT_EQ(valid(2024, 2, 28, -1, 0, 0), 0.0);
    EXPECT_EQ(valid(2024, 13, 1, 0, 0, 0), 0.0);
    // Comparing dates ignores the fraction, so both are day 25569; comparing times ignores the
    // day, so 0.9 is later than 0.1 although its day is earlier.
    EXPECT_EQ(Num("date_compare_date", {Number(25569.9), Number(25569.1)}), 0.0);
    EXPECT_EQ(Num("date_compare_time", {Number(25569.9), Number(25570.1)}), 1.0);
    EXPECT_EQ(Num("date_compare_datetime", {Number(1), Number(2)}), -1.0);
    EXPECT_EQ(Num("date_hour_span", {Number(2), Number(1.5)}), 12.0);
    // Spans are positive whichever date comes first. The expected value is written as a product so
    // that it rounds as the result does, since the comparison is exact.
    EXPECT_EQ(Num("date_week_span", {Number(0), Number(14)}), 14 * 0.14285714285714285);
    EXPECT_EQ(Num("date_date_of", {Number(36571.75)}), 36571.0);
    EXPECT_EQ(Num("date_time_of", {Number(36571.75)}), 0.75);
    double now = Num("date_current_datetime", {});
    EXPECT_EQ(Num("date_is_today", {Number(now)}), 1.0);
}

} // namespace
