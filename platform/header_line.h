// What may go into a request header line: the one check behind both HTTP stand-ins, so a
// line break in a caller's text can never start a header line of its own.
#pragma once

#include <string_view>

namespace platform {

// ASCII letters compared without case, as header names and schemes are.
bool equal_ignoring_case(std::string_view a, std::string_view b);

// An HTTP token (RFC 9110 tchar): what a method or a header name may consist of.
bool is_token(std::string_view text);

// A value that cannot break out of its header line: no CR, LF or NUL.
bool is_field_value(std::string_view text);

// "Name: value" (blanks after the colon optional) with a token for a name and a field
// value after the colon.
bool is_header_line(std::string_view line);

// A header block a caller may hand over: header lines separated by CR LF, at most one CR LF
// at its end and no empty line anywhere else (an empty line ends a request head), and no
// Content-Length or Transfer-Encoding line (the library frames the body it sends, so a
// caller's framing can neither end the request early nor make the server wait for more).
// The empty block is one.
bool is_header_block(std::string_view block);

}  // namespace platform
