// Feeds arbitrary bytes to the UTF-8 / code page 936 conversions. Besides not crashing:
// UTF-8 output is well formed, code-page-936 output decodes without a substitute that
// was not already in it, and the one-pass conversion equals the two steps via UTF-16.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "web/encodings.h"

namespace {

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// Strict UTF-8 check, written independently of the converter's own classification.
bool well_formed_utf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n;
        std::uint32_t cp;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            n = 2;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            n = 3;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            n = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (i + n > s.size()) {
            return false;
        }
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) {
                return false;
            }
            cp = cp << 6 | (c & 0x3F);
        }
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < smallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += n;
    }
    return true;
}

std::size_t count(const std::string& s, const std::string& sought) {
    std::size_t n = 0;
    for (std::size_t at = s.find(sought); at != std::string::npos; at = s.find(sought, at + 1)) {
        ++n;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string own = input.substr(0, input.find('\0'));

    // UTF-8 in, code page 936 out.
    const std::string gbk = web::utf8_to_gbk(input);
    check(gbk == web::utf16_to_multibyte(web::multibyte_to_utf16(input), 936));
    check(gbk.find('\0') == std::string::npos && gbk.size() <= own.size());
    // The result decodes cleanly: back in UTF-8 the only "?" are those the result had.
    const std::string back = web::gbk_to_utf8(gbk);
    check(well_formed_utf8(back));
    check(count(back, "?") == count(gbk, "?"));
    check(back.find("\xEF\xBF\xBD") == std::string::npos);

    // Code page 936 in, UTF-8 out.
    const std::string utf8 = web::gbk_to_utf8(input);
    check(well_formed_utf8(utf8));
    if (count(utf8, "?") == count(own, "?")) {
        // Nothing was substituted, so the input comes back byte for byte.
        check(web::utf8_to_gbk(utf8) == own);
    }

    // Raw UTF-16 units, NUL unit or not, odd length or not.
    const web::ByteBuffer units(data, data + size);
    check(well_formed_utf8(web::utf16_to_multibyte(units, 65001)));
    web::utf16_to_multibyte(units, 936);
    web::url_encode(input, size % 2 == 0, size % 3 == 0);
    return 0;
}
