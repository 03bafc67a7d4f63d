/*
 * Represents PDF values and converts them between text and memory. An Object carries a kind plus
 * text for numbers, names and strings, a flag for booleans and for the hex form of strings, a Ref
 * for references, and parallel keys and items vectors for dictionaries (items alone for arrays).
 * Lexer walks a byte span with a position, skipping whitespace and comments, and read_object
 * dispatches on the first byte into recursive readers with a nesting cap. write_object renders an
 * Object back to text. Numbers stay as their source text, so a parsed number is written out
 * exactly as it was read.
 */
#include "vaxo_pdf/object.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vaxo_pdf {
namespace {

// Deeper nesting than this is hostile, not a document.
constexpr int kMaxDepth = 200;

Result<Object> unreadable() { return vaxo_core::fail(kUnreadable); }

int hex_value(std::uint8_t c) {
    // Returns the digit's value for 0-9, a-f and A-F, and -1 for anything else, which
    // read_hex_string treats as a failure.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A sign is allowed only in the first position, and at least one digit must appear; "-.5" passes,
// while "-" or "." alone do not.
bool is_number_text(std::string_view w) {
    if (w.empty()) return false;
    bool digit = false;
    for (std::size_t i = 0; i < w.size(); ++i) {
        char c = w[i];
        if (c >= '0' && c <= '9') digit = true;
        else if ((c == '+' || c == '-') && i == 0) continue;
        else if (c != '.') return false;
    }
    return digit;
}

}  // namespace

// NUL counts as whitespace alongside the usual space, tab, line-end and form-feed bytes.
bool is_pdf_space(std::uint8_t c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0; }

bool is_pdf_delimiter(std::uint8_t c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

Object Object::boolean(bool v) {
    Object o;
    o.kind = Kind::boolean;
    o.flag = v;
    return o;
}
// Numbers are stored as text, so integer keeps the decimal form and real goes through
// format_number.
Object Object::integer(long long v) {
    Object o;
    o.kind = Kind::number;
    o.text = std::to_string(v);
    return o;
}
Object Object::real(double v) {
    Object o;
    o.kind = Kind::number;
    o.text = format_number(v);
    return o;
}
Object Object::name(std::string_view n) {
    Object o;
    o.kind = Kind::name;
    o.text = n;
    return o;
}
Object Object::string(std::string_view bytes, bool hex) {
    Object o;
    o.kind = Kind::string;
    o.text = bytes;
    o.flag = hex;
    return o;
}
Object Object::reference(Ref r) {
    Object o;
    o.kind = Kind::ref;
    o.ref = r;
    return o;
}
Object Object::array() {
    Object o;
    o.kind = Kind::array;
    return o;
}
Object Object::dict() {
    Object o;
    o.kind = Kind::dict;
    return o;
}

// True for digits with an optional leading sign, so "12" and "-3" qualify but "3.0" does not.
bool Object::is_int() const {
    if (kind != Kind::number || text.empty()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] >= '0' && text[i] <= '9') && !(i == 0 && (text[i] == '-' || text[i] == '+'))) return false;
    return true;
}

// Parses through as_real and truncates toward zero, so "3.7" gives 3 and "-3.7" gives -3; the
// range test also sends NaN to the fallback, because every comparison with NaN is false.
long long Object::as_int(long long fallback) const {
    if (kind != Kind::number) return fallback;
    double d = as_real(static_cast<double>(fallback));
    if (!(d > -9.2e18 && d < 9.2e18)) return fallback;
    return static_cast<long long>(d);
}

double Object::as_real(double fallback) const {
    if (kind != Kind::number) return fallback;
    // strtod accepts forms PDF does not (exponents, hex); the tokenizer has
    // already limited the text to digits, signs and points.
    const char* s = text.c_str();
    char* end = nullptr;
    double d = std::strtod(s, &end);
    if (end == s) return fallback;
    return d;
}

// Linear search in key order that returns the first match; it answers null for any non-dictionary.
const Object* Object::get(std::string_view key) const {
    if (kind != Kind::dict) return nullptr;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return &items[i];
    return nullptr;
}

Object* Object::get(std::string_view key) {
    return const_cast<Object*>(static_cast<const Object*>(this)->get(key));
}

// An existing key keeps its position and has only its value replaced; a new key is appended at the
// end.
void Object::set(std::string_view key, Object value) {
    if (Object* v = get(key)) {
        *v = std::move(value);
        return;
    }
    keys.emplace_back(key);
    items.push_back(std::move(value));
}

void Object::erase(std::string_view key) {
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) {
            keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(i));
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

std::string format_number(double v) {
    // Infinities and NaN have no PDF form and are written as 0.
    if (!std::isfinite(v)) return "0";
    // Whole values under 1e15 print without a point. Other values print with six decimals and lose
    // their trailing zeros: 0.5 becomes "0.500000" and then "0.5", and -0.0000001 becomes
    // "-0.000000", then "-0", then "0".
    if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

void Lexer::skip_space() {
    while (pos_ < data_.size()) {
        std::uint8_t c = data_[pos_];
        if (is_pdf_space(c)) {
            ++pos_;
        } else if (c == '%') {
            while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
        } else {
            break;
        }
    }
}

std::string_view Lexer::peek_word() {
    std::size_t saved = pos_;
    std::string_view w = read_word();
    pos_ = saved;
    return w;
}

std::string_view Lexer::read_word() {
    skip_space();
    std::size_t start = pos_;
    while (pos_ < data_.size() && !is_pdf_space(data_[pos_]) && !is_pdf_delimiter(data_[pos_])) ++pos_;
    return {reinterpret_cast<const char*>(data_.data()) + start, pos_ - start};
}

long long Lexer::read_uint() {
    std::size_t saved = pos_;
    std::string_view w = read_word();
    long long v = 0;
    // On any failure the position is restored and -1 is returned. The 15-digit cap keeps the value
    // below 10^15, far from long long overflow.
    if (w.empty() || w.size() > 15) {
        pos_ = saved;
        return -1;
    }
    for (char c : w) {
        if (c < '0' || c > '9') {
            pos_ = saved;
            return -1;
        }
        v = v * 10 + (c - '0');
    }
    return v;
}

Result<Object> Lexer::read_object(int depth) {
    if (depth > kMaxDepth) return unreadable();
    skip_space();
    if (pos_ >= data_.size()) return unreadable();
    std::uint8_t c = data_[pos_];
    if (c == '/') {
        ++pos_;
        std::size_t start = pos_;
        while (pos_ < data_.size() && !is_pdf_space(data_[pos_]) && !is_pdf_delimiter(data_[pos_])) ++pos_;
        return Object::name({reinterpret_cast<const char*>(data_.data()) + start, pos_ - start});
    }
    if (c == '(') return read_string_literal();
    if (c == '<') {
        if (pos_ + 1 < data_.size() && data_[pos_ + 1] == '<') return read_dict(depth);
        return read_hex_string();
    }
    if (c == '[') return read_array(depth);
    // A delimiter that cannot start a value, such as ")", "]" or "{", fails here.
    if (is_pdf_delimiter(c)) return unreadable();

    std::string_view w = read_word();
    if (w == "true") return Object::boolean(true);
    if (w == "false") return Object::boolean(false);
    if (w == "null") return Object::null_value();
    if (!is_number_text(w)) return unreadable();
    Object number;
    number.kind = Object::Kind::number;
    number.text = w;
    // "n g R" is a reference: look ahead without committing.
    if (number.is_int() && w[0] != '-' && w[0] != '+') {
        std::size_t after = pos_;
        long long gen = read_uint();
        if (gen >= 0 && read_word() == "R") {
            long long num = number.as_int();
            if (num > 0xFFFFFFFFLL || gen > 0xFFFF) return unreadable();
            return Object::reference({static_cast<std::uint32_t>(num), static_cast<std::uint16_t>(gen)});
        }
        pos_ = after;
    }
    return number;
}

Result<Object> Lexer::read_string_literal() {
    ++pos_;  // "("
    std::string out;
    // Balanced parentheses may appear unescaped, so nest counts open ones and only the ")" that
    // brings it to zero ends the string.
    int nest = 1;
    while (pos_ < data_.size()) {
        std::uint8_t c = data_[pos_++];
        if (c == '(') {
            ++nest;
        } else if (c == ')') {
            if (--nest == 0) return Object::string(out);
        } else if (c == '\\') {
            if (pos_ >= data_.size()) break;
            std::uint8_t e = data_[pos_++];
            switch (e) {
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                // A backslash before a line end continues the string onto the next line without
                // adding any byte; CR LF counts as one line end.
                case '\r':
                    if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
                    continue;
                case '\n':
                    continue;
                default:
                    // Octal escapes take one to three digits, so "\12" yields byte 10. Any other
                    // escaped byte stands for itself, so "\(" yields "(".
                    if (e >= '0' && e <= '7') {
                        int v = e - '0';
                        for (int i = 0; i < 2 && pos_ < data_.size() && data_[pos_] >= '0' && data_[pos_] <= '7'; ++i)
                            v = v * 8 + (data_[pos_++] - '0');
                        c = static_cast<std::uint8_t>(v);
                    } else {
                        c = e;
                    }
            }
        } else if (c == '\r') {
            // An unescaped line end in a string reads as one "\n".
            if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
            c = '\n';
        }
        out.push_back(static_cast<char>(c));
    }
    // Reaching the end of the data without a closing ")", or with a backslash as the last byte,
    // fails.
    return unreadable();
}

Result<Object> Lexer::read_hex_string() {
    ++pos_;  // "<"
    std::string out;
    int high = -1;
    while (pos_ < data_.size()) {
        std::uint8_t c = data_[pos_++];
        if (c == '>') {
            // An odd count of hex digits pads the last one with 0, so "<414>" yields the bytes
            // 0x41 and 0x40.
            if (high >= 0) out.push_back(static_cast<char>(high << 4));
            return Object::string(out, true);
        }
        if (is_pdf_space(c)) continue;
        int v = hex_value(c);
        if (v < 0) return unreadable();
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>((high << 4) | v));
            high = -1;
        }
    }
    return unreadable();
}

Result<Object> Lexer::read_dict(int depth) {
    pos_ += 2;  // "<<"
    Object d = Object::dict();
    for (;;) {
        skip_space();
        // Whitespace is skipped before each test, so an empty "<< >>" returns at once.
        if (pos_ + 1 < data_.size() && data_[pos_] == '>' && data_[pos_ + 1] == '>') {
            pos_ += 2;
            return d;
        }
        // Every key must be a name; running out of data also fails here, which ends the loop on
        // truncated input.
        if (pos_ >= data_.size() || data_[pos_] != '/') return unreadable();
        Result<Object> key = read_object(depth + 1);
        if (!key) return key;
        skip_space();
        // A key without a value before ">>" reads as null.
        if (pos_ + 1 < data_.size() && data_[pos_] == '>' && data_[pos_ + 1] == '>') {
            d.set(key->text, Object::null_value());
            continue;
        }
        Result<Object> value = read_object(depth + 1);
        if (!value) return value;
        // A repeated key keeps its first value, as most readers do.
        if (!d.get(key->text)) {
            d.keys.push_back(std::move(key->text));
            d.items.push_back(std::move(*value));
        }
    }
}

Result<Object> Lexer::read_array(int depth) {
    ++pos_;  // "["
    Object a = Object::array();
    for (;;) {
        skip_space();
        if (pos_ < data_.size() && data_[pos_] == ']') {
            ++pos_;
            return a;
        }
        // The loop has no end-of-data test of its own; read_object fails when the data runs out,
        // and that failure ends the array.
        Result<Object> item = read_object(depth + 1);
        if (!item) return item;
        a.items.push_back(std::move(*item));
    }
}

namespace {

void write_string(const std::string& s, bool hex, std::string& out) {
    static const char digits[] = "0123456789ABCDEF";
    // Hex output uses two uppercase digits per byte.
    if (hex) {
        out.push_back('<');
        for (unsigned char c : s) {
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
        out.push_back('>');
        return;
    }
    out.push_back('(');
    // Only parentheses, backslash, CR and LF are escaped; every other byte is written raw.
    // read_string_literal turns each of these escapes back into the original byte, so strings
    // survive a round trip.
    for (unsigned char c : s) {
        switch (c) {
            case '(': out += "\\("; break;
            case ')': out += "\\)"; break;
            case '\\': out += "\\\\"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default: out.push_back(static_cast<char>(c));
        }
    }
    out.push_back(')');
}

void write_at(const Object& o, std::string& out, int depth) {
    using K = Object::Kind;
    switch (o.kind) {
        case K::null: out += "null"; break;
        case K::boolean: out += o.flag ? "true" : "false"; break;
        case K::number: out += o.text; break;
        case K::name:
            out.push_back('/');
            out += o.text;
            break;
        case K::string: write_string(o.text, o.flag, out); break;
        // A reference is written as "num gen R", the form read_object recognises by lookahead.
        case K::ref:
            out += std::to_string(o.ref.num);
            out.push_back(' ');
            out += std::to_string(o.ref.gen);
            out += " R";
            break;
        case K::array:
            out.push_back('[');
            for (std::size_t i = 0; i < o.items.size(); ++i) {
                if (i) out.push_back(' ');
                write_at(o.items[i], out, depth + 1);
            }
            out.push_back(']');
            break;
        case K::dict:
            // A dictionary is written as "<< /Key value ... >>" in stored key order, with spaces
            // between entries; an empty one comes out as "<< >>".
            out += "<<";
            for (std::size_t i = 0; i < o.keys.size(); ++i) {
                out += " /";
                out += o.keys[i];
                out.push_back(' ');
                write_at(o.items[i], out, depth + 1);
            }
            out += " >>";
            break;
    }
}

}  // namespace

void write_object(const Object& o, std::string& out) { write_at(o, out, 0); }

std::string to_text(const Object& o) {
    std::string s;
    write_object(o, s);
    return s;
}

}  // namespace vaxo_pdf
