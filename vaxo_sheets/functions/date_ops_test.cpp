/*
 * Runs the calendar functions over a table of named cases, each holding a deferred call and the
 * wanted number or error kind. Every result is compared with testing::same. The serials are dates
 * of 2023 and 2024 in the 1900 system, and the 1904-system cases differ from them by 1462. A last
 * group passes huge arguments and expects #NUM!.
 */
#include "vaxo_sheets/functions/date_ops.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "vaxo_sheets/functions/testing/expect_value.h"

namespace vaxo_sheets::funcs {
namespace {

using testing::Want;

// One test case: a label shown on failure, the call to make, and the result it must give.
struct Case {
    const char* what;
    // A function object, so the call runs inside the loop when its case is checked.
    std::function<Value()> run;
    // Built from a double for numeric results or from an ErrKind for errors, as the cases show.
    Want want;
};

// A few serials of the 1900 system.
constexpr double kJan1_2024 = 45292;   // Monday
// End of January: EDATE clamps it to 29 February, and DAYS360 treats its 31st specially.
constexpr double kJan31_2024 = 45322;
// The 2024 leap day, which the 30/360 rules treat as the last day of February.
constexpr double kFeb29_2024 = 45351;
constexpr double kMar4_2024 = 45355;   // Monday
// Also used as a holiday in the NETWORKDAYS and WORKDAY cases; listed twice, it still counts once.
constexpr double kMar5_2024 = 45356;   // Tuesday
constexpr double kMar15_2024 = 45366;  // Friday
// A month-end 31st, used for EOMONTH and the US DAYS360 end rule.
constexpr double kMar31_2024 = 45382;
// The start of the DATEDIF cases. From here to 5 March 2024 is 399 days, 13 whole months and one
// whole year.
constexpr double kJan31_2023 = 44957;

TEST(DateOps, CalendarFunctions) {
    // Each case isolates one rule. The 1904 cases check that serial 0 is 1 January 1904, a Friday.
    const std::vector<Case> cases = {
        {"date", [] { return date_from_parts(2024, 3, 5, false); }, kMar5_2024},
        {"date in the 1904 system", [] { return date_from_parts(2024, 3, 5, true); }, kMar5_2024 - 1462},
        {"date month overflow", [] { return date_from_parts(2023, 15, 5, false); }, kMar5_2024},
        {"date year out of range", [] { return date_from_parts(10000, 1, 1, false); }, ErrKind::Num},
        {"year of 1904 serial 0", [] { return date_year(0, true); }, 1904.0},
        {"day of 1904 serial 0", [] { return date_day(0, true); }, 1.0},
        {"year of a negative serial", [] { return date_year(-1, false); }, ErrKind::Num},
        {"month", [] { return date_month(kMar5_2024 + 0.75, false); }, 3.0},
        {"time wraps past a day", [] { return time_from_parts(25, 0, 0); }, 1.0 / 24},
        {"negative time", [] { return time_from_parts(-1, 0, 0); }, ErrKind::Num},
        {"hour", [] { return time_hour(kMar5_2024 + 0.75); }, 18.0},
        {"minute", [] { return time_minute(0.5 + 30.0 / 1440); }, 30.0},
        {"second rounds to the nearest", [] { return time_second(12.4 / 86400); }, 12.0},
        {"serial 1 is a Sunday", [] { return date_weekday(1, 1, false); }, 1.0},
        {"weekday type 4", [] { return date_weekday(1, 4, false); }, ErrKind::Num},
        {"weekday type 2", [] { return date_weekday(kMar5_2024, 2, false); }, 2.0},
        {"weekday type 3", [] { return date_weekday(kMar5_2024, 3, false); }, 1.0},
        {"weekday type 16", [] { return date_weekday(kMar5_2024, 16, false); }, 4.0},
        {"weekday in 1904 serial 0 is a Friday", [] { return date_weekday(0, 1, true); }, 6.0},
        {"weekday beyond 9999", [] { return date_weekday(2958466, 1, false); }, ErrKind::Num},
        {"weeknum Sunday starts week 2", [] { return date_weeknum(kJan1_2024 + 6, 1, false); }, 2.0},
        {"weeknum Monday start", [] { return date_weeknum(kJan1_2024 + 6, 2, false); }, 1.0},
        {"weeknum bad type", [] { return date_weeknum(kJan1_2024, 3, false); }, ErrKind::Num},
        {"isoweeknum week 53", [] { return date_isoweeknum(44197, false); }, 53.0},
        {"isoweeknum week 1", [] { return date_isoweeknum(kJan1_2024, false); }, 1.0},
        {"weeknum type 21 is iso", [] { return date_weeknum(44197, 21, false); }, 53.0},
        {"edate clamps the day", [] { return date_edate(kJan31_2024, 1, false); }, kFeb29_2024},
        {"eomonth", [] { return date_eomonth(kMar5_2024, 0, false); }, kMar31_2024},
        {"eomonth back", [] { return date_eomonth(kMar5_2024, -1, false); }, kFeb29_2024},
        {"datedif d", [] { return date_datedif(kJan31_2023, kMar5_2024, "d", false); }, 399.0},
        {"datedif m", [] { return date_datedif(kJan31_2023, kMar5_2024, "M", false); }, 13.0},
        {"datedif y", [] { return date_datedif(kJan31_2023, kMar5_2024, "y", false); }, 1.0},
        {"datedif ym", [] { return date_datedif(kJan31_2023, kMar5_2024, "ym", false); }, 1.0},
        {"datedif md", [] { return date_datedif(kJan31_2023, kMar5_2024, "md", false); }, 3.0},
        {"datedif yd", [] { return date_datedif(kJan31_2023, kMar5_2024, "yd", false); }, 34.0},
        {"datedif end first", [] { return date_datedif(kMar5_2024, kJan31_2023, "d", false); }, ErrKind::Num},
        {"datedif bad unit", [] { return date_datedif(kJan31_2023, kMar5_2024, "w", false); }, ErrKind::Num},
        {"days360 us", [] { return date_days360(kJan31_2024, kMar31_2024, false, false); }, 60.0},
        {"days360 us from end of February", [] { return date_days360(kFeb29_2024, kMar31_2024, false, false); }, 30.0},
        {"days360 european", [] { return date_days360(kFeb29_2024, kMar31_2024, true, false); }, 31.0},
        {"days360 us to a 31st", [] { return date_days360(kJan1_2024, kMar31_2024, false, false); }, 90.0},
        {"yearfrac 30/360", [] { return date_yearfrac(kJan1_2024, kJan1_2024 + 182, 0, false); }, 0.5},
        {"yearfrac actual in a leap year", [] { return date_yearfrac(kJan1_2024, kJan1_2024 + 182, 1, false); }, 182.0 / 366},
        {"yearfrac actual/365", [] { return date_yearfrac(kJan1_2024 + 182, kJan1_2024, 3, false); }, 182.0 / 365},
        {"yearfrac bad basis", [] { return date_yearfrac(kJan1_2024, kMar5_2024, 5, false); }, ErrKind::Num},
        {"networkdays", [] { return date_networkdays(kMar4_2024, kMar15_2024, {}, false); }, 10.0},
        {"networkdays with a holiday", [] { return date_networkdays(kMar4_2024, kMar15_2024, {kMar5_2024, kMar5_2024}, false); }, 9.0},
        {"networkdays backwards", [] { return date_networkdays(kMar15_2024, kMar4_2024, {}, false); }, -10.0},
        {"workday", [] { return date_workday(kMar4_2024, 5, {}, false); }, kMar4_2024 + 7},
        {"workday back", [] { return date_workday(kMar15_2024, -5, {}, false); }, kMar15_2024 - 7},
        {"workday over a holiday", [] { return date_workday(kMar4_2024, 5, {kMar5_2024 + 1}, false); }, kMar4_2024 + 8},
        {"workday far ahead", [] { return date_workday(kMar4_2024, 100, {}, false); }, kMar4_2024 + 140},
        {"workday past 9999", [] { return date_workday(2958465, 5, {}, false); }, ErrKind::Num},
        {"workday beyond any range", [] { return date_workday(kMar4_2024, 1e300, {}, false); }, ErrKind::Num},
        {"edate beyond any range", [] { return date_edate(kMar5_2024, 1e300, false); }, ErrKind::Num},
        {"weekday huge type", [] { return date_weekday(kMar5_2024, 1e300, false); }, ErrKind::Num},
        {"yearfrac huge basis", [] { return date_yearfrac(kMar4_2024, kMar5_2024, -1e300, false); }, ErrKind::Num},
    };
    // EXPECT_TRUE does not stop the test, so every case runs, and the label names each one that
    // fails.
    for (const Case& c : cases) EXPECT_TRUE(testing::same(c.run(), c.want)) << c.what;
}

}  // namespace
}  // namespace vaxo_sheets::funcs
