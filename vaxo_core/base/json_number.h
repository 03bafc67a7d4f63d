// Numbers the engines hand out are 32-bit floats. They are written with the
// fewest significant digits that read back as the same float, in plain
// decimal notation wherever that stays readable ("700", "0.1", "-12.5"), so
// native and WebAssembly builds print exactly the same text.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

namespace vaxo_core {

// Shortest decimal text of a float; "0" for zero (either sign) and for
// values that are not finite.
inline std::string float_text(float value) {
    if (!std::isfinite(value) || value == 0.0f) return "0";
    // Most values are small integers (font units, points): print them directly.
    if (value == std::trunc(value) && std::fabs(value) < 16777216.0f) {
        return std::to_string(static_cast<long>(value));
    }
    // Find the fewest significant digits that read back as the same float.
    // The C library's "%e" is available everywhere, unlike floating to_chars.
    char buf[48];
    int precision = 1;
    for (; precision <= 9; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*e", precision - 1, static_cast<double>(value));
        if (std::strtof(buf, nullptr) == value) break;
    }
    // buf is "-d.ddde+XX": split it into sign, digits and exponent.
    const char* p = buf;
    std::string out;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    std::string digits;
    for (; *p && *p != 'e'; ++p) {
        if (*p != '.') digits += *p;
    }
    int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int n = static_cast<int>(digits.size());
    if (exponent < -7 || exponent > 20) {
        // Far from 1: scientific notation, as JSON allows.
        out += digits[0];
        if (n > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'e';
        out += std::to_string(exponent);
    } else if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else if (exponent >= n - 1) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent - (n - 1)), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
        out += '.';
        out.append(digits, static_cast<std::size_t>(exponent + 1), std::string::npos);
    }
    return out;
}

// A float as a JSON number whose written form is the shortest that reads
// back as that float: whole values become JSON integers ("612", not
// "612.0"), others the double nearest their shortest decimal (0.1f is
// written "0.1", not "0.10000000149011612"). Values that are not finite
// become 0.
inline nlohmann::json json_float(float value) {
    if (!std::isfinite(value)) return 0;
    if (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0f) {
        return static_cast<std::int64_t>(value);
    }
    return std::strtod(float_text(value).c_str(), nullptr);
}

}  // namespace vaxo_core
