// The PDF tools: bytes in, new bytes (or a sentence) out. Each call reads
// the file afresh; the input is never changed.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "vaxo_pdf/object.h"
#include "vaxo_pdf/random.h"

namespace vaxo_pdf {

using Span = std::span<const std::uint8_t>;

// True when the file opens and has an Encrypt entry.
bool pdf_locked(Span bytes);

// The document written again without encryption. A file whose author
// withheld permissions is unlocked only with its owner password.
Result<Bytes> pdf_unlock(Span bytes, std::string_view password);

// The document written again with AES-256 (revision 6); the password serves
// as user and owner password. Keys, salts, IVs and the ID come from `random`.
Result<Bytes> pdf_protect(Span bytes, std::string_view password, Random& random);

// Dates are 14 digits of local time (YYYYMMDDhhmmss).
Result<Bytes> pdf_add_note(Span bytes, std::uint32_t page_num, std::uint16_t page_gen, double x, double y,
                           std::string_view text, std::string_view author, std::string_view date);
Result<Bytes> pdf_edit_note(Span bytes, std::uint32_t note_num, std::uint16_t note_gen, std::string_view text,
                            std::string_view date);
// Writes the whole file again without the note and its pop-up, so that no
// earlier revision keeps the note's text.
Result<Bytes> pdf_remove_note(Span bytes, std::uint32_t page_num, std::uint16_t page_gen, std::uint32_t note_num);
Result<Bytes> pdf_rotate(Span bytes, std::uint32_t page_num, std::uint16_t page_gen, int degrees);

struct TextFix {
    std::array<double, 8> cover{};       // four corners x, y
    std::array<double, 3> cover_colour{};
    std::array<double, 3> text_colour{};
    std::array<double, 6> matrix{};      // the text matrix
    std::string font;                    // one of the twelve standard fonts
    std::string text;                    // UTF-8
};
// Covers the old words and draws the new ones. The old words stay in the
// file under the cover.
Result<Bytes> pdf_replace_text(Span bytes, std::uint32_t page_num, std::uint16_t page_gen, const TextFix& fix);

// A summary as JSON: version, encryption and permissions, and per page its
// object, size, rotation and notes. The password (may be empty) is used to
// read the notes of an encrypted file.
Result<std::string> pdf_info(Span bytes, std::string_view password);

}  // namespace vaxo_pdf
