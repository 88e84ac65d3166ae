#include "platform/wire_url.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct WireCase {
    const char* name;
    const char* url;
    const char* wire;
};

class WireUrl : public testing::TestWithParam<WireCase> {};

TEST_P(WireUrl, NonAsciiAsUtf8EscapesOtherBytesAsGiven) {
    EXPECT_EQ(url_for_wire(GetParam().url), GetParam().wire);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, WireUrl,
    testing::Values(
        WireCase{"AsciiAsGiven", "http://h/a?b=c&d=%41#f", "http://h/a?b=c&d=%41#f"},
        WireCase{"ChineseAsUtf8", "http://h/\xD6\xD0\xCE\xC4", "http://h/%E4%B8%AD%E6%96%87"},
        WireCase{"BlankTabAndDelete", "http://h/a b\tc\x7F", "http://h/a%20b%09c%7F"},
        WireCase{"EuroSign", "http://h/\x80", "http://h/%E2%82%AC"},  // 0x80 is the euro sign
        // Not a character: the lead byte is escaped as it stands.
        WireCase{"NoCharacter", "http://h/\x81\x7F", "http://h/%81%7F"},
        // 0xFF is U+F8F5 in this code page, as on Windows.
        WireCase{"ByteFF", "http://h/\xFF", "http://h/%EF%A3%B5"},
        WireCase{"LoneLeadByteAtTheEnd", "http://h/\xD6", "http://h/%D6"},
        WireCase{"AsciiRangeTrailByte", "http://h/\x81\x40[x]", "http://h/%E4%B8%82[x]"},
        WireCase{"Empty", "", ""}),
    test_support::CaseName());

}  // namespace
}  // namespace platform
