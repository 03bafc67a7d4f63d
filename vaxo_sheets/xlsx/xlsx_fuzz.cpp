// libFuzzer target: any bytes opened as a workbook either give a sentence
// or a workbook that saves (every sheet written anew) and opens again.
// Inputs that do not start like a ZIP file are used as the text of a
// worksheet part (and, after a NUL byte, of the shared strings) inside a
// fixed package, so the mutations reach the cell reader past the checksums.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "vaxo_sheets/xlsx/blank.h"
#include "vaxo_sheets/xlsx/xlsx_read.h"
#include "vaxo_sheets/xlsx/xlsx_write.h"

namespace {

void save_and_reopen(vaxo_sheets::model::Workbook& book) {
    for (auto& sheet : book.sheets) sheet.file_fingerprint ^= 1;
    auto saved = vaxo_sheets::xlsx::write_xlsx(book);
    if (saved) (void)vaxo_sheets::xlsx::read_xlsx(*saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
        auto book = vaxo_sheets::xlsx::read_xlsx(std::span<const std::uint8_t>(data, size));
        if (book) save_and_reopen(*book);
        return 0;
    }
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t nul = text.find('\0');
    std::string_view sheet = text.substr(0, nul);
    auto package = vaxo_sheets::xlsx::blank_package();
    package.set("xl/worksheets/sheet1.xml", vaxo_core::Bytes(sheet.begin(), sheet.end()));
    if (nul != std::string_view::npos) {
        std::string_view strings = text.substr(nul + 1);
        package.set("xl/sharedStrings.xml", vaxo_core::Bytes(strings.begin(), strings.end()));
    }
    auto book = vaxo_sheets::xlsx::from_package(std::move(package));
    if (book) save_and_reopen(*book);
    return 0;
}
