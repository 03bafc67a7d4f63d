// Links every library of the WebAssembly prefix into one program and makes
// one real call into each, so that a prefix with a missing object, clashing
// symbols (libharfbuzz and libharfbuzz-subset together) or headers that do
// not match their library is never stamped as good. build-wasm-deps.sh runs
// it with Node and expects the last line "ok".

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <hb-subset.h>
#include <hb.h>
#include <hunspell.hxx>
#include <mbedtls/aes.h>
#include <mbedtls/arc4.h>
#include <mbedtls/md5.h>
#include <mbedtls/sha256.h>
#include <nlohmann/json.hpp>
#include <png.h>
#include <utf8proc.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static int failures = 0;

static void expect(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

static std::string hex(const unsigned char* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

int main() {
    // zlib: a round trip through deflate and inflate, and a known CRC.
    const char text[] = "hello hello hello hello";
    unsigned char packed[128], unpacked[128];
    uLongf packed_len = sizeof packed, unpacked_len = sizeof unpacked;
    expect(compress(packed, &packed_len, (const Bytef*)text, sizeof text) == Z_OK &&
               uncompress(unpacked, &unpacked_len, packed, packed_len) == Z_OK &&
               unpacked_len == sizeof text && std::memcmp(unpacked, text, sizeof text) == 0,
           "zlib round trip");
    expect(crc32(0, (const Bytef*)"abc", 3) == 0x352441c2, "zlib crc32");

    // HarfBuzz and its subsetter, linked together.
    hb_face_t* face = hb_face_create(hb_blob_get_empty(), 0);
    hb_font_t* font = hb_font_create(face);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, "abc", 3, 0, 3);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    expect(hb_buffer_get_length(buffer) == 3, "harfbuzz shaping");
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    expect(input != nullptr, "harfbuzz subset input");
    hb_face_destroy(hb_subset_or_fail(face, input));
    hb_subset_input_destroy(input);
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);

    // Hunspell: missing dictionary files leave an empty checker, no crash.
    {
        Hunspell checker("/nonexistent.aff", "/nonexistent.dic");
        expect(!checker.spell(std::string("word")), "hunspell without a dictionary");
    }

    // cmark-gfm with the table extension.
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension("table"));
    const char md[] = "| a |\n|---|\n| b |\n";
    cmark_parser_feed(parser, md, sizeof md - 1);
    cmark_node* doc = cmark_parser_finish(parser);
    char* html = cmark_render_html(doc, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
    expect(std::strstr(html, "<table>") != nullptr, "cmark-gfm table");
    std::free(html);
    cmark_node_free(doc);
    cmark_parser_free(parser);

    // libpng: the library matches its header.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    expect(png != nullptr && png_access_version_number() == PNG_LIBPNG_VER, "libpng version");
    png_destroy_read_struct(&png, nullptr, nullptr);

    // Mbed TLS: known digests, and AES and RC4 keys.
    unsigned char digest[32];
    mbedtls_sha256_ret((const unsigned char*)"abc", 3, digest, 0);
    expect(hex(digest, 32) == "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", "sha256");
    mbedtls_md5_ret((const unsigned char*)"abc", 3, digest);
    expect(hex(digest, 16) == "900150983cd24fb0d6963f7d28e17f72", "md5");
    mbedtls_aes_context aes;
    mbedtls_aes_init(&aes);
    const unsigned char key[16] = {0};
    expect(mbedtls_aes_setkey_enc(&aes, key, 128) == 0, "aes key");
    mbedtls_aes_free(&aes);
    mbedtls_arc4_context rc4;
    mbedtls_arc4_init(&rc4);
    mbedtls_arc4_setup(&rc4, key, sizeof key);
    mbedtls_arc4_free(&rc4);

    // utf8proc and nlohmann-json.
    expect(utf8proc_toupper(0x00e9) == 0x00c9, "utf8proc case mapping");
    expect(nlohmann::json::parse(R"({"a": [1, 2]})")["a"][1] == 2, "json");

    std::printf("%s\n", failures == 0 ? "ok" : "failed");
    return failures == 0 ? 0 : 1;
}
