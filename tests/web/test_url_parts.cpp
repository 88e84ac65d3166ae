/*
 * Table tests for web::url_host, url_port and url_path. The first table checks, for each URL, the
 * host with and without the keep-port switch, the port and the path. The second table drives
 * url_host through its main-domain, keep-port and level-count options.
 */
#include "web/url_parts.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/support/case_name.h"

namespace {

using web::Text;

struct UrlCase {
    const char* name;
    Text url;
    Text host;       // url_host(url)
    Text host_port;  // url_host(url) with the keep-port switch
    // The default is 80, or 443 when the text starts with "https" in any case, and an explicit
    // port wins. The port is 0 in the no-digits, user-info-without-port and other-scheme cases.
    int port;
    // Begins with "/" in every case below and keeps its case; it is just "/" when nothing follows
    // the host.
    Text path;
};

class UrlParts : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlParts, HostPortAndPath) {
    const UrlCase& c = GetParam();
    EXPECT_EQ(web::url_host(c.url), c.host);
    // The second argument, false, leaves the main-domain option off.
    EXPECT_EQ(web::url_host(c.url, false, true), c.host_port);
    EXPECT_EQ(web::url_port(c.url), c.port);
    EXPECT_EQ(web::url_path(c.url), c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UrlParts,
    testing::Values(
        UrlCase{"plain", "http://www.example.com/a/b?x=1#f", "www.example.com", "www.example.com",
                80, "/a/b?x=1#f"},
        UrlCase{"upper_case", "HTTPS://WWW.Example.COM/Path/To?Q=A", "www.example.com",
                "www.example.com", 443, "/Path/To?Q=A"},
        UrlCase{"explicit_port_wins_https", "https://example.com:8443/x", "example.com",
                "example.com:8443", 8443, "/x"},
        UrlCase{"explicit_port_wins_http", "http://example.com:81", "example.com", "example.com:81",
                81, "/"},
        UrlCase{"ends_at_host", "https://example.com", "example.com", "example.com", 443, "/"},
        UrlCase{"ends_with_slash", "http://example.com/", "example.com", "example.com", 80, "/"},
        UrlCase{"no_scheme", "Example.com:8080/x/Y", "example.com", "example.com:8080", 8080,
                "/x/Y"},
        UrlCase{"no_scheme_no_port", "example.com/x", "example.com", "example.com", 80, "/x"},
        // A leading "https" without a scheme still picks the secure default port.
        UrlCase{"no_scheme_https_name", "https.example.com/x", "https.example.com",
                "https.example.com", 443, "/x"},
        UrlCase{"query_after_host", "http://host?a=1", "host?a=1", "host?a=1", 80, "/"},
        UrlCase{"query_after_host_with_slash", "http://host?u=a/b", "host?u=a", "host?u=a", 80,
                "/b"},
        UrlCase{"port_without_digits", "http://host:/x", "host", "host:", 0, "/x"},
        UrlCase{"user_info", "http://user:pw@host:81/x", "user", "user:pw@host:81", 81, "/x"},
        UrlCase{"user_info_no_port", "http://user:pw@host/x", "user", "user:pw@host", 0, "/x"},
        UrlCase{"other_scheme", "ftp://files.example/x", "ftp", "ftp:", 0, "//files.example/x"},
        UrlCase{"inner_http_in_query", "example.com/?u=http://inner.example/y", "inner.example",
                "inner.example", 80, "/y"},
        UrlCase{"empty", "", "", "", 80, "/"},
        // The host is looked for behind the scheme, not inside it.
        UrlCase{"host_inside_scheme_text", "http://p/x", "p", "p", 80, "/x"},
        UrlCase{"host_inside_secure_scheme", "https://s:8443/y", "s", "s:8443", 8443, "/y"},
        // Double-byte characters are kept whole: the "A" behind C4 is a trail byte.
        UrlCase{"double_byte_host",
                "http://\xC4"
                "Ab.COM/\xD6\xD0P",
                "\xC4"
                "Ab.com",
                "\xC4"
                "Ab.com",
                80, "/\xD6\xD0P"}),
    test_support::CaseName());

struct HostOptionCase {
    const char* name;
    Text url;
    bool main_domain;
    bool keep_port;
    // An empty value is passed on unchanged as the level count.
    std::optional<int> level_count;
    Text host;
};

class UrlHostOptions : public testing::TestWithParam<HostOptionCase> {};

TEST_P(UrlHostOptions, Host) {
    const HostOptionCase& c = GetParam();
    EXPECT_EQ(web::url_host(c.url, c.main_domain, c.keep_port, c.level_count), c.host);
}

// With main_domain, level n keeps the last n + 1 labels and 0 keeps only the last one. Without it,
// 0 keeps two labels, and too few dots keep the whole host. Negative or huge levels keep the whole
// host, and a trailing dot is not counted as a separator. The port is appended only with
// keep_port, after the labels are cut.
INSTANTIATE_TEST_SUITE_P(
    Options, UrlHostOptions,
    testing::Values(
        HostOptionCase{"main_domain", "http://a.b.Example.com/x", true, false, {}, "example.com"},
        HostOptionCase{
            "main_domain_single_label", "http://localhost/", true, false, {}, "localhost"},
        // The port is cut after the main domain was taken from the labels.
        HostOptionCase{
            "main_domain_with_port", "http://www.example.com:81/", true, false, {}, "example.com"},
        HostOptionCase{"main_domain_keep_port",
                       "http://www.example.com:81/",
                       true,
                       true,
                       {},
                       "example.com:81"},
        HostOptionCase{"level_main_one", "https://a.b.example.com/x", true, false, 1,
                       "example.com"},
        HostOptionCase{"level_main_two", "https://a.b.example.com/x", true, false, 2,
                       "b.example.com"},
        HostOptionCase{"level_main_zero", "https://a.b.example.com/x", true, false, 0, "com"},
        HostOptionCase{"level_plain_zero", "http://a.b.example.com/x", false, false, 0,
                       "example.com"},
        HostOptionCase{"level_plain_too_few_dots", "http://b.example.com/x", false, false, 1,
                       "b.example.com"},
        HostOptionCase{"level_trailing_dot_not_counted", "http://example.com./", true, false, 1,
                       "example.com."},
        HostOptionCase{"level_removes_inner_schemes", "x.com/?r=http://a.b.c", false, false, 0,
                       "x.com"},
        HostOptionCase{"level_keep_port", "http://www.example.com:81/x", false, true, 0,
                       "example.com:81"},
        HostOptionCase{"level_port_cut", "http://www.example.com:81/x", true, false, 0, "com"},
        HostOptionCase{"level_negative_keeps_whole", "http://a.b.c/", true, false, -5, "a.b.c"},
        HostOptionCase{"level_huge_keeps_whole", "http://a.b.c/", false, false, 2147483647,
                       "a.b.c"},
        HostOptionCase{"level_empty", "", false, false, 1, ""}),
    test_support::CaseName());

}  // namespace
