/*
 * Drives the date handlers by calling them with real arguments and comparing the reals or texts
 * they return. A date is a count of days whose fraction is the time of day, and a built date
 * carries an extra half second. The fixture puts the library in UTC mode before each test and
 * afterwards restores the TZ variable and local mode, because both are process-wide state. Create
 * builds the dates that most tests then take apart, increment or compare.
 */
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "library/date_functions.h"
#include "library/dates.h"
#include "library_call.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace libtest;

// Half a second as a fraction of a day. It keeps a built date clear of the boundary between two
// seconds, where rounding of the fraction could otherwise yield the second before.
constexpr double kHalfSecond = 0.5 / 86400;

struct DateTest : LibraryTest {
  std::string savedTz;
  // Kept apart from savedTz because an unset TZ and an empty one mean different things to the C
  // library.
  bool hadTz = false;
  void SetUp() override {
    LibraryTest::SetUp();
    const char* tz = std::getenv("TZ");
    hadTz = tz != nullptr;
    // The text is copied since a later setenv may invalidate the pointer getenv returned.
    if (tz) savedTz = tz;
    Date_SetLocalMode(false);
  }
  void TearDown() override {
    if (hadTz) setenv("TZ", savedTz.c_str(), 1);
    else unsetenv("TZ");
    // The C library caches the zone, so it has to be told to read the restored variable again.
    tzset();
    Date_SetLocalMode(true);
    LibraryTest::TearDown();
  }
  static void UseZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
  static double Create(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return CallReal(F_Date_Create_DateTime, {Real(y), Real(mo), Real(d), Real(h), Real(mi), Real(s)});
  }
};

TEST_F(DateTest, ConstructionInUtc) {
  EXPECT_EQ(Create(1970, 1, 1), 25569 + kHalfSecond);
  // A time without a date is placed on day 1, so noon is 1.5.
  EXPECT_NEAR(CallReal(F_Date_Create_Time, {Real(12), Real(0), Real(0)}), 1.5 + kHalfSecond, 1e-9);
  EXPECT_EQ(CallReal(F_Date_Create_Date, {Real(2000), Real(3), Real(1)}), Create(2000, 3, 1));
  // Years below 1900 are taken as 1900 by the datetime form only.
  EXPECT_EQ(Create(1800, 1, 1), Create(1900, 1, 1));
  EXPECT_LT(CallReal(F_Date_Create_Date, {Real(1800), Real(1), Real(1)}), Create(1900, 1, 1));
  // Overflowing fields are normalised.
  EXPECT_EQ(Create(2021, 1, 32), Create(2021, 2, 1));
  EXPECT_FALSE(VMErrorRaised);
  // The one moment timegm answers -1 for is reported; the value of -1 seconds stays.
  EXPECT_EQ(Create(1969, 12, 31, 23, 59, 59), Date_FromSeconds(-1));
  EXPECT_TRUE(VMErrorRaised);
  double now = CallReal(F_Date_Current_DateTime, {});
  // Two seconds of slack cover the added half second and a clock tick between the two calls.
  EXPECT_NEAR(now, Date_FromSeconds(int64_t(time(nullptr))), 2.0 / 86400);
  // Taken apart again, a created date gives its fields back.
  double v = Create(2024, 2, 29, 13, 45, 30);
  struct SField {
    TBuiltinHandler handler;
    double expected;
  };
  // Month and day count from 1, but weekday counts from Sunday as 0 and day of year from 0.
  // February 29 is 31 + 28 = 59, which makes week 59 / 7 = 8 and hour of year 59 * 24 + 13 = 1429.
  const SField fields[] = {{F_Date_Get_Year, 2024},   {F_Date_Get_Month, 2},        {F_Date_Get_Day, 29},
                           {F_Date_Get_Hour, 13},     {F_Date_Get_Minute, 45},      {F_Date_Get_Second, 30},
                           {F_Date_Get_Weekday, 4},   {F_Date_Get_Day_Of_Year, 59}, {F_Date_Get_Week, 8},
                           {F_Date_Get_Hour_Of_Year, 59 * 24 + 13},
                           {F_Date_Get_Minute_Of_Year, (59 * 24 + 13) * 60 + 45},
                           {F_Date_Get_Second_Of_Year, ((59 * 24 + 13) * 60 + 45) * 60 + 30},
                           {F_Date_Days_In_Month, 29}, {F_Date_Days_In_Year, 366},  {F_Date_Leap_Year, 1}};
  for (const SField& f : fields) EXPECT_EQ(CallReal(f.handler, {Real(v)}), f.expected);
}

TEST_F(DateTest, ValidityTable) {
  struct SCase {
    int y, mo, d, h, mi, s;
    bool date, datetime;
  };
  // The date check does not see the time fields, so hour 24 or minute 60 fails just the datetime
  // form. December 31 1969 is a real day but is refused, and 2100 is not a leap year.
  const SCase cases[] = {
      {1969, 12, 31, 0, 0, 0, false, false}, {2000, 2, 29, 0, 0, 0, true, true},  {2100, 2, 29, 0, 0, 0, false, false},
      {2023, 4, 31, 0, 0, 0, false, false},  {2023, 13, 1, 0, 0, 0, false, false}, {2023, 12, 31, 23, 59, 59, true, true},
      {2023, 1, 1, 24, 0, 0, true, false},   {2023, 1, 1, 0, 60, 0, true, false},  {2023, 1, 0, 0, 0, 0, false, false},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(CallReal(F_Date_Valid_Date, {Real(c.y), Real(c.mo), Real(c.d)}), c.date ? 1.0 : 0.0) << c.y << c.mo << c.d;
    EXPECT_EQ(CallReal(F_Date_Valid_DateTime, {Real(c.y), Real(c.mo), Real(c.d), Real(c.h), Real(c.mi), Real(c.s)}),
              c.datetime ? 1.0 : 0.0);
  }
  EXPECT_EQ(CallReal(F_Date_Valid_Time, {Real(23), Real(59), Real(59)}), 1.0);
  // A negative second is refused, not carried into the minute before.
  EXPECT_EQ(CallReal(F_Date_Valid_Time, {Real(0), Real(0), Real(-1)}), 0.0);
}

TEST_F(DateTest, FirstDaysAndLastDays) {
  // Weeks here match whole sevens of the zero-based day of year: January 1 to 7 are days 0 to 6,
  // week 0, and January 8 is day 7, week 1.
  for (int day = 1; day <= 7; ++day) EXPECT_EQ(CallReal(F_Date_Get_Week, {Real(Create(2023, 1, day, 12))}), 0.0);
  EXPECT_EQ(CallReal(F_Date_Get_Week, {Real(Create(2023, 1, 8))}), 1.0);
  EXPECT_EQ(CallReal(F_Date_Get_Day_Of_Year, {Real(Create(2023, 1, 1))}), 0.0);
  EXPECT_EQ(CallReal(F_Date_Get_Day_Of_Year, {Real(Create(2024, 12, 31, 23, 59, 59))}), 365.0);
  EXPECT_EQ(CallReal(F_Date_Days_In_Month, {Real(Create(2023, 2, 10))}), 28.0);
  // 1900 divides by 100 but not by 400, so it has no leap day.
  EXPECT_EQ(CallReal(F_Date_Days_In_Year, {Real(Create(1900, 6, 1))}), 365.0);
}

TEST_F(DateTest, IncrementsNormaliseLikeTheCalendar) {
  struct SCase {
    TBuiltinHandler handler;
    double from;
    int amount;
    double expected;
  };
  // A day that does not exist in the target month runs on into the next: January 31 plus a month
  // is February 31, which is March 3 in 2023 and March 2 in the leap year 2024. A date that is not
  // a number gives -1.
  const SCase cases[] = {
      {F_Date_Inc_Month, Create(2023, 1, 31), 1, Create(2023, 3, 3)},
      {F_Date_Inc_Month, Create(2024, 1, 31), 1, Create(2024, 3, 2)},
      {F_Date_Inc_Year, Create(2024, 2, 29), 1, Create(2025, 3, 1)},
      {F_Date_Inc_Week, Create(2023, 12, 28), 1, Create(2024, 1, 4)},
      {F_Date_Inc_Day, Create(2023, 3, 1), -1, Create(2023, 2, 28)},
      {F_Date_Inc_Hour, Create(2023, 12, 31, 23), 2, Create(2024, 1, 1, 1)},
      {F_Date_Inc_Minute, Create(2023, 1, 1, 0, 59), 1, Create(2023, 1, 1, 1, 0)},
      {F_Date_Inc_Second, Create(2023, 1, 1, 0, 0, 59), 2, Create(2023, 1, 1, 0, 1, 1)},
      {F_Date_Inc_Day, std::nan(""), 1, -1},
  };
  for (const SCase& c : cases) EXPECT_EQ(CallReal(c.handler, {Real(c.from), Real(c.amount)}), c.expected);
}

TEST_F(DateTest, SpansAndComparisons) {
  double a = Create(2000, 1, 1), b = a + 365.25;
  // A month is a twelfth of 365.25 days, whatever the calendar months between the two dates.
  EXPECT_DOUBLE_EQ(CallReal(F_Date_Month_Span, {Real(a), Real(b)}), 12.0);
  // The later date comes first and the span is still positive.
  EXPECT_DOUBLE_EQ(CallReal(F_Date_Year_Span, {Real(b), Real(a)}), 1.0);
  EXPECT_EQ(CallReal(F_Date_Week_Span, {Real(0), Real(14)}), 2.0);
  EXPECT_EQ(CallReal(F_Date_Day_Span, {Real(3.5), Real(1)}), 2.5);
  EXPECT_EQ(CallReal(F_Date_Hour_Span, {Real(1), Real(1.5)}), 12.0);
  EXPECT_EQ(CallReal(F_Date_Minute_Span, {Real(1), Real(2)}), 1440.0);
  EXPECT_EQ(CallReal(F_Date_Second_Span, {Real(1), Real(2)}), 86400.0);
  EXPECT_EQ(CallReal(F_Date_Compare_DateTime, {Real(2), Real(1)}), 1.0);
  EXPECT_EQ(CallReal(F_Date_Compare_DateTime, {Real(1), Real(2)}), -1.0);
  // Whole days alone are compared, so 1.2 and 1.9 are the same date.
  EXPECT_EQ(CallReal(F_Date_Compare_Date, {Real(1.2), Real(1.9)}), 0.0);
  EXPECT_EQ(CallReal(F_Date_Compare_Time, {Real(5.25), Real(1.25)}), 0.0);
  // The fraction keeps the sign of the value: -0.25 is below 0.25. Rounding down would leave 0.75
  // and reverse the answer.
  EXPECT_EQ(CallReal(F_Date_Compare_Time, {Real(-1.25), Real(1.25)}), -1.0);
  EXPECT_EQ(CallReal(F_Date_Date_Of, {Real(7.9)}), 7.0);
  EXPECT_EQ(CallReal(F_Date_Time_Of, {Real(7.25)}), 0.25);
}

TEST_F(DateTest, ValuesNearTheEpochCountFromIt) {
  // Within a moment of 1970-01-01 the seconds come from the date like everywhere else.
  double v = 25569 + 3.0 / 86400 + kHalfSecond;
  EXPECT_EQ(CallReal(F_Date_Get_Year, {Real(v)}), 1970.0);
  EXPECT_EQ(CallReal(F_Date_Get_Second, {Real(v)}), 3.0);
  EXPECT_EQ(CallReal(F_Date_Get_Year, {Real(25569)}), 1970.0);
  // One hour before the epoch is 23:00 on the previous day, so negative seconds must break down
  // correctly too.
  EXPECT_EQ(CallReal(F_Date_Get_Hour, {Real(25569 - 1.0 / 24 + kHalfSecond)}), 23.0);
  // Values the library cannot break down.
  EXPECT_EQ(CallReal(F_Date_Get_Year, {Real(1e300)}), -1.0);
  // Day of year answers 0 here, the same as for January 1, so it cannot be used to detect a bad
  // date.
  EXPECT_EQ(CallReal(F_Date_Get_Day_Of_Year, {Real(std::nan(""))}), 0.0);
  EXPECT_EQ(CallReal(F_Date_Days_In_Year, {Real(1e300)}), 365.0);
  EXPECT_EQ(CallText(F_Date_Date_String, {Real(1e300)}), "invalid time");
}

TEST_F(DateTest, LocalModeKeepsWallClockFields) {
  // One hour ahead of UTC, with summer time from the last Sunday of March to the last Sunday of
  // October.
  UseZone("CET-1CEST,M3.5.0,M10.5.0/3");
  // 0 selects local time and 1 selects UTC.
  SCall set(F_Date_Set_Timezone, {Real(0)});
  EXPECT_EQ(CallReal(F_Date_Get_Timezone, {}), 0.0);
  double winter = Create(2023, 1, 15, 9), summer = Create(2023, 7, 15, 9);
  EXPECT_EQ(CallReal(F_Date_Get_Hour, {Real(winter)}), 9.0);
  EXPECT_EQ(CallReal(F_Date_Get_Hour, {Real(summer)}), 9.0);
  // The value is UTC-based: 08:00 UTC in winter, 07:00 in summer.
  EXPECT_NEAR(winter - std::floor(winter), 8.0 / 24, 1e-5);
  // The tolerance of 1e-5 days is about 0.86 seconds, enough to absorb the added half second.
  EXPECT_NEAR(summer - std::floor(summer), 7.0 / 24, 1e-5);
  // Increments step in UTC hours: across the spring change 01:00 + 1 hour is 03:00.
  double before = Create(2023, 3, 26, 1);
  // 01:00 local is 00:00 UTC; an hour later it is 01:00 UTC, when local clocks already show 03:00.
  EXPECT_EQ(CallReal(F_Date_Get_Hour, {Real(CallReal(F_Date_Inc_Hour, {Real(before), Real(1)}))}), 3.0);
  SCall utc(F_Date_Set_Timezone, {Real(1)});
  EXPECT_EQ(CallReal(F_Date_Get_Timezone, {}), 1.0);
  // The mode changes how a value is read, not the value: the same winter date now shows its UTC
  // hour.
  EXPECT_EQ(CallReal(F_Date_Get_Hour, {Real(winter)}), 8.0);
}

TEST_F(DateTest, TodayAndTexts) {
  // The texts follow the user's locale: these are the C locale's.
  const char* saved = std::getenv("LC_ALL");
  // Copied before setenv, which may invalidate the old pointer; afterwards saved just tells
  // whether the variable existed.
  std::string keep = saved ? saved : "";
  setenv("LC_ALL", "C", 1);
  double now = CallReal(F_Date_Current_DateTime, {});
  EXPECT_EQ(CallReal(F_Date_Is_Today, {Real(now)}), 1.0);
  EXPECT_EQ(CallReal(F_Date_Is_Today, {Real(now - 400)}), 0.0);
  EXPECT_EQ(CallText(F_Date_Time_String, {Real(Create(2023, 5, 6, 7, 8, 9))}), "07:08:09");
  // The C locale puts the month before the day.
  EXPECT_EQ(CallText(F_Date_Date_String, {Real(Create(2023, 5, 6))}), "05/06/23");
  EXPECT_FALSE(CallText(F_Date_DateTime_String, {Real(now)}).empty());
  if (saved) setenv("LC_ALL", keep.c_str(), 1);
  else unsetenv("LC_ALL");
}

}  }  // namespace
