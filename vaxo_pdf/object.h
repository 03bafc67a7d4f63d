// PDF objects as a small tree: enough to read dictionaries, change a few
// entries and write them back. Numbers and names keep their source text so
// that an object written again says what it said before.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vaxo_core/base/result.h"

namespace vaxo_pdf {

using vaxo_core::Bytes;
using vaxo_core::Result;

struct Ref {
    std::uint32_t num = 0;
    std::uint16_t gen = 0;
    bool operator==(const Ref&) const = default;
    auto operator<=>(const Ref&) const = default;
};

struct Object {
    enum class Kind : std::uint8_t { null, boolean, number, name, string, array, dict, ref };

    Kind kind = Kind::null;
    bool flag = false;      // the value of a boolean; for a string, "write as hex"
    std::string text;       // number text, name without "/", string bytes
    Ref ref;
    std::vector<std::string> keys;  // dictionary keys, parallel to items
    std::vector<Object> items;      // array elements or dictionary values

    static Object null_value() { return {}; }
    static Object boolean(bool v);
    static Object integer(long long v);
    static Object real(double v);
    static Object name(std::string_view n);
    static Object string(std::string_view bytes, bool hex = false);
    static Object reference(Ref r);
    static Object array();
    static Object dict();

    bool is(Kind k) const { return kind == k; }
    bool is_name(std::string_view n) const { return kind == Kind::name && text == n; }
    bool is_int() const;
    long long as_int(long long fallback = 0) const;
    double as_real(double fallback = 0) const;

    const Object* get(std::string_view key) const;
    Object* get(std::string_view key);
    void set(std::string_view key, Object value);
    void erase(std::string_view key);
};

// Numbers as PDF writes them: no exponent, at most six decimals.
std::string format_number(double v);

// Reads PDF tokens from a byte range. Positions are offsets in that range.
class Lexer {
public:
    explicit Lexer(std::span<const std::uint8_t> data, std::size_t pos = 0) : data_(data), pos_(pos) {}

    std::size_t pos() const { return pos_; }
    void seek(std::size_t pos) { pos_ = pos; }
    std::span<const std::uint8_t> data() const { return data_; }

    void skip_space();
    // The next bare word (keyword or number) without moving, or empty.
    std::string_view peek_word();
    std::string_view read_word();
    // An unsigned integer token, or -1.
    long long read_uint();

    // One direct object; "n g R" becomes a reference.
    Result<Object> read_object(int depth = 0);

private:
    Result<Object> read_string_literal();
    Result<Object> read_hex_string();
    Result<Object> read_dict(int depth);
    Result<Object> read_array(int depth);

    std::span<const std::uint8_t> data_;
    std::size_t pos_;
};

bool is_pdf_space(std::uint8_t c);
bool is_pdf_delimiter(std::uint8_t c);

// Appends the object's PDF text.
void write_object(const Object& o, std::string& out);
std::string to_text(const Object& o);

// The message for any structure that cannot be read.
inline constexpr const char* kUnreadable = "Part of this PDF can't be read.";

}  // namespace vaxo_pdf
