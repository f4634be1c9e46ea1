// Date: Date.UTC, Date.parse and toISOString against Node.js (run with
// TZ=UTC, the runtime having no local time zone), then the runtime's own
// parse rules, constructor forms and the methods it leaves out.
#include <cmath>
#include <string>

#include "library_node_tables.h"
#include "objects/js_date.h"
#include "script_calls.h"

namespace { namespace VANTOR_UNITY_ID {

struct DateTest : RuntimeTest {
  SValue date;
  void SetUp() override {
    // The base set-up comes first, because date is read from the runtime's globals.
    RuntimeTest::SetUp();
    date = GlobalValue("Date");
  }
  double UTC(std::initializer_list<double> args) {
    std::vector<SValue> list;
    for (double d : args) list.push_back(Num(d));
    SValue function;
    JS_GetProperty(date.pObj, &function, "UTC");
    SValue result = SValue_MakeUndefined();
    JS_CallFunction(date.pObj, &result, static_cast<CFunctionObject*>(function.pObj), int32_t(list.size()),
                    list.data());
    return result.val;
  }
  double Parse(const char* text) { return CallMethod(date, "parse", {Str(text)}).val; }
  // The stored time is read from its own property because getTime and valueOf are left out of this
  // runtime, as LeftOutMethodsAndOddThisValues checks.
  static double TimeOf(const SValue& d) {
    SValue t;
    JS_GetOwnProperty(d.pObj, &t, "[[PrimitiveValue]]");
    return t.val;
  }
  std::string ISO(const SValue& d) { return Text(CallMethod(d, "toISOString", {})); }
};

TEST_F(DateTest, UTCParseAndISOTextMatchNode) {
  // The UTC helper takes an initializer list, which cannot be built from a row whose count is
  // known only at run time, so the call is spelled out here.
  for (const auto& c : kNodeUTCCases) {
    std::vector<SValue> list;
    for (int i = 0; i < c.count; ++i) list.push_back(Num(c.args[i]));
    SValue function;
    JS_GetProperty(date.pObj, &function, "UTC");
    SValue result = SValue_MakeUndefined();
    JS_CallFunction(date.pObj, &result, static_cast<CFunctionObject*>(function.pObj), c.count, list.data());
    EXPECT_EQ(Text(result), c.expected) << "Date.UTC case " << (&c - kNodeUTCCases);
  }
  for (const auto& c : kNodeDateParseCases) EXPECT_EQ(Text(Num(Parse(c.text))), c.expected) << c.text;
  for (const auto& c : kNodeISOCases) EXPECT_EQ(ISO(Construct("Date", {Num(c.time)})), c.expected) << c.time;
}

TEST_F(DateTest, CalendarEdges) {
  // Months count from 0, so this runs from 29 February to 1 March 2020: one day, 8.64e7 ms, in a
  // leap year.
  EXPECT_EQ(UTC({2020, 2, 1}) - UTC({2020, 1, 29}), 8.64e7);
  EXPECT_EQ(UTC({2019, 10, 1}) - UTC({2019, 9, 2}), 30 * 8.64e7);
  EXPECT_EQ(UTC({99, 0}), UTC({1999, 0}));
  EXPECT_EQ(UTC({2020, 12, 1}), UTC({2021, 0, 1}));
  EXPECT_EQ(UTC({2020, -1, 1}), UTC({2019, 11, 1}));
  EXPECT_EQ(UTC({}), UTC({1900, 0, 1}));  // no year: 0, then 1900
  EXPECT_EQ(Date_MonthFromTime(UTC({2020, 1, 29})), 1.0);
  EXPECT_EQ(Date_DateFromTime(UTC({2020, 1, 29})), 29.0);
  // One millisecond before 1 March 2019 is still 28 February, as 2019 is no leap year.
  EXPECT_EQ(Date_DateFromTime(UTC({2019, 2, 1}) - 1), 28.0);
  EXPECT_TRUE(std::isnan(UTC({2020, NAN})));
}

TEST_F(DateTest, ParseReadsOnlyCompleteFields) {
  // Without milliseconds the offset is not read: the time is UTC.
  EXPECT_EQ(Parse("2020-05-17T10:20:30.123+02:00"), UTC({2020, 4, 17, 8, 20, 30, 123}));
  EXPECT_EQ(Parse("2020-05-17T10:20:30+02:00"), UTC({2020, 4, 17, 10, 20, 30}));
  // An offset ahead of UTC is subtracted; without its colon only the two hours count, and the 30
  // minutes do not.
  EXPECT_EQ(Parse("2020-05-17T10:20:30.123+0230"), UTC({2020, 4, 17, 10, 20, 30, 123}) - 2 * 3600000.0);
  EXPECT_EQ(Parse("2020-05-17T10:20:30.1Z"), UTC({2020, 4, 17, 10, 20, 30}));  // ms need three digits
  // A one-digit month is not a complete field, so reading ends after the year, and month and day
  // fall back to 1 January.
  EXPECT_EQ(Parse("2020-5-17"), UTC({2020, 0, 1}));
  EXPECT_EQ(Parse("2020-05-17 10:20"), UTC({2020, 4, 17}));
  // Month 13 is index 12, January 2021, and its day 40 is 9 February 2021.
  EXPECT_EQ(Parse("2020-13-40"), UTC({2020, 12, 40}));  // the arithmetic takes them
  // UTC would turn 99 into 1999, so the expected time is built with the day arithmetic itself.
  EXPECT_EQ(Parse("0099"), Date_MakeDate(Date_MakeDay(99, 0, 1), 0));  // no 0 to 99 rule
  // Text that does not begin with a four-digit year gives 0, the epoch, and not NaN.
  for (const char* text : {"", "abc", "202", "May 17, 2020", "-2020-01-01"}) EXPECT_EQ(Parse(text), 0.0) << text;
}

TEST_F(DateTest, ConstructorForms) {
  EXPECT_EQ(TimeOf(Construct("Date", {Num(2020), Num(0)})), UTC({2020, 0}));
  EXPECT_EQ(TimeOf(Construct("Date", {Num(99), Num(11), Num(31), Num(23)})), UTC({1999, 11, 31, 23}));
  EXPECT_EQ(TimeOf(Construct("Date", {Str("2020-05-17")})), UTC({2020, 4, 17}));
  EXPECT_EQ(TimeOf(Construct("Date", {Num(1e20)})), 1e20);  // one number: no clip
  // With a second argument 1e20 is a year instead of a time, and the result is out of range: NaN.
  EXPECT_TRUE(std::isnan(TimeOf(Construct("Date", {Num(1e20), Num(0)}))));
  SValue d = Construct("Date", {});
  EXPECT_STREQ(d.pObj->m_pClassName, "Date");
  EXPECT_EQ(d.pObj->m_pPrototype, JS_Runtime.datePrototype);
  double now = TimeOf(d);
  EXPECT_EQ(std::fmod(now, 1000.0), 0.0);  // whole seconds
  EXPECT_GT(now, UTC({2020, 0}));
  EXPECT_EQ(std::fmod(CallMethod(date, "now", {}).val, 1000.0), 0.0);
  EXPECT_EQ(ISO(Construct("Date", {Num(0)})), "1970-01-01T00:00:00.000Z");
  // -1 is the last millisecond of the day before the epoch: the fields are rounded down, not
  // toward zero, or the milliseconds would come out negative.
  EXPECT_EQ(ISO(Construct("Date", {Num(-1)})), "1969-12-31T23:59:59.999Z");
}

// A single number is stored unclipped; toISOString has text only for the
// clipped range, and finding the year of any finite time ends.
TEST_F(DateTest, TimesPastTheClippedRangeHaveNoISOText) {
  // The range ends 100,000,000 days from the epoch on either side; years this far out are written
  // with a sign and six digits.
  EXPECT_EQ(ISO(Construct("Date", {Num(8.64e15)})), "+275760-09-13T00:00:00.000Z");
  EXPECT_EQ(ISO(Construct("Date", {Num(-8.64e15)})), "-271821-04-20T00:00:00.000Z");
  for (double t : {8.64e15 + 1, -8.64e15 - 1, 1e20, 1e308, -1e308, double(INFINITY)}) {
    // Cleared each time, so ThrownText cannot pass on the error of the time before.
    JS_ResetExceptionState();
    ISO(Construct("Date", {Num(t)}));
    EXPECT_EQ(ThrownText(), "RangeError: Invalid time value") << t;
  }
  JS_ResetExceptionState();
  for (double t : {1e308, -1e308, 1e20, -1e20}) {
    // These times lie far outside the clipped range, so only a finite year on the right side of
    // 1970 is asked for.
    const double year = Date_YearFromTime(t);
    EXPECT_TRUE(std::isfinite(year)) << t;
    EXPECT_EQ(year > 1970, t > 0) << t;
  }
  EXPECT_EQ(Date_YearFromTime(8.64e15), 275760.0);
  EXPECT_EQ(Date_YearFromTime(-8.64e15), -271821.0);
}

TEST_F(DateTest, LeftOutMethodsAndOddThisValues) {
  SValue d = Construct("Date", {Num(0)});
  for (const char* name : {"getTime", "valueOf", "toString", "getUTCFullYear", "setTime", "toJSON"}) {
    JS_ResetExceptionState();
    CallMethod(d, name, {});
    EXPECT_EQ(ThrownText(), "ReferenceError: unimplemented function") << name;
  }
  // Called as a function: the text of a new Date, whose toString is left out.
  JS_ResetExceptionState();
  SValue result = SValue_MakeUndefined();
  JS_CallFunction(GlobalObject, &result, static_cast<CFunctionObject*>(date.pObj), 0, nullptr);
  EXPECT_EQ(ThrownText(), "ReferenceError: unimplemented function");
  JS_ResetExceptionState();
  // toISOString on an object without a time value formats 0; NaN is a RangeError.
  SValue plain;
  JS_SetObject(plain, JS_NewPlainObject("Object", JS_Runtime.objectPrototype));
  SValue function;
  JS_GetProperty(JS_Runtime.datePrototype, &function, "toISOString");
  // The method is taken from the Date prototype and called with the plain object as this, since
  // that object does not inherit it.
  JS_CallFunction(plain.pObj, &result, static_cast<CFunctionObject*>(function.pObj), 0, nullptr);
  EXPECT_EQ(Text(result), "1970-01-01T00:00:00.000Z");
  ISO(Construct("Date", {Num(NAN)}));
  EXPECT_EQ(ThrownText(), "RangeError: Invalid time value");
}

}  }  // namespace
