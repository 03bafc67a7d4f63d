// libFuzzer target for the reader: opening, the summary, unlocking with an
// empty password, and an edit of the first page.
#include <cstdint>
#include <cstring>

#include "vaxo_pdf/file.h"
#include "vaxo_pdf/pdf.h"

namespace {

// Deterministic bytes, so a crash replays the same way.
class CountingRandom : public vaxo_pdf::Random {
public:
    bool fill(std::span<std::uint8_t> out) override {
        for (std::uint8_t& b : out) b = static_cast<std::uint8_t>((state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL) >> 56);
        return true;
    }

private:
    std::uint64_t state_ = 1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    vaxo_pdf::Result<vaxo_pdf::File> f = vaxo_pdf::File::open(bytes);
    if (!f) return 0;
    (void)vaxo_pdf::pdf_info(bytes, "");
    if (f->encrypted()) {
        (void)vaxo_pdf::pdf_unlock(bytes, "");
        return 0;
    }
    vaxo_pdf::Result<std::vector<vaxo_pdf::Ref>> pages = f->pages();
    if (!pages || pages->empty()) return 0;
    vaxo_pdf::Ref p = (*pages)[0];
    (void)vaxo_pdf::pdf_rotate(bytes, p.num, p.gen, 90);
    (void)vaxo_pdf::pdf_add_note(bytes, p.num, p.gen, 10, 10, "note", "fuzz", "20250101000000");
    CountingRandom random;
    (void)vaxo_pdf::pdf_protect(bytes, "pw", random);
    return 0;
}
