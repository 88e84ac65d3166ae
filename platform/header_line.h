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

// Every line of a CR LF separated block is empty or a header line.
bool is_header_block(std::string_view block);

}  // namespace platform
