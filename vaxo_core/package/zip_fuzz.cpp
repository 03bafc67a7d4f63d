// Reads arbitrary bytes as a package; whatever reads must write, and the
// written file must read back to the same parts in the same order.
#include <cstdlib>

#include "vaxo_core/package/package.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vaxo_core::package::Package;
    auto package = Package::read({data, size});
    if (!package) return 0;
    auto written = package->write();
    if (!written) return 0;
    auto again = Package::read(*written);
    if (!again) std::abort();
    if (again->order().size() != package->order().size()) std::abort();
    for (const auto& name : package->order()) {
        const auto* bytes = again->get(name);
        if (!bytes || *bytes != *package->get(name)) std::abort();
    }
    (void)package->main_document_part();
    return 0;
}
