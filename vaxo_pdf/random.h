// The one way the PDF engine gets randomness: keys, salts, initialisation
// vectors and file identifiers all come from a secure generator the caller
// supplies (getrandom natively, crypto.getRandomValues in the browser).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vaxo_pdf {

class Random {
public:
    virtual ~Random() = default;
    // Fills `out` with fresh secure random bytes; false when it cannot.
    virtual bool fill(std::span<std::uint8_t> out) = 0;
};

// The operating system's generator (getrandom(2)); not available in
// WebAssembly, where the bindings supply their own.
Random& system_random();

// Hands out bytes the caller gathered beforehand, each byte once; fails
// when they run out.
class PooledRandom : public Random {
public:
    explicit PooledRandom(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    bool fill(std::span<std::uint8_t> out) override;

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t used_ = 0;
};

}  // namespace vaxo_pdf
