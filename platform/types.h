// The types every layer shares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A text: the bytes of a code-page-936 string (unless a function says it holds UTF-8).
// Positions into a Text are 1-based byte positions; -1 means "not found".
using Text = std::string;

// An ordered list of texts, indexed from 1 in the algorithms (from 0 in C++).
using TextList = std::vector<Text>;

// A length-counted sequence of bytes: HTTP bodies, UTF-16 buffers, data to encode.
using ByteBuffer = std::vector<std::uint8_t>;

// A 0x00BBGGRR colour.
using Colour = std::uint32_t;

}  // namespace platform
