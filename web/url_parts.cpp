#include "web/url_parts.h"

#include <string_view>

#include "platform/text_ops.h"
#include "web/text_utils.h"

namespace web {

namespace {

using platform::find_text;
using platform::text_left;

// Position (0-based) just behind the `labels`-th dot counted from the right, or npos
// when there are fewer dots. A dot in the very last byte is not counted.
std::size_t behind_dot_from_right(const Text& s, long long labels) {
    if (labels < 1 || s.size() < 2) {
        return Text::npos;
    }
    long long seen = 0;
    for (std::size_t i = s.size() - 1; i-- > 0;) {
        if (s[i] == '.' && ++seen == labels) {
            return i + 1;
        }
    }
    return Text::npos;
}

// The host part under a level count: schemes removed anywhere, cut at the first "/",
// then cut to the last labels of the name.
Text host_part_by_level(Text s, bool main_domain, int level_count) {
    s = platform::replace_substring(s, "http://");
    s = platform::replace_substring(s, "https://");
    const int slash = find_text(s, "/");
    if (slash != -1) {
        s = text_left(s, slash - 1);
    }
    // With the main-domain switch the last N+1 labels are kept, without it the last
    // N+2, each only when there are that many dots to cut at.
    const long long dots = static_cast<long long>(level_count) + (main_domain ? 1 : 2);
    const std::size_t cut = behind_dot_from_right(s, dots);
    if (cut != Text::npos) {
        s.erase(0, cut);
    }
    return s;
}

Text host_part(Text s, bool main_domain) {
    if (s.empty() || s.back() != '/') {
        s += '/';
    }
    Text h;
    if (std::string_view(s).substr(0, 8) == "https://") {
        h = text_between(s, "https://", "/");
    } else {
        if (find_text(s, "http://") == -1) {
            s.insert(0, "http://");
        }
        h = text_between(s, "http://", "/");
    }
    if (main_domain) {
        const TextList labels = platform::split_text(h, ".");
        if (labels.size() >= 2) {
            h = labels[labels.size() - 2] + "." + labels.back();
        }
    }
    return h;
}

}  // namespace

Text url_host(const Text& url, bool main_domain, bool keep_port, std::optional<int> level_count) {
    const Text s = platform::to_lower(url);
    Text h =
        level_count ? host_part_by_level(s, main_domain, *level_count) : host_part(s, main_domain);
    if (!keep_port) {
        const int colon = find_text(h, ":");
        if (colon != -1) {
            h = text_left(h, colon - 1);
        }
    }
    return h;
}

int url_port(const Text& url) {
    const Text h = url_host(url, false, true);
    const int colon = platform::find_text_backward(h, ":");
    if (colon != -1) {
        return platform::to_int(h.substr(static_cast<std::size_t>(colon)));
    }
    return text_left(platform::to_lower(url), 5) == "https" ? 443 : 80;
}

Text url_path(const Text& url) {
    const Text h = url_host(url);
    // The host is looked for behind a leading scheme, so that a host such as "p" or "s"
    // is not found inside "http://" itself.
    const Text head = text_left(platform::to_lower(url), 8);
    const int from = head == "https://" ? 9 : head.starts_with("http://") ? 8 : 1;
    const int p = find_text(url, h, from, true);
    const int q = find_text(url, "/", p == -1 ? from : p, true);
    if (q == -1) {
        return "/";
    }
    return url.substr(static_cast<std::size_t>(q - 1));
}

}  // namespace web
