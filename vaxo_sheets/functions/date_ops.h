// Calendar arithmetic for the date and time functions. Serials are in the
// workbook's own date system (`date1904`): the 1900 system counts from
// 1899-12-31 with the phantom 1900-02-29, the 1904 system from 1904-01-01.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "vaxo_sheets/value/value.h"

namespace vaxo_sheets::funcs {

// The serial range a date function accepts in the given system.
bool serial_in_range(double serial, bool date1904);

Value date_from_parts(double year, double month, double day, bool date1904);
Value time_from_parts(double hour, double minute, double second);

// YEAR, MONTH, DAY of a serial; #NUM! outside the range.
Value date_year(double serial, bool date1904);
Value date_month(double serial, bool date1904);
Value date_day(double serial, bool date1904);
// HOUR, MINUTE, SECOND of the fraction, to the nearest second.
Value time_hour(double serial);
Value time_minute(double serial);
Value time_second(double serial);

Value date_weekday(double serial, double type, bool date1904);
Value date_weeknum(double serial, double type, bool date1904);
Value date_isoweeknum(double serial, bool date1904);
Value date_edate(double serial, double months, bool date1904);
Value date_eomonth(double serial, double months, bool date1904);
Value date_datedif(double start, double end, std::string_view unit, bool date1904);
Value date_days360(double start, double end, bool european, bool date1904);
Value date_yearfrac(double start, double end, double basis, bool date1904);
// Holidays are serials; their order does not matter.
Value date_networkdays(double start, double end, std::vector<double> holidays, bool date1904);
Value date_workday(double start, double days, std::vector<double> holidays, bool date1904);

}  // namespace vaxo_sheets::funcs
