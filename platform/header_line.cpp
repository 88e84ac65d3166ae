/*
 * Checks caller text character by character so that it cannot break a request line or head:
 * is_header_block splits a block at each CR LF and runs every line through is_header_line and
 * frames_body.
 */
#include "platform/header_line.h"

#include <algorithm>

namespace platform {
namespace {

char lower(char c) {
    // ASCII letters only; every other byte, including those above 127, stays as it is.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_tchar(char c) {
    constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           kSymbols.find(c) != std::string_view::npos;
}

// The lines that say where the body ends.
bool frames_body(std::string_view name) {
    return equal_ignoring_case(name, "Content-Length") ||
           equal_ignoring_case(name, "Transfer-Encoding");
}

}  // namespace

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

bool is_token(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_tchar);
}

bool is_field_value(std::string_view text) {
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

bool is_header_line(std::string_view line) {
    // The first colon ends the name, so "Host: a:b" has the name "Host" and the value " a:b".
    const std::size_t colon = line.find(':');
    return colon != std::string_view::npos && is_token(line.substr(0, colon)) &&
           is_field_value(line.substr(colon + 1));
}

bool is_header_block(std::string_view block) {
    if (block.ends_with("\r\n")) {
        block.remove_suffix(2);  // the one closing CR LF a caller may leave
    }
    if (block.empty()) {
        return true;
    }
    // An empty line fails is_header_line. "A: b\r\n\r\n" loses one CR LF and becomes "A: b\r\n",
    // so the loop reaches an empty line at the end and refuses the block.
    for (std::size_t start = 0; start <= block.size();) {
        std::size_t end = block.find("\r\n", start);
        if (end == std::string_view::npos) {
            end = block.size();
        }
        const std::string_view line = block.substr(start, end - start);
        if (!is_header_line(line) || frames_body(line.substr(0, line.find(':')))) {
            return false;
        }
        start = end + 2;
    }
    return true;
}

}  // namespace platform
