// Conversions between code pages and UTF-16, on glibc iconv, behaving as the Windows
// MultiByteToWideChar / WideCharToMultiByte do with flags 0: bytes invalid in the source
// and characters the target lacks become the substitute (U+FFFD when decoding UTF-8,
// "?" when encoding to code page 936) and the conversion goes on.
#pragma once

#include <string>

#include "platform/types.h"

namespace platform {

inline constexpr int kCodePageGbk = 936;
inline constexpr int kCodePageUtf8 = 65001;
// The system's ANSI code page: 936 on this platform.
int ansi_code_page();

// `bytes` in `code_page` to UTF-16 code units (no terminator added or expected).
// An unsupported code page gives an empty result.
std::u16string multibyte_to_wide(int code_page, const std::string& bytes);

// UTF-16 units to `code_page`. An unsupported code page gives an empty result.
std::string wide_to_multibyte(int code_page, const std::u16string& units);

}  // namespace platform
