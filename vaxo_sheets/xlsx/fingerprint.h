// A 64-bit mark of everything a save would write for one worksheet: its
// kept tree and its rows and cells. The reader records it; the writer
// leaves the sheet's part byte for byte as it was while the mark matches.
#pragma once

#include <cstdint>

#include "vaxo_sheets/model/workbook.h"

namespace vaxo_sheets::xlsx {

std::uint64_t sheet_fingerprint(const model::Workbook& book, const model::Sheet& sheet);

}  // namespace vaxo_sheets::xlsx
