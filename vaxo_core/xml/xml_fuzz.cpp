// Parses arbitrary bytes as XML; what parses must serialize, parse again and
// serialize to the very same bytes.
#include <cstdlib>

#include "vaxo_core/xml/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = vaxo_core::xml::parse(std::span<const std::uint8_t>(data, size));
    if (!doc) return 0;
    vaxo_core::Bytes first = vaxo_core::xml::serialize(*doc);
    auto again = vaxo_core::xml::parse(first);
    if (!again) std::abort();
    if (vaxo_core::xml::serialize(*again) != first) std::abort();
    (void)doc->root.text();
    return 0;
}
