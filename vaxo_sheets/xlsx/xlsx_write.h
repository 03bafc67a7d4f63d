// Writing the workbook model back into its package. Only what the model
// owns is regenerated (cell data, shared strings, sheet states); a sheet
// whose cells and tree are as they were read keeps its part byte for byte,
// and every other part is written back as it was.
#pragma once

#include <string_view>

#include "vaxo_core/base/result.h"
#include "vaxo_sheets/model/workbook.h"

namespace vaxo_sheets::xlsx {

// The whole file as bytes. The calculation chain is dropped (everything is
// recalculated on opening) and so are the program's own "vaxo/" parts.
vaxo_core::Result<vaxo_core::Bytes> write_xlsx(const model::Workbook& book);

// As write_xlsx, as another member of the family: "xlsx", "xlsm" or "xltx"
// (the main part's content type follows; the macro project is dropped
// unless the target is "xlsm"). Fails with a sentence for other formats.
vaxo_core::Result<vaxo_core::Bytes> write_xlsx_as(const model::Workbook& book, std::string_view format);

}  // namespace vaxo_sheets::xlsx
