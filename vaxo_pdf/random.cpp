/*
 * Two sources behind the Random interface: PooledRandom hands out a buffer the caller filled,
 * front to back, and a hidden SystemRandom reads the kernel generator, reached only through the
 * one instance that system_random returns.
 */
#include "vaxo_pdf/random.h"

#include <algorithm>

#if !defined(__EMSCRIPTEN__)
#include <cerrno>
#include <sys/random.h>
#endif

namespace vaxo_pdf {

bool PooledRandom::fill(std::span<std::uint8_t> out) {
    // All or nothing: with 40 bytes pooled and 32 used, a request for 16 fails and leaves out
    // untouched.
    if (bytes_.size() - used_ < out.size()) return false;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(used_), out.size(), out.begin());
    // Served bytes are wiped so they can never be handed out twice.
    std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(used_), out.size(), std::uint8_t{0});
    used_ += out.size();
    return true;
}

namespace {

class SystemRandom : public Random {
public:
    bool fill(std::span<std::uint8_t> out) override {
#if defined(__EMSCRIPTEN__)
        return false;
#else
        std::size_t done = 0;
        while (done < out.size()) {
            // getrandom may return fewer bytes than asked, so the loop keeps going; EINTR is
            // retried, any other error fails.
            ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
#endif
    }
};

}  // namespace

Random& system_random() {
    static SystemRandom instance;
    return instance;
}

}  // namespace vaxo_pdf
