// Test texts are written as UTF-8 literals; the code under test takes code page 936.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"
#include "web/encodings.h"

namespace test_support {

inline platform::Text gbk(const std::string& utf8) {
    return web::utf8_to_gbk(utf8);
}

inline platform::TextList gbk_list(const std::vector<std::string>& utf8) {
    platform::TextList out;
    for (const auto& item : utf8) {
        out.push_back(gbk(item));
    }
    return out;
}

}  // namespace test_support
