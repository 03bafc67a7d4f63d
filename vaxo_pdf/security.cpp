/*
 * Implements PDF's standard password lock. open_lock reads an Encrypt dictionary and tries a
 * password as owner, then as user, for revisions 2 to 6. It returns a Crypt with the file key, the
 * owner flag, the permissions and the methods for strings and streams. decrypt_data and
 * decrypt_strings take that Crypt and each object's reference to decrypt content. make_lock draws
 * a fresh 32-byte key and salts from a Random and builds a revision 6 Encrypt dictionary;
 * encrypt_aes256 then uses that key. The hashing and ciphers come from mbedtls, and password
 * normalisation from utf8proc.
 */
#include "vaxo_pdf/security.h"

#include <algorithm>
#include <cstring>

#include <mbedtls/aes.h>
#include <mbedtls/arc4.h>
#include <mbedtls/md5.h>
#include <mbedtls/sha256.h>
#include <mbedtls/sha512.h>
#include <utf8proc.h>

namespace vaxo_pdf {
namespace {

using vaxo_core::fail;

// Fixed 32 bytes: padded appends them to short passwords, and legacy_user_ok encrypts or hashes
// them when checking U.
const std::uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                   0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                   0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

std::span<const std::uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class Md5 {
public:
    Md5() {
        mbedtls_md5_init(&ctx_);
        mbedtls_md5_starts_ret(&ctx_);
    }
    ~Md5() { mbedtls_md5_free(&ctx_); }
    Md5& add(std::span<const std::uint8_t> b) {
        mbedtls_md5_update_ret(&ctx_, b.data(), b.size());
        return *this;
    }
    Bytes finish() {
        Bytes out(16);
        mbedtls_md5_finish_ret(&ctx_, out.data());
        return out;
    }

private:
    mbedtls_md5_context ctx_;
};

Bytes md5(std::span<const std::uint8_t> b) { return Md5().add(b).finish(); }

Bytes sha256(std::span<const std::uint8_t> b) {
    Bytes out(32);
    mbedtls_sha256_ret(b.data(), b.size(), out.data(), 0);
    return out;
}

// bits picks 256, 384 or 512. SHA-384 is the SHA-512 routine in its 384 mode, and its 64-byte
// buffer is cut to 48.
Bytes sha2(std::span<const std::uint8_t> b, int bits) {
    if (bits == 256) return sha256(b);
    Bytes out(64);
    mbedtls_sha512_ret(b.data(), b.size(), out.data(), bits == 384 ? 1 : 0);
    out.resize(bits / 8);
    return out;
}

Bytes rc4(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
    mbedtls_arc4_context ctx;
    mbedtls_arc4_init(&ctx);
    mbedtls_arc4_setup(&ctx, key.data(), static_cast<unsigned>(key.size()));
    Bytes out(data.size());
    if (!data.empty()) mbedtls_arc4_crypt(&ctx, data.size(), data.data(), out.data());
    mbedtls_arc4_free(&ctx);
    return out;
}

// AES-CBC without padding over whole blocks.
Bytes aes_cbc(bool encrypt, std::span<const std::uint8_t> key, const std::uint8_t* iv_in,
              std::span<const std::uint8_t> data) {
    mbedtls_aes_context ctx;
    mbedtls_aes_init(&ctx);
    unsigned bits = static_cast<unsigned>(key.size() * 8);
    if (encrypt) mbedtls_aes_setkey_enc(&ctx, key.data(), bits);
    else mbedtls_aes_setkey_dec(&ctx, key.data(), bits);
    // The IV is copied because the CBC routine overwrites it as it goes. A null iv_in means
    // sixteen zero bytes.
    std::uint8_t iv[16] = {};
    if (iv_in) std::memcpy(iv, iv_in, 16);
    // A trailing partial block is dropped: 40 bytes in give 32 bytes out.
    Bytes out(data.size() / 16 * 16);
    if (!out.empty())
        mbedtls_aes_crypt_cbc(&ctx, encrypt ? MBEDTLS_AES_ENCRYPT : MBEDTLS_AES_DECRYPT, out.size(), iv, data.data(), out.data());
    mbedtls_aes_free(&ctx);
    return out;
}

Bytes concat(std::initializer_list<std::span<const std::uint8_t>> parts) {
    Bytes out;
    for (auto p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The revision 6 hash (and the single SHA-256 of revision 5).
Bytes hash_r56(int revision, std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
               std::span<const std::uint8_t> udata) {
    Bytes k = sha256(concat({password, salt, udata}));
    if (revision == 5) return k;
    Bytes k1, e;
    // Each round repeats password, K and udata 64 times, encrypts that with AES-128-CBC (key: K's
    // first 16 bytes, IV: the next 16), and hashes the result.
    for (int round = 0;; ++round) {
        Bytes one = concat({password, k, udata});
        k1.clear();
        for (int i = 0; i < 64; ++i) k1.insert(k1.end(), one.begin(), one.end());
        e = aes_cbc(true, std::span(k).first(16), k.data() + 16, k1);
        unsigned sum = 0;
        for (int i = 0; i < 16; ++i) sum += e[i];
        // The sum of E's first 16 bytes mod 3 picks the hash: 0 gives SHA-256, 1 SHA-384, 2
        // SHA-512. K may therefore be 32, 48 or 64 bytes, and the final resize keeps 32.
        k = sha2(e, sum % 3 == 0 ? 256 : sum % 3 == 1 ? 384 : 512);
        // At least 64 rounds run. From round 63 on, the loop ends once E's last byte is at most
        // round minus 31: at most 32 in round 63, 33 in round 64.
        if (round >= 63 && e.back() <= round + 1 - 32) break;
    }
    k.resize(32);
    return k;
}

// SASLprep as PDF 2.0 asks for passwords: drop what maps to nothing, turn
// other spaces into U+0020, then NFKC.
std::string saslprep(std::string_view in) {
    std::string mapped;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(in.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(in.size());
    while (left > 0) {
        utf8proc_int32_t cp;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        if (n <= 0) return std::string(in);
        p += n;
        left -= n;
        if (cp == 0xAD || cp == 0x34F || cp == 0x1806 || (cp >= 0x180B && cp <= 0x180D) ||
            (cp >= 0x200B && cp <= 0x200D) || cp == 0x2060 || (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0xFEFF)
            continue;
        // The listed code points above map to nothing and are skipped. This test turns the listed
        // space characters into a plain space.
        if (cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F || cp == 0x3000)
            cp = 0x20;
        utf8proc_uint8_t buf[4];
        utf8proc_ssize_t m = utf8proc_encode_char(cp, buf);
        mapped.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(m));
    }
    utf8proc_uint8_t* out = nullptr;
    utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(mapped.data()),
                                      static_cast<utf8proc_ssize_t>(mapped.size()), &out,
                                      static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT));
    // If NFKC mapping fails, the space-mapped text is used. Otherwise the buffer utf8proc
    // allocated is copied and then freed.
    if (n < 0) return mapped;
    std::string result(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
    std::free(out);
    return result;
}

// Passwords of revisions 2 to 4 are bytes in PDFDocEncoding; Latin-1 is the
// nearest thing a typed UTF-8 password converts to.
std::string to_latin1(std::string_view in) {
    std::string out;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(in.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(in.size());
    while (left > 0) {
        utf8proc_int32_t cp;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        // Invalid UTF-8, or any character above U+00FF, returns the input as typed. open_lock then
        // tries the same bytes twice.
        if (n <= 0 || cp > 0xFF) return std::string(in);
        p += n;
        left -= n;
        out.push_back(static_cast<char>(cp));
    }
    return out;
}

Bytes padded(std::string_view password) {
    // Keeps at most 32 bytes of the password, then fills up to 32 from kPadding. A 5-byte password
    // gets 27 filler bytes; a 40-byte one is cut to 32 and gets none.
    Bytes out(password.begin(), password.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(password.size(), 32)));
    out.insert(out.end(), kPadding, kPadding + (32 - out.size()));
    return out;
}

// The Encrypt values the revision 2 to 4 routines need. open_lock checks that o and u have at
// least 32 bytes before filling them.
struct Legacy {
    int revision;
    std::size_t key_len;
    Bytes o, u;
    std::int32_t p;
    bool encrypt_metadata;
    Bytes id;
};

Bytes legacy_file_key(const Legacy& l, std::span<const std::uint8_t> padded_password) {
    std::uint8_t p[4];
    // P enters the hash as four bytes, low byte first: -4 gives FC FF FF FF.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(l.p) >> (8 * i));
    Md5 h;
    h.add(padded_password).add(std::span(l.o).first(32)).add(p).add(l.id);
    const std::uint8_t ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (l.revision >= 4 && !l.encrypt_metadata) h.add(ff);
    Bytes key = h.finish();
    if (l.revision >= 3)
        for (int i = 0; i < 50; ++i) key = md5(std::span(key).first(l.key_len));
    key.resize(l.key_len);
    return key;
}

bool legacy_user_ok(const Legacy& l, const Bytes& key) {
    if (l.revision == 2) {
        Bytes u = rc4(key, kPadding);
        return std::equal(u.begin(), u.end(), l.u.begin());
    }
    // Revisions 3 and 4 hash the padding and the ID, then encrypt with the key. Then 19 more
    // passes follow, each with every key byte XORed with 1 to 19. Only U's first 16 bytes are
    // compared.
    Bytes x = Md5().add(kPadding).add(l.id).finish();
    x = rc4(key, x);
    Bytes k(key.size());
    for (int i = 1; i <= 19; ++i) {
        for (std::size_t j = 0; j < key.size(); ++j) k[j] = key[j] ^ static_cast<std::uint8_t>(i);
        x = rc4(k, x);
    }
    return std::equal(x.begin(), x.begin() + 16, l.u.begin());
}

// Recovers the padded user password from O with an owner password. Writers
// disagree on whether the 50 extra rounds hash the whole digest or only the
// key-length bytes of it; they agree for 16-byte keys.
Bytes legacy_user_from_owner(const Legacy& l, std::string_view owner, bool whole_digest) {
    Bytes h = md5(padded(owner));
    if (l.revision >= 3)
        for (int i = 0; i < 50; ++i) h = md5(whole_digest ? std::span(h) : std::span(h).first(l.key_len));
    h.resize(l.key_len);
    Bytes x(l.o.begin(), l.o.begin() + 32);
    if (l.revision == 2) return rc4(h, x);
    Bytes k(h.size());
    // Undoes the 20 RC4 passes that produced O, last key first, with XOR values 19 down to 0.
    for (int i = 19; i >= 0; --i) {
        for (std::size_t j = 0; j < h.size(); ++j) k[j] = h[j] ^ static_cast<std::uint8_t>(i);
        x = rc4(k, x);
    }
    return x;
}

CryptMethod method_of(const Object& encrypt, const char* which, int v) {
    // Below V 4, RC4 is used and crypt filters are not consulted. A missing V counts as 0.
    if (v < 4) return CryptMethod::rc4;
    const Object* name = encrypt.get(which);
    if (!name || !name->is(Object::Kind::name)) return CryptMethod::none;  // Identity by default
    if (name->text == "Identity") return CryptMethod::none;
    const Object* cf = encrypt.get("CF");
    const Object* filter = cf ? cf->get(name->text) : nullptr;
    const Object* cfm = filter ? filter->get("CFM") : nullptr;
    if (!cfm) return CryptMethod::none;
    if (cfm->is_name("V2")) return CryptMethod::rc4;
    if (cfm->is_name("AESV2")) return CryptMethod::aes128;
    if (cfm->is_name("AESV3")) return CryptMethod::aes256;
    return CryptMethod::none;
}

}  // namespace

Result<Crypt> open_lock(const Object& encrypt, std::string_view first_id, std::string_view password) {
    if (!encrypt.is(Object::Kind::dict)) return fail(kLockUnreadable);
    const Object* filter = encrypt.get("Filter");
    if (!filter || !filter->is_name("Standard"))
        return fail("This PDF is locked with a certificate or a plug-in, not a password.");
    const Object* v_obj = encrypt.get("V");
    const Object* r_obj = encrypt.get("R");
    const Object* o_obj = encrypt.get("O");
    const Object* u_obj = encrypt.get("U");
    const Object* p_obj = encrypt.get("P");
    if (!r_obj || !r_obj->is_int() || !o_obj || !o_obj->is(Object::Kind::string) || !u_obj ||
        !u_obj->is(Object::Kind::string) || !p_obj || !p_obj->is(Object::Kind::number))
        return fail(kLockUnreadable);
    int v = v_obj ? static_cast<int>(v_obj->as_int(0)) : 0;
    int r = static_cast<int>(r_obj->as_int());
    if (r < 2 || r > 6) return fail(kLockUnreadable);

    Crypt crypt;
    crypt.revision = r;
    // Masked to 32 bits, so P written as -4 and P written as 4294967292 both become -4.
    crypt.permissions = static_cast<std::int32_t>(static_cast<std::uint32_t>(p_obj->as_int() & 0xFFFFFFFF));
    const Object* em = encrypt.get("EncryptMetadata");
    // Metadata counts as encrypted unless EncryptMetadata is the boolean false.
    crypt.encrypt_metadata = !(em && em->is(Object::Kind::boolean) && !em->flag);
    crypt.strings = method_of(encrypt, "StrF", v);
    crypt.streams = method_of(encrypt, "StmF", v);
    const std::string& o = o_obj->text;
    const std::string& u = u_obj->text;

    if (r >= 5) {
        if (o.size() < 48 || u.size() < 48) return fail(kLockUnreadable);
        const Object* oe = encrypt.get("OE");
        const Object* ue = encrypt.get("UE");
        if (!oe || !ue || oe->text.size() < 32 || ue->text.size() < 32) return fail(kLockUnreadable);
        // In U and O, bytes 0 to 31 are the hash, 32 to 39 the validation salt, and 40 to 47 the
        // key salt. Anything past 48 bytes is ignored.
        auto ub = as_bytes(u).first(48), ob = as_bytes(o).first(48);
        // The password is tried as typed and after SASLprep, each cut to 127 bytes.
        std::string tries[2] = {std::string(password), saslprep(password)};
        for (std::string& t : tries) {
            if (t.size() > 127) t.resize(127);
            auto pw = as_bytes(t);
            // The owner password is tried first so that a file whose two
            // passwords are equal is opened with the owner's rights.
            if (hash_r56(r, pw, ob.subspan(32, 8), ub) == Bytes(ob.begin(), ob.begin() + 32)) {
                Bytes k = hash_r56(r, pw, ob.subspan(40, 8), ub);
                // The file key is OE's first 32 bytes, decrypted with AES-256-CBC and a zero IV
                // under the key-salt hash. Owner hashes include U's first 48 bytes; user hashes
                // take nothing after the salt.
                crypt.key = aes_cbc(false, k, nullptr, as_bytes(oe->text).first(32));
                crypt.owner = true;
                return crypt;
            }
            if (hash_r56(r, pw, ub.subspan(32, 8), {}) == Bytes(ub.begin(), ub.begin() + 32)) {
                Bytes k = hash_r56(r, pw, ub.subspan(40, 8), {});
                crypt.key = aes_cbc(false, k, nullptr, as_bytes(ue->text).first(32));
                return crypt;
            }
        }
        return fail(kWrongPassword);
    }

    if (o.size() < 32 || u.size() < 32) return fail(kLockUnreadable);
    Legacy l;
    l.revision = r;
    // Revision 2 keeps a 5-byte key, because Length is read only from revision 3 on.
    l.key_len = 5;
    if (r >= 3) {
        const Object* len = encrypt.get("Length");
        // Length counts bits and defaults to 40; an AES-128 string method forces 128. bits/8 is
        // clamped to 5..16, so 40 gives 5 and 256 is held at 16. A value from 1 to 16 is taken as
        // bytes, so 8 gives 8.
        long long bits = len ? len->as_int(40) : 40;
        if (v >= 4 && crypt.strings == CryptMethod::aes128) bits = 128;
        l.key_len = static_cast<std::size_t>(std::clamp<long long>(bits / 8, 5, 16));
        // Some writers give the length in bytes.
        if (bits > 0 && bits <= 16) l.key_len = static_cast<std::size_t>(std::clamp<long long>(bits, 5, 16));
    }
    l.o.assign(o.begin(), o.end());
    l.u.assign(u.begin(), u.end());
    l.p = crypt.permissions;
    l.encrypt_metadata = crypt.encrypt_metadata;
    l.id.assign(first_id.begin(), first_id.end());

    // Latin-1 first, then the raw UTF-8. For an ASCII password the two tries are the same.
    std::string tries[2] = {to_latin1(password), std::string(password)};
    for (const std::string& t : tries) {
        // Owner first, for the same reason as above.
        for (bool whole : {false, true}) {
            // O yields a candidate padded user password. If the file key built from it passes the
            // U check, the typed password was the owner's.
            Bytes key = legacy_file_key(l, legacy_user_from_owner(l, t, whole));
            if (legacy_user_ok(l, key)) {
                crypt.key = key;
                crypt.owner = true;
                return crypt;
            }
        }
        Bytes key = legacy_file_key(l, padded(t));
        if (legacy_user_ok(l, key)) {
            crypt.key = key;
            return crypt;
        }
    }
    return fail(kWrongPassword);
}

bool author_restricted(const Crypt& crypt) {
    // Bits 3 to 6 (0x3C) must all be set, and from revision 3 also bits 9 to 12 (0xF00), counting
    // bits from 1. If any of them is clear, the file counts as restricted.
    std::uint32_t needed = crypt.revision == 2 ? 0x3Cu : 0xF3Cu;
    return (static_cast<std::uint32_t>(crypt.permissions) & needed) != needed;
}

namespace {

Bytes object_key(const Crypt& crypt, CryptMethod method, Ref ref) {
    if (method == CryptMethod::aes256) return crypt.key;
    // Only the low three bytes of the object number and two of the generation are hashed: number
    // 70000 (0x011170) gives 70 11 01.
    std::uint8_t tail[5] = {static_cast<std::uint8_t>(ref.num), static_cast<std::uint8_t>(ref.num >> 8),
                            static_cast<std::uint8_t>(ref.num >> 16), static_cast<std::uint8_t>(ref.gen),
                            static_cast<std::uint8_t>(ref.gen >> 8)};
    Md5 h;
    h.add(crypt.key).add(tail);
    const std::uint8_t salt[4] = {'s', 'A', 'l', 'T'};
    if (method == CryptMethod::aes128) h.add(salt);
    Bytes k = h.finish();
    // The key is the file key's length plus 5, at most 16 bytes: a 5-byte key gives 10, a 16-byte
    // key gives 16.
    k.resize(std::min<std::size_t>(crypt.key.size() + 5, 16));
    return k;
}

}  // namespace

Bytes decrypt_data(const Crypt& crypt, CryptMethod method, Ref ref, std::span<const std::uint8_t> data) {
    if (method == CryptMethod::none) return Bytes(data.begin(), data.end());
    Bytes key = object_key(crypt, method, ref);
    if (method == CryptMethod::rc4) return rc4(key, data);
    // AES data begins with its 16-byte IV, so anything shorter decrypts to nothing.
    if (data.size() < 16) return {};
    Bytes out = aes_cbc(false, key, data.data(), data.subspan(16));
    // PKCS#7: a wrong pad (damaged data) is left as it is.
    if (!out.empty()) {
        std::uint8_t pad = out.back();
        // For example, a last byte of 3 with the two bytes before it also 3 removes three bytes. A
        // last byte of 0, or one above 16, leaves the data whole.
        if (pad >= 1 && pad <= 16 && pad <= out.size() &&
            std::all_of(out.end() - pad, out.end(), [&](std::uint8_t b) { return b == pad; }))
            out.resize(out.size() - pad);
    }
    return out;
}

void decrypt_strings(const Crypt& crypt, Ref ref, Object& o) {
    if (o.is(Object::Kind::string)) {
        Bytes plain = decrypt_data(crypt, crypt.strings, ref, as_bytes(o.text));
        o.text.assign(plain.begin(), plain.end());
        return;
    }
    // Recurses through array elements and dictionary values, all under the enclosing object's
    // reference. Keys and non-string values are left unchanged.
    for (Object& item : o.items) decrypt_strings(crypt, ref, item);
}

Bytes encrypt_aes256(std::span<const std::uint8_t> key, std::span<const std::uint8_t, 16> iv,
                     std::span<const std::uint8_t> data) {
    Bytes in(data.begin(), data.end());
    // Padding is always added: 5 bytes get eleven bytes of 11, and 32 bytes get a full block of
    // 16s. The IV goes in front, as decrypt_data expects.
    std::uint8_t pad = static_cast<std::uint8_t>(16 - in.size() % 16);
    in.insert(in.end(), pad, pad);
    Bytes out(iv.begin(), iv.end());
    Bytes body = aes_cbc(true, key, iv.data(), in);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

bool draw_random(Random& random, std::span<std::uint8_t> out) {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    if (!random.fill(out)) return false;
    // Refuses four or more identical bytes, treating them as a generator that repeats itself. The
    // buffer is zeroed beforehand, so a failed fill leaves nothing older in it.
    if (out.size() >= 4 && std::all_of(out.begin(), out.end(), [&](std::uint8_t b) { return b == out[0]; }))
        return false;
    return true;
}

Result<NewLock> make_lock(std::string_view password, Random& random) {
    const char* cannot = "The password could not be set.";
    // Cut to 127 bytes before SASLprep and again after, since normalisation can make the text
    // longer.
    std::string pw(password.substr(0, 127));
    pw = saslprep(pw);
    if (pw.size() > 127) pw.resize(127);
    // Each value is drawn on its own: key, four salts, the filler of Perms.
    std::uint8_t key[32], uv[8], uk[8], ov[8], ok[8], filler[4];
    for (std::span<std::uint8_t> s : {std::span<std::uint8_t>(key), std::span<std::uint8_t>(uv), std::span<std::uint8_t>(uk),
                                      std::span<std::uint8_t>(ov), std::span<std::uint8_t>(ok), std::span<std::uint8_t>(filler)})
        if (!draw_random(random, s)) return fail(cannot);
    // Equal salts mean the generator repeats itself.
    if (std::equal(uv, uv + 8, uk) || std::equal(uv, uv + 8, ov) || std::equal(ov, ov + 8, ok) ||
        std::equal(key, key + 8, uv))
        return fail(cannot);

    auto pwb = as_bytes(pw);
    // U is 48 bytes: the validation-salt hash, then both salts. It must be complete before O is
    // built, because O's hashes take U as udata.
    Bytes u = hash_r56(6, pwb, uv, {});
    u.insert(u.end(), uv, uv + 8);
    u.insert(u.end(), uk, uk + 8);
    // UE is the 32-byte key encrypted with AES-256-CBC and a zero IV under the key-salt hash, the
    // step open_lock reverses.
    Bytes ue = aes_cbc(true, hash_r56(6, pwb, uk, {}), nullptr, std::span(key));
    Bytes o = hash_r56(6, pwb, ov, u);
    o.insert(o.end(), ov, ov + 8);
    o.insert(o.end(), ok, ok + 8);
    Bytes oe = aes_cbc(true, hash_r56(6, pwb, ok, u), nullptr, std::span(key));
    // Bytes 0 to 7 are P extended to 64 bits, low byte first, matching the P of -4 set below.
    // Bytes 12 to 15 are random filler. The block is encrypted alone with AES-256-ECB under the
    // file key.
    std::uint8_t perms[16] = {0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'T', 'a', 'd', 'b'};
    std::memcpy(perms + 12, filler, 4);
    Bytes perms_enc;
    {
        mbedtls_aes_context ctx;
        mbedtls_aes_init(&ctx);
        mbedtls_aes_setkey_enc(&ctx, key, 256);
        perms_enc.resize(16);
        mbedtls_aes_crypt_ecb(&ctx, MBEDTLS_AES_ENCRYPT, perms, perms_enc.data());
        mbedtls_aes_free(&ctx);
    }

    // Written as hex strings, since U, O, UE, OE and Perms hold arbitrary bytes.
    auto str = [](const Bytes& b) { return Object::string(std::string(b.begin(), b.end()), true); };
    Object cf = Object::dict();
    Object std_cf = Object::dict();
    std_cf.set("CFM", Object::name("AESV3"));
    std_cf.set("AuthEvent", Object::name("DocOpen"));
    std_cf.set("Length", Object::integer(32));
    cf.set("StdCF", std::move(std_cf));
    Object d = Object::dict();
    d.set("Filter", Object::name("Standard"));
    d.set("V", Object::integer(5));
    d.set("R", Object::integer(6));
    d.set("Length", Object::integer(256));
    d.set("P", Object::integer(-4));
    d.set("EncryptMetadata", Object::boolean(true));
    d.set("CF", std::move(cf));
    d.set("StmF", Object::name("StdCF"));
    d.set("StrF", Object::name("StdCF"));
    d.set("U", str(u));
    d.set("O", str(o));
    d.set("UE", str(ue));
    d.set("OE", str(oe));
    d.set("Perms", str(perms_enc));

    NewLock lock;
    lock.dict = std::move(d);
    lock.key.assign(key, key + 32);
    // The stack copy of the key is wiped; the copy in lock.key remains for the caller.
    std::fill(std::begin(key), std::end(key), std::uint8_t{0});
    return lock;
}

}  // namespace vaxo_pdf
