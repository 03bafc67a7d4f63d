// The shared-string part: read as flat texts, and written back so that
// sheets left untouched still find their strings at the same numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vaxo_core/base/result.h"

namespace vaxo_sheets::xlsx {

// Each <si> as one text: its <t> texts, plain or inside rich-text runs,
// joined (phonetic readings left out), with _xHHHH_ escapes decoded.
vaxo_core::Result<std::vector<std::string>> read_shared_strings(std::string_view part);

// The table a save writes. It starts from the strings the file had, so the
// numbers cells of unchanged sheets hold stay valid, and appends texts it
// has not seen. Each text is found by a hash map.
class SharedStringTable {
public:
    SharedStringTable() = default;
    explicit SharedStringTable(const std::vector<std::string>& original);

    // The index of the text, appending it when it is new.
    std::uint32_t index_of(const std::string& text);
    bool grew() const { return !added_.empty(); }
    std::size_t size() const { return original_size_ + added_.size(); }

    // The part for a file that had none, or whose part could not be kept:
    // every entry as one <t>. `count` is the number of cells using the table.
    std::string write_whole(std::size_t count) const;
    // The original part with the new entries appended before its end tag and
    // its counts updated; nothing when the part cannot be spliced.
    std::optional<std::string> append_to(std::string_view original_part, std::size_t count) const;

private:
    std::vector<std::string> originals_;  // only used by write_whole
    std::vector<std::string> added_;
    std::unordered_map<std::string, std::uint32_t> index_;
    std::size_t original_size_ = 0;
};

// One <si> element for a text, escapes and xml:space as needed.
void append_si(std::string& out, std::string_view text, std::string_view prefix = "");

}  // namespace vaxo_sheets::xlsx
