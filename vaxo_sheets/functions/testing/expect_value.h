// Test helpers: compact expectations for values.
#pragma once

#include <cmath>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "vaxo_sheets/value/value.h"

namespace vaxo_sheets::funcs::testing {

// What a case expects: a number (to a relative 1e-12), a text, a logical or
// an error kind.
using Want = std::variant<double, std::string, bool, ErrKind>;

// Renders a Value for failure messages: errors by their error text, texts in quotes, and anything
// else by its display form.
inline std::string describe(const Value& v) {
    if (v.is_error()) return std::string(error_text(v.err()));
    if (v.is_text()) return "\"" + v.txt() + "\"";
    return v.display();
}

// Dispatches on the alternative want holds and returns a gtest assertion result that shows both
// sides. Numbers pass within 1e-12 times the wanted magnitude, so wanting 2.0 allows 2e-12. The
// 1e-300 floor keeps the tolerance above zero when 0 is wanted. Text, logical and error wants must
// match exactly, including the kind of value.
inline ::testing::AssertionResult same(const Value& got, const Want& want) {
    if (auto* n = std::get_if<double>(&want)) {
        if (!got.is_number()) return ::testing::AssertionFailure() << "got " << describe(got) << ", want " << *n;
        double tol = std::max(std::fabs(*n), 1e-300) * 1e-12;
        if (std::fabs(got.num() - *n) > tol && !(got.num() == 0 && *n == 0)) {
            return ::testing::AssertionFailure() << "got " << got.num() << ", want " << *n;
        }
        return ::testing::AssertionSuccess();
    }
    if (auto* s = std::get_if<std::string>(&want)) {
        if (!got.is_text() || got.txt() != *s) return ::testing::AssertionFailure() << "got " << describe(got) << ", want \"" << *s << "\"";
        return ::testing::AssertionSuccess();
    }
    if (auto* b = std::get_if<bool>(&want)) {
        if (!got.is_bool() || got.logical() != *b) return ::testing::AssertionFailure() << "got " << describe(got) << ", want " << (*b ? "TRUE" : "FALSE");
        return ::testing::AssertionSuccess();
    }
    ErrKind e = std::get<ErrKind>(want);
    if (!got.is_error() || got.err() != e) return ::testing::AssertionFailure() << "got " << describe(got) << ", want " << error_text(e);
    return ::testing::AssertionSuccess();
}

}  // namespace vaxo_sheets::funcs::testing
