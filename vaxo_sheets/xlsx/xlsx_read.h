// Reading an XLSX, XLSM or XLTX package into the workbook model. Every part
// stays in the model's package, so whatever the model does not hold is
// written back as it was read.
#pragma once

#include <cstdint>
#include <span>

#include "vaxo_core/base/result.h"
#include "vaxo_core/package/package.h"
#include "vaxo_sheets/model/workbook.h"

namespace vaxo_sheets::xlsx {

// The file's bytes to a workbook, or the sentence saying why not (the
// package reader's own for bytes that are no ZIP package).
vaxo_core::Result<model::Workbook> read_xlsx(std::span<const std::uint8_t> bytes);

// An opened package to a workbook.
vaxo_core::Result<model::Workbook> from_package(vaxo_core::package::Package package);

// A new workbook: one empty sheet "Sheet1", 11-point Calibri.
model::Workbook blank_workbook();

// Limits that keep a hostile file from exhausting memory; a real workbook
// stays far below them.
inline constexpr std::size_t kMaxSheets = 10'000;
inline constexpr std::uint64_t kMaxCells = 20'000'000;  // about 1 GB of cells in memory

}  // namespace vaxo_sheets::xlsx
