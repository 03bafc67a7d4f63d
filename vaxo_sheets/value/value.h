// The cell value of a spreadsheet and the value operations every layer
// shares: error kinds, the General rendering of numbers, reading numbers,
// dates and times from text, serial dates in both date systems, ordering
// and rounding. Nothing here fails: readers return no result, coercions
// return an error kind.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <optional>
#include <string>
#include <string_view>

namespace vaxo_sheets {

// The nine error values, in their stored order (the order also ranks them).
enum class ErrKind : std::uint8_t { Null, Div0, Value, Ref, Name, Num, NA, Spill, Calc };

inline constexpr int kErrKinds = 9;

// "#DIV/0!" and friends; "#VALUE!" for a kind outside the list.
std::string_view error_text(ErrKind kind);

// The plain-language explanation shown for a cell holding the error.
std::string_view error_explain(ErrKind kind);

// One of the nine error texts in any case, else nothing.
std::optional<ErrKind> parse_error(std::string_view text);

// Either a text or an error kind (Value::str).
struct TextOrError {
    std::string text;
    std::optional<ErrKind> error;
    bool ok() const { return !error; }
};

// Either a logical or an error kind (Value::truthy).
struct BoolOrError {
    bool value = false;
    std::optional<ErrKind> error;
    bool ok() const { return !error; }
};

// A cell value in 16 bytes. Texts are immutable and shared by reference
// counting, so copying a value never copies characters. The count is not
// atomic: a value and its copies stay on one thread.
class Value {
public:
    enum class Kind : std::uint8_t { Empty, Number, Text, Bool, Error };

    Value() : number_(0) {}
    Value(const Value& other) : kind_(other.kind_), flag_(other.flag_) {
        copy_payload(other);
        if (kind_ == Kind::Text) ++text_->refs;
    }
    Value(Value&& other) noexcept : kind_(other.kind_), flag_(other.flag_) {
        copy_payload(other);
        other.kind_ = Kind::Empty;
    }
    Value& operator=(const Value& other) {
        if (this != &other) {
            Value copy(other);
            swap(copy);
        }
        return *this;
    }
    Value& operator=(Value&& other) noexcept {
        Value moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~Value() { release(); }

    static Value empty() { return {}; }
    static Value number(double n);
    static Value text(std::string s);
    static Value boolean(bool b);
    static Value error(ErrKind e);

    Kind kind() const { return kind_; }
    bool is_empty() const { return kind_ == Kind::Empty; }
    bool is_number() const { return kind_ == Kind::Number; }
    bool is_text() const { return kind_ == Kind::Text; }
    bool is_bool() const { return kind_ == Kind::Bool; }
    bool is_error() const { return kind_ == Kind::Error; }

    // Payloads; each is only meaningful for its own kind (0, "", false,
    // #VALUE! otherwise).
    double num() const { return kind_ == Kind::Number ? number_ : 0.0; }
    const std::string& txt() const;
    // Identifies the shared characters (nullptr for non-texts).
    const void* text_identity() const { return kind_ == Kind::Text ? text_ : nullptr; }
    bool logical() const { return kind_ == Kind::Bool && flag_ != 0; }
    ErrKind err() const { return kind_ == Kind::Error ? static_cast<ErrKind>(flag_) : ErrKind::Value; }

    // Empty: "", Number: general(), Text: itself, Bool: TRUE/FALSE, Error:
    // fails with its kind.
    TextOrError str() const;
    // As str, but an error gives its text.
    std::string display() const;
    // Empty FALSE, number != 0, logical itself, "TRUE"/"FALSE" text in any
    // case, other text #VALUE!, error itself.
    BoolOrError truthy() const;

    // Exact identity (same kind, same payload, texts by content).
    friend bool operator==(const Value& a, const Value& b);
    friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }

private:
    struct TextRep {
        std::uint32_t refs;
        std::string chars;
    };

    Kind kind_ = Kind::Empty;
    std::uint8_t flag_ = 0;  // Bool: 0/1, Error: ErrKind
    union {
        double number_;
        TextRep* text_;  // Text only
    };
    static_assert(sizeof(double) >= sizeof(TextRep*));

    // The union copied bit for bit, whichever member is active.
    void copy_payload(const Value& other) noexcept { std::memcpy(&number_, &other.number_, sizeof number_); }
    void swap(Value& other) noexcept {
        std::swap(kind_, other.kind_);
        std::swap(flag_, other.flag_);
        unsigned char bits[sizeof number_];
        std::memcpy(bits, &number_, sizeof bits);
        std::memcpy(&number_, &other.number_, sizeof bits);
        std::memcpy(&other.number_, bits, sizeof bits);
    }
    void release() {
        if (kind_ == Kind::Text && --text_->refs == 0) delete text_;
    }
};

static_assert(sizeof(Value) == 16 || sizeof(void*) != 8, "a cell value stays small");

// ---- Numbers as text ----

// The General rendering of a number: up to 15 significant digits, plain
// notation for exponents 0..19 (and small numbers up to 20 characters),
// scientific beyond; "#NUM!" for infinities and NaN. It is the one routine
// behind every General display: cells, format codes, CSV and formulas.
std::string general(double x);

// x rounded to 15 significant digits; 0, infinities and NaN pass unchanged.
double round15(double x);

// x rounded half away from zero to `decimals` places (negative: tens,
// hundreds...), after round15 so that 2.675 gives 2.68.
double round_half_up(double x, int decimals);

// ---- Reading text ----

// Typed-number rules: sign, parentheses, "$", "%", thousands groups,
// exponent; then a mixed fraction ("1 1/2"), then a date, then a time.
// Dates come back as 1900-system serials.
std::optional<double> parse_number(std::string_view text);

// The plain number part of parse_number (no fraction, date or time).
std::optional<double> parse_plain_number(std::string_view text);

// "whole numerator/denominator" with a space, e.g. "1 1/2".
std::optional<double> parse_mixed_fraction(std::string_view text);

// A date (optionally followed by a time) as a 1900-system serial.
std::optional<double> parse_date(std::string_view text);

// A time of day as a day fraction ("14:30", "5 PM", "25:00").
std::optional<double> parse_time(std::string_view text);

// At least three letters starting an English month name, any case.
std::optional<int> month_from_name(std::string_view text);

// ---- Serial dates ----
//
// The 1900 system counts days from 1899-12-31 with the phantom 1900-02-29
// (serial 60). The 1904 system counts from 1904-01-01 = 0; its serial is
// the 1900 serial minus 1462. Every routine below that takes `date1904`
// works in that workbook's own system.

inline constexpr double kDate1904Offset = 1462;
inline constexpr double kMaxSerial1900 = 2958465;  // 9999-12-31

// The 1900-system serial as a serial of the workbook's system and back.
inline double serial_to_system(double serial1900, bool date1904) {
    return date1904 ? serial1900 - kDate1904Offset : serial1900;
}
inline double serial_from_system(double serial, bool date1904) {
    return date1904 ? serial + kDate1904Offset : serial;
}

// Days in a month of the Gregorian calendar (February 1900 has 28 here).
int days_in_month(int year, int month);

// year, month, day to a serial: years below 1900 get 1900 added, months
// and days may run over; nothing outside 1900..9999 or outside the
// system's serial range.
std::optional<double> date(double year, double month, double day, bool date1904 = false);

struct YearMonthDay {
    int year = 1900;
    int month = 1;
    int day = 0;
    int weekday = 0;  // 0 Sunday .. 6 Saturday
};

// The calendar date of the whole-day part of a serial in the given system;
// nothing for negative serials or beyond 9999-12-31. Serial 0 of the 1900
// system is "1900-01-00", serial 60 is 1900-02-29.
std::optional<YearMonthDay> serial_to_date(double serial, bool date1904 = false);

// ---- Ordering ----

// -1, 0 or 1: numbers < texts < logicals < errors; an empty side takes the
// other side's kind; numbers equal within 1e-15 relative; texts without case.
int compare(const Value& a, const Value& b);

// Texts compared character by character after lower-casing each.
int cmp_text(std::string_view a, std::string_view b);

// Unicode lower-casing of a UTF-8 text (invalid bytes pass unchanged).
std::string lower_text(std::string_view text);

// ---- Cell addresses ----

inline constexpr std::uint32_t kMaxRows = 1048576;
inline constexpr std::uint32_t kMaxCols = 16384;

// 0 -> "A", 25 -> "Z", 26 -> "AA", 16383 -> "XFD".
std::string col_name(std::uint32_t col);

// One to three letters, any case, to an index below 16384.
std::optional<std::uint32_t> col_index(std::string_view letters);

struct CellPos {
    std::uint32_t row = 0;
    std::uint32_t col = 0;
    friend bool operator==(const CellPos&, const CellPos&) = default;
};

// "B7", "$b$7" -> row 6, col 1; nothing when malformed or out of the sheet.
std::optional<CellPos> parse_cell(std::string_view a1);

// "B7" from a row and column.
std::string cell_name(std::uint32_t row, std::uint32_t col);

}  // namespace vaxo_sheets
