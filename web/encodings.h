// Percent-encoding, code page 936 / UTF-16 / UTF-8 conversion, Base64 and time stamps.
#pragma once

#include "platform/types.h"

namespace web {

using platform::ByteBuffer;
using platform::Text;

// Every byte as "%XX" (upper-case hex), except ASCII letters, digits, "-" and "." when
// `keep_safe`. With `utf8_first` the text is converted to UTF-8 first.
Text url_encode(const Text& text, bool keep_safe = false, bool utf8_first = false);

Text gbk_to_utf8(const Text& text);
Text utf8_to_gbk(const Text& text);

// UTF-16LE units followed by one NUL unit (the NUL counts in the length).
ByteBuffer multibyte_to_utf16(const Text& text, int code_page = 65001);
// Reads units up to the first NUL unit (or the end; an odd last byte is ignored).
Text utf16_to_multibyte(const ByteBuffer& buffer, int code_page);
Text utf16_to_multibyte(const ByteBuffer& buffer);  // the ANSI code page

// RFC 4648 section 4, "=" padding, no line breaks.
Text base64_encode(const ByteBuffer& bytes);

// Seconds since "1970-01-01 08:00:00" local time, then three digits of milliseconds,
// padded to 13 characters; with `ten_digits` the first 10 characters.
Text unix_time_text(bool ten_digits = false);

}  // namespace web
