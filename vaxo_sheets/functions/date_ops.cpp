/*
 * Implements the date and time functions on serial numbers. Most functions first turn a serial
 * into year, month and day through ymd, work on those parts, and turn the result back into a
 * serial with date. They give #NUM! when a serial, part or type code is out of range. Weekdays
 * come from converting to the 1900 system and taking the count modulo 7, so both date systems
 * share one weekday rule. Time functions read only the rounded fraction of a day, and the
 * working-day functions count whole weeks as five days where they can.
 */
#include "vaxo_sheets/functions/date_ops.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "vaxo_sheets/functions/math_ops.h"

namespace vaxo_sheets::funcs {
namespace {

// Gregorian rule: 2000 and 2024 are leap years, 1900 and 2100 are not. It is used only where the
// calendar is worked by hand, in ISO weeks and the YEARFRAC actual basis.
bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The range check comes first, then the fraction is dropped so a time of day never moves the date.
// Each caller turns nullopt into #NUM!.
std::optional<YearMonthDay> ymd(double serial, bool date1904) {
    if (!serial_in_range(serial, date1904)) return std::nullopt;
    return serial_to_date(std::floor(serial), date1904);
}

// 0 Sunday .. 6 Saturday. Serial 1 of the 1900 system is a Sunday (the
// system's phantom leap day shifts everything before March 1900).
int weekday0(double serial, bool date1904) {
    // Converting to the 1900 system first lets one formula serve both systems. Example: serial
    // 45356 gives (45356 + 6) % 7 = 2, a Tuesday. The + 7 and second % keep the result in 0..6 for
    // a negative s, because C++ % keeps the dividend's sign.
    long long s = static_cast<long long>(std::floor(serial_from_system(serial, date1904)));
    return static_cast<int>(((s + 6) % 7 + 7) % 7);
}

bool is_weekend(double serial, bool date1904) {
    int w = weekday0(serial, date1904);
    return w == 0 || w == 6;
}

std::optional<double> serial_of(int y, int m, int d, bool date1904) {
    return date(y, m, d, date1904);
}

// The 30/360 rules treat this day, the 29th in leap years and the 28th otherwise, like a month
// end.
bool last_of_february(const YearMonthDay& d) { return d.month == 2 && d.day == days_in_month(d.year, 2); }

// Whole months from a to b, counting a month only once its day is reached.
int whole_months(const YearMonthDay& a, const YearMonthDay& b) {
    // Example: 31 January 2023 to 5 March 2024 gives 12 + 2 = 14. Since 5 < 31 the last month is
    // incomplete, so the result is 13.
    int months = (b.year - a.year) * 12 + (b.month - a.month);
    if (b.day < a.day) --months;
    return months;
}

}  // namespace

bool serial_in_range(double serial, bool date1904) {
    // The serial must not be negative in its own system. Converted to the 1900 system, it must lie
    // below the last accepted serial plus one, so any time of day on the last day still passes.
    double s = serial_from_system(serial, date1904);
    return serial >= 0 && s < kMaxSerial1900 + 1;
}

Value date_from_parts(double year, double month, double day, bool date1904) {
    // Parts are truncated toward zero before date, which rolls overflowing months over: month 15
    // of 2023 becomes March 2024. A date it cannot form becomes #NUM!.
    auto s = date(std::trunc(year), std::trunc(month), std::trunc(day), date1904);
    if (!s) return Value::error(ErrKind::Num);
    return Value::number(*s);
}

Value time_from_parts(double hour, double minute, double second) {
    double h = std::trunc(hour), m = std::trunc(minute), s = std::trunc(second);
    // Each part is capped on its own, but negative parts are allowed as long as the total is not
    // negative: 1 hour and -30 minutes gives 1800 seconds.
    if (h > 32767 || m > 32767 || s > 32767) return Value::error(ErrKind::Num);
    double total = h * 3600 + m * 60 + s;
    if (total < 0) return Value::error(ErrKind::Num);
    // Whole days are dropped. Example: 25 hours is 90000 seconds, which wraps to 3600, or 1/24.
    return num_or_error(std::fmod(total, 86400.0) / 86400.0);
}

Value date_year(double serial, bool date1904) {
    auto d = ymd(serial, date1904);
    if (!d) return Value::error(ErrKind::Num);
    return Value::number(d->year);
}

Value date_month(double serial, bool date1904) {
    auto d = ymd(serial, date1904);
    if (!d) return Value::error(ErrKind::Num);
    return Value::number(d->month);
}

Value date_day(double serial, bool date1904) {
    auto d = ymd(serial, date1904);
    if (!d) return Value::error(ErrKind::Num);
    return Value::number(d->day);
}

namespace {

std::optional<long long> seconds_of_day(double serial) {
    // Negative or non-finite serials have no time of day; the callers turn this into #NUM!.
    if (serial < 0 || !std::isfinite(serial)) return std::nullopt;
    double frac = serial - std::floor(serial);
    // Rounds to the nearest second, so 12.4 seconds gives 12. A fraction within half a second of
    // midnight rounds to 86400, and the modulo folds it back to 0. The hour is then 0, not 24, and
    // the date part is not advanced.
    long long secs = static_cast<long long>(std::floor(frac * 86400 + 0.5));
    return secs % 86400;
}

}  // namespace

Value time_hour(double serial) {
    auto s = seconds_of_day(serial);
    if (!s) return Value::error(ErrKind::Num);
    // Example: 0.75 of a day is 64800 seconds, which is hour 18.
    return Value::number(static_cast<double>(*s / 3600));
}

Value time_minute(double serial) {
    auto s = seconds_of_day(serial);
    if (!s) return Value::error(ErrKind::Num);
    // Example: half a day plus 30 minutes is 45000 seconds, 750 whole minutes, so 30 past the
    // hour.
    return Value::number(static_cast<double>(*s / 60 % 60));
}

Value time_second(double serial) {
    auto s = seconds_of_day(serial);
    if (!s) return Value::error(ErrKind::Num);
    return Value::number(static_cast<double>(*s % 60));
}

Value date_weekday(double serial, double type, bool date1904) {
    if (!serial_in_range(serial, date1904)) return Value::error(ErrKind::Num);
    // Any type value not handled below, such as 4, falls through to #NUM!.
    int t = small_int(type);
    int w = weekday0(serial, date1904);  // 0 Sunday
    int monday0 = (w + 6) % 7;            // 0 Monday
    // Type 1 numbers Sunday 1 to Saturday 7, type 2 Monday 1 to Sunday 7, and type 3 Monday 0 to
    // Sunday 6. Types 11 to 17 make Monday, Tuesday and so on through Sunday the day numbered 1.
    switch (t) {
        case 1: return Value::number(w + 1);
        case 2: return Value::number(monday0 + 1);
        case 3: return Value::number(monday0);
        default:
            if (t >= 11 && t <= 17) {
                int first = t - 11;  // 0 Monday .. 6 Sunday
                // Example: type 16 starts weeks on Saturday (first 5). A Tuesday has monday0 1, so
                // (1 - 5 + 7) % 7 + 1 = 4.
                return Value::number((monday0 - first + 7) % 7 + 1);
            }
            return Value::error(ErrKind::Num);
    }
}

Value date_isoweeknum(double serial, bool date1904) {
    auto d = ymd(serial, date1904);
    if (!d) return Value::error(ErrKind::Num);
    // Calendar arithmetic rather than serials: the week of an early date
    // may belong to a year the date system cannot express.
    int iso_weekday = (weekday0(serial, date1904) + 6) % 7 + 1;  // Monday 1
    // Days before each month in a common year. One more is added after February in a leap year,
    // giving the day of the year from 1 to 366.
    static const int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int ordinal = kDaysBefore[d->month - 1] + d->day + (d->month > 2 && is_leap(d->year) ? 1 : 0);
    auto weeks_in = [](int y) {
        // This is the well-known ISO long-year test. p(y) is the weekday of 31 December of year y,
        // with 0 for Sunday. A year has 53 weeks when it ends on a Thursday or the year before
        // ends on a Wednesday.
        auto p = [](int x) { return (x + x / 4 - x / 100 + x / 400) % 7; };
        return p(y) == 4 || p(y - 1) == 3 ? 53 : 52;
    };
    // Example: 1 January 2021 is a Friday, ISO weekday 5, so (1 - 5 + 10) / 7 = 0. The date
    // therefore belongs to the last week of 2020, which has 53 weeks. The dividend is at least 4,
    // so integer division never rounds a negative.
    int week = (ordinal - iso_weekday + 10) / 7;
    if (week < 1) return Value::number(weeks_in(d->year - 1));
    // Late December days fall into week 1 of the next year when the computed week passes this
    // year's week count.
    if (week > weeks_in(d->year)) return Value::number(1);
    return Value::number(week);
}

Value date_weeknum(double serial, double type, bool date1904) {
    int t = small_int(type);
    // Type 21 goes to the ISO rule before any other check. The other codes only pick the first day
    // of the week, and they are checked before the date.
    if (t == 21) return date_isoweeknum(serial, date1904);
    int first;  // the weekday a week starts on, 0 Sunday .. 6 Saturday
    if (t == 1 || t == 17) {
        first = 0;
    } else if (t == 2 || t == 11) {
        first = 1;
    } else if (t >= 12 && t <= 16) {
        // Types 12 to 16 start weeks on Tuesday through Saturday.
        first = t - 10;
    } else {
        return Value::error(ErrKind::Num);
    }
    auto d = ymd(serial, date1904);
    if (!d) return Value::error(ErrKind::Num);
    auto jan1 = serial_of(d->year, 1, 1, date1904);
    if (!jan1) return Value::error(ErrKind::Num);
    // Week 1 is the week that holds 1 January, and offset is how many days 1 January lies past
    // that week's first day. Example: 7 January 2024 with type 1 has 1 January on a Monday, so
    // offset is 1 and floor((6 + 1) / 7) + 1 = 2. With type 2 the offset is 0 and the result is 1.
    int offset = (weekday0(*jan1, date1904) - first + 7) % 7;
    double day = std::floor(serial);
    return Value::number(std::floor((day - *jan1 + offset) / 7) + 1);
}

Value date_edate(double serial, double months, bool date1904) {
    auto d = ymd(serial, date1904);
    if (!d) return Value::error(ErrKind::Num);
    // Months are counted from year 0, so adding the shift and dividing by 12 carries across years
    // in both directions. The year check rejects anything outside 1900 to 9999, including any
    // negative total.
    long long total = static_cast<long long>(d->year) * 12 + (d->month - 1) + small_int(months);
    long long y = total / 12, m = total % 12 + 1;
    if (y < 1900 || y > 9999) return Value::error(ErrKind::Num);
    // The day is clamped to the target month: 31 January 2024 plus one month gives 29 February
    // 2024.
    int day = std::min(d->day, days_in_month(static_cast<int>(y), static_cast<int>(m)));
    auto s = serial_of(static_cast<int>(y), static_cast<int>(m), day, date1904);
    if (!s) return Value::error(ErrKind::Num);
    return Value::number(*s);
}

Value date_eomonth(double serial, double months, bool date1904) {
    auto d = ymd(serial, date1904);
    if (!d) return Value::error(ErrKind::Num);
    long long total = static_cast<long long>(d->year) * 12 + (d->month - 1) + small_int(months);
    long long y = total / 12, m = total % 12 + 1;
    if (y < 1900 || y > 9999) return Value::error(ErrKind::Num);
    // Uses the same month shift as EDATE, but lands on the month's last day: 5 March 2024 with -1
    // gives 29 February 2024.
    auto s = serial_of(static_cast<int>(y), static_cast<int>(m),
                       days_in_month(static_cast<int>(y), static_cast<int>(m)), date1904);
    if (!s) return Value::error(ErrKind::Num);
    return Value::number(*s);
}

Value date_datedif(double start, double end, std::string_view unit, bool date1904) {
    auto a = ymd(start, date1904);
    auto b = ymd(end, date1904);
    // The serials are floored so that unit d and the end-before-start check ignore times of day.
    start = std::floor(start);
    end = std::floor(end);
    if (!a || !b || end < start) return Value::error(ErrKind::Num);
    // Units match without regard to case, so M and m give the same result.
    std::string u = lower_text(unit);
    if (u == "d") return Value::number(end - start);
    if (u == "m") return Value::number(whole_months(*a, *b));
    if (u == "y") return Value::number(whole_months(*a, *b) / 12);
    if (u == "ym") return Value::number(whole_months(*a, *b) % 12);
    if (u == "md") {
        if (b->day >= a->day) return Value::number(b->day - a->day);
        // Borrow the length of the month before the end date's month.
        int py = b->month == 1 ? b->year - 1 : b->year;
        int pm = b->month == 1 ? 12 : b->month - 1;
        // Example: from 31 January 2023 to 5 March 2024, 5 < 31 and February 2024 has 29 days, so
        // the result is 29 - 31 + 5 = 3.
        return Value::number(days_in_month(py, pm) - a->day + b->day);
    }
    if (u == "yd") {
        // The start moved into the end's year, or the year before when that
        // would pass the end.
        int y = b->year;
        auto moved = serial_of(y, a->month, std::min(a->day, days_in_month(y, a->month)), date1904);
        // Example: for the same span, 31 January moved into 2024 does not pass 5 March, so the
        // result is 34 days. A start of 29 February moved into a common year is clamped to the
        // 28th.
        if (moved && *moved > end) {
            --y;
            moved = serial_of(y, a->month, std::min(a->day, days_in_month(y, a->month)), date1904);
        }
        if (!moved) return Value::error(ErrKind::Num);
        return Value::number(end - *moved);
    }
    return Value::error(ErrKind::Num);
}

Value date_days360(double start, double end, bool european, bool date1904) {
    auto a = ymd(start, date1904);
    auto b = ymd(end, date1904);
    if (!a || !b) return Value::error(ErrKind::Num);
    int d1 = a->day, d2 = b->day;
    int m2 = b->month, y2 = b->year;
    // European rule: any 31st becomes the 30th. US rule: a start on the 31st or on the last day of
    // February becomes the 30th. The end's 31st then depends on the adjusted start.
    if (european) {
        if (d1 == 31) d1 = 30;
        if (d2 == 31) d2 = 30;
    } else {
        if (d1 == 31 || last_of_february(*a)) d1 = 30;
        if (d2 == 31) {
            // Example: 1 January to 31 March 2024 becomes 1 January to 1 April, 3 * 30 = 90. From
            // 29 February the start is 30, so the end stays 30 and the result is 30.
            if (d1 < 30) {
                // The last day of a month counts as the first of the next.
                d2 = 1;
                if (++m2 > 12) {
                    m2 = 1;
                    ++y2;
                }
            } else {
                d2 = 30;
            }
        }
    }
    // There is no ordering check, so an end before the start gives a negative count.
    return Value::number(static_cast<double>((y2 - a->year) * 360 + (m2 - a->month) * 30 + (d2 - d1)));
}

Value date_yearfrac(double start, double end, double basis, bool date1904) {
    int b = small_int(basis);
    // Basis 0 is US 30/360, 1 actual/actual, 2 actual/360, 3 actual/365 and 4 European 30/360. The
    // basis is checked before the dates.
    if (b < 0 || b > 4) return Value::error(ErrKind::Num);
    start = std::floor(start);
    end = std::floor(end);
    // The result does not depend on argument order, because the dates are swapped into
    // start-before-end.
    if (start > end) std::swap(start, end);
    auto a = ymd(start, date1904);
    auto z = ymd(end, date1904);
    if (!a || !z) return Value::error(ErrKind::Num);
    double days = end - start;
    switch (b) {
        case 0: {
            int d1 = a->day, d2 = z->day;
            // Example: 1 January to 1 July 2024 is 6 * 30 + 0 = 180 days, which is 0.5 of a
            // 360-day year.
            if (d1 == 31 && d2 == 31) {
                d1 = d2 = 30;
            } else if (d1 == 31) {
                d1 = 30;
            } else if (d1 == 30 && d2 == 31) {
                d2 = 30;
            } else if (last_of_february(*a) && last_of_february(*z)) {
                d1 = d2 = 30;
            } else if (last_of_february(*a)) {
                d1 = 30;
            }
            double d = (z->year - a->year) * 360.0 + (z->month - a->month) * 30.0 + (d2 - d1);
            return num_or_error(d / 360);
        }
        case 1: {
            // A span of one year at most divides by 365, or by 366 when it is a leap year or
            // contains a leap day. Such a span lies in one year, or ends in the next year no later
            // than the start's month and day. Longer spans divide by the average year length
            // below.
            bool within_year = a->year == z->year ||
                               (z->year == a->year + 1 &&
                                (a->month > z->month || (a->month == z->month && a->day >= z->day)));
            if (within_year) {
                double denom = 365;
                if (a->year == z->year) {
                    if (is_leap(a->year)) denom = 366;
                } else {
                    // A 29 February inside the span makes it a leap span.
                    bool feb29 = (is_leap(a->year) && (a->month <= 2)) ||
                                 (is_leap(z->year) && (z->month > 2 || (z->month == 2 && z->day == 29)));
                    if (feb29) denom = 366;
                }
                return num_or_error(days / denom);
            }
            auto first = serial_of(a->year, 1, 1, date1904);
            auto after = serial_of(z->year + 1, 1, 1, date1904);
            if (!first || !after) return Value::error(ErrKind::Num);
            // Average length of the calendar years spanned. Example: 2023 to 2025 gives (1 January
            // 2026 - 1 January 2023) / 3 = 1096 / 3.
            double avg = (*after - *first) / (z->year - a->year + 1);
            return num_or_error(days / avg);
        }
        case 2: return num_or_error(days / 360);
        case 3: return num_or_error(days / 365);
        default: {
            int d1 = std::min(a->day, 30), d2 = std::min(z->day, 30);
            double d = (z->year - a->year) * 360.0 + (z->month - a->month) * 30.0 + (d2 - d1);
            return num_or_error(d / 360);
        }
    }
}

Value date_networkdays(double start, double end, std::vector<double> holidays, bool date1904) {
    if (!serial_in_range(start, date1904) || !serial_in_range(end, date1904)) return Value::error(ErrKind::Num);
    start = std::floor(start);
    end = std::floor(end);
    double sign = 1;
    if (start > end) {
        std::swap(start, end);
        sign = -1;
    }
    // Whole weeks hold five working days each; the rest is counted by hand.
    double span = end - start + 1;
    // Any 7 consecutive days hold exactly five weekdays, so only the last span % 7 days are
    // checked one by one. Example: 4 to 15 March 2024 is 12 days; one week gives 5, and 11 to 15
    // March add 5 more, 10 in all.
    double weeks = std::floor(span / 7);
    double count = weeks * 5;
    for (double d = start + weeks * 7; d <= end; ++d) {
        if (!is_weekend(d, date1904)) count += 1;
    }
    // Holidays are floored, sorted and made unique, so a date listed twice is subtracted once.
    // Only holidays on a weekday inside the span count. The list is taken by value, so the
    // caller's order is untouched.
    for (double& h : holidays) h = std::floor(h);
    std::sort(holidays.begin(), holidays.end());
    holidays.erase(std::unique(holidays.begin(), holidays.end()), holidays.end());
    for (double h : holidays) {
        if (h >= start && h <= end && !is_weekend(h, date1904)) count -= 1;
    }
    // sign makes the count negative when the end precedes the start.
    return Value::number(sign * count);
}

Value date_workday(double start, double days, std::vector<double> holidays, bool date1904) {
    if (!serial_in_range(start, date1904)) return Value::error(ErrKind::Num);
    double day = std::floor(start);
    // Days are truncated toward zero and walked in the sign's direction. The start day itself is
    // never counted.
    double left = std::trunc(days);
    double step = left < 0 ? -1 : 1;
    left = std::fabs(left);
    // Sorted so the week jump can find the first holiday at or after its lower end, and the day
    // walk can binary search. Duplicates do no harm to either.
    for (double& h : holidays) h = std::floor(h);
    std::sort(holidays.begin(), holidays.end());
    // Jump whole weeks while no holiday can lie in between.
    while (left > 10) {
        // The jump always leaves at least five working days for the walk below, so the last step
        // lands on a working day. Example: 100 days jumps 19 weeks (133 days, 95 working days) and
        // leaves 5, so from 4 March 2024 the result is 140 days on.
        double jump = std::floor((left - 5) / 5);
        double target = day + step * jump * 7;
        double lo = std::min(day, target), hi = std::max(day, target);
        auto it = std::lower_bound(holidays.begin(), holidays.end(), lo);
        // A holiday anywhere between the two ends stops the jumping; the remaining days are then
        // walked one at a time.
        if (it != holidays.end() && *it <= hi) break;
        // A huge day count puts the target out of range here, giving #NUM! instead of a long walk.
        if (!serial_in_range(target, date1904)) return Value::error(ErrKind::Num);
        day = target;
        left -= jump * 5;
    }
    while (left > 0) {
        day += step;
        if (!serial_in_range(day, date1904)) return Value::error(ErrKind::Num);
        // Weekends and holidays are stepped over without using up a day.
        if (is_weekend(day, date1904)) continue;
        if (std::binary_search(holidays.begin(), holidays.end(), day)) continue;
        left -= 1;
    }
    return Value::number(day);
}

}  // namespace vaxo_sheets::funcs
