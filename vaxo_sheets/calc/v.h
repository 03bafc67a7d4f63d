// What evaluating an expression gives: one value, a reference not yet read,
// or an array shared by reference counting.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vaxo_sheets/value/value.h"

namespace vaxo_sheets::calc {

// A rectangle of one sheet, inclusive corners.
struct Area {
    std::uint32_t sheet = 0;
    std::uint32_t r0 = 0, c0 = 0, r1 = 0, c1 = 0;
    std::uint32_t rows() const { return r1 - r0 + 1; }
    std::uint32_t cols() const { return c1 - c0 + 1; }
    std::uint64_t cells() const { return std::uint64_t(rows()) * cols(); }
    bool single() const { return r0 == r1 && c0 == c1; }
    bool contains(std::uint32_t r, std::uint32_t c) const {
        return r >= r0 && r <= r1 && c >= c0 && c <= c1;
    }
    friend bool operator==(const Area&, const Area&) = default;
};

// Arrays and spills beyond this many cells give #NUM! (arrays) or #SPILL!
// (spills) instead of exhausting memory.
inline constexpr std::uint64_t kMaxArrayCells = 1u << 20;

struct Arr {
    std::uint32_t rows = 0;
    std::uint32_t cols = 0;
    std::vector<Value> vals;  // row order

    const Value& at(std::uint32_t r, std::uint32_t c) const { return vals[std::size_t(r) * cols + c]; }
    bool empty() const { return vals.empty(); }
};
using ArrPtr = std::shared_ptr<const Arr>;

// A rows x cols array filled with empty values, or nullptr when the size is
// zero in either direction or over kMaxArrayCells.
std::shared_ptr<Arr> new_array(std::uint64_t rows, std::uint64_t cols);

class V {
public:
    enum class Kind : std::uint8_t { Scalar, Ref, Array };

    V() = default;
    V(Value v) : value_(std::move(v)) {}
    static V error(ErrKind e) { return V(Value::error(e)); }
    static V ref(const Area& a) { V v; v.kind_ = Kind::Ref; v.area_ = a; return v; }
    static V array(ArrPtr a) { V v; v.kind_ = Kind::Array; v.arr_ = std::move(a); return v; }

    Kind kind() const { return kind_; }
    bool is_scalar() const { return kind_ == Kind::Scalar; }
    bool is_ref() const { return kind_ == Kind::Ref; }
    bool is_array() const { return kind_ == Kind::Array; }
    bool is_error() const { return kind_ == Kind::Scalar && value_.is_error(); }

    const Value& value() const { return value_; }  // Scalar
    const Area& area() const { return area_; }     // Ref
    const ArrPtr& arr() const { return arr_; }     // Array

private:
    Kind kind_ = Kind::Scalar;
    Value value_;
    Area area_;
    ArrPtr arr_;
};

}  // namespace vaxo_sheets::calc
