// The standard security handler: revisions 2 to 6 for reading, revision 6
// (AES-256) for writing.
#pragma once

#include <string_view>

#include "vaxo_pdf/object.h"
#include "vaxo_pdf/random.h"

namespace vaxo_pdf {

enum class CryptMethod : std::uint8_t { none, rc4, aes128, aes256 };

struct Crypt {
    Bytes key;
    int revision = 0;
    CryptMethod strings = CryptMethod::none;
    CryptMethod streams = CryptMethod::none;
    bool encrypt_metadata = true;
    bool owner = false;            // opened with the owner password
    std::int32_t permissions = -4; // the P entry
};

inline constexpr const char* kWrongPassword = "That password is not right.";
inline constexpr const char* kLockUnreadable = "This PDF's password lock can't be read.";

// Checks the password against the encryption dictionary and derives the file
// key. `first_id` is the first string of the trailer's ID.
Result<Crypt> open_lock(const Object& encrypt, std::string_view first_id, std::string_view password);

// True when the author withheld any permission (printing, changing, copying,
// notes, forms, accessibility, assembly, high-quality printing).
bool author_restricted(const Crypt& crypt);

Bytes decrypt_data(const Crypt& crypt, CryptMethod method, Ref ref, std::span<const std::uint8_t> data);
// Decrypts every string inside the object, in place.
void decrypt_strings(const Crypt& crypt, Ref ref, Object& o);

// A new AES-256 lock: the encryption dictionary (same password for user and
// owner, every permission granted) and the file key.
struct NewLock {
    Object dict;
    Bytes key;
};
Result<NewLock> make_lock(std::string_view password, Random& random);

// AES-256-CBC with PKCS#7 padding, the 16-byte IV written first.
Bytes encrypt_aes256(std::span<const std::uint8_t> key, std::span<const std::uint8_t, 16> iv,
                     std::span<const std::uint8_t> data);

// Draws `n` bytes and refuses output that cannot be random: a failed or
// short draw, or bytes that are all the same.
bool draw_random(Random& random, std::span<std::uint8_t> out);

}  // namespace vaxo_pdf
