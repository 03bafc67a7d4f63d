// Part-by-part comparison of two packages for tests.
#pragma once

#include <string>
#include <vector>

#include "vaxo_core/package/package.h"

namespace vaxo_slides::testing {

// Names of parts that differ in bytes or exist in only one of the two, each
// with a short reason; empty when the packages hold the same parts.
inline std::vector<std::string> differing_parts(const vaxo_core::package::Package& a,
                                                const vaxo_core::package::Package& b) {
    std::vector<std::string> out;
    for (const std::string& name : a.order()) {
        const auto* other = b.get(name);
        if (!other)
            out.push_back(name + " (missing)");
        else if (*other != *a.get(name))
            out.push_back(name + " (changed)");
    }
    for (const std::string& name : b.order())
        if (!a.has(name)) out.push_back(name + " (added)");
    return out;
}

}  // namespace vaxo_slides::testing
