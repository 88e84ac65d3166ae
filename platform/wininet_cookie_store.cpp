/*
 * Keeps one process-wide map of Netscape cookie lines behind a mutex and shares it across libcurl
 * easy handles. load_cookies() turns a handle's cookie engine on, feeds it every stored line and
 * returns those lines. After the transfer, store_cookies() reads the handle's cookie list back,
 * leaving out malformed and expired lines. It then merges only the difference between what was
 * loaded and what the handle now holds. For one handle the calls must therefore go load, transfer,
 * then store with the list that load returned.
 */
#include "platform/wininet_cookie_store.h"

#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <string_view>

#include "platform/curl_session.h"

namespace platform::curl {

namespace {

// Cookies as libcurl lists them: one line per cookie in the Netscape format, keyed by
// domain, path and name (the identity of a cookie).
using CookieMap = std::map<std::string, std::string>;

struct Store {
    std::mutex mutex;
    CookieMap cookies;
};

Store& store() {
    static Store instance;
    return instance;
}

// Splits on tabs and keeps empty fields: "a\t\tb" gives "a", "" and "b", and a line with no tab
// gives one field.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// The key of a Netscape line, or "" for a line that is not one.
std::string key_of(std::string_view line) {
    const std::vector<std::string_view> fields = fields_of(line);
    // A Netscape line has seven tab-separated fields: domain, subdomain flag, path, secure,
    // expiry, name and value. The key uses the domain, path and name.
    if (fields.size() < 7) {
        return {};
    }
    std::string_view domain = fields[0];
    constexpr std::string_view kHttpOnly = "#HttpOnly_";
    // The prefix marks an HttpOnly cookie in libcurl's listing; it is stripped, so the cookie keys
    // the same with or without it.
    if (domain.starts_with(kHttpOnly)) {
        domain.remove_prefix(kHttpOnly.size());
    }
    std::string key(domain);
    key.append("\t").append(fields[2]).append("\t").append(fields[5]);
    return key;
}

bool expired(std::string_view line) {
    const std::vector<std::string_view> fields = fields_of(line);
    // A missing expiry field reads as 0. An expiry of 0 is a session cookie and is kept. Any other
    // value is seconds since the epoch and counts as expired once it lies before now.
    const std::string expiry(fields.size() > 4 ? fields[4] : "0");
    const long long when = std::strtoll(expiry.c_str(), nullptr, 10);
    return when != 0 && when < static_cast<long long>(std::time(nullptr));
}

CookieMap cookies_of(CURL* handle) {
    CookieMap cookies;
    curl_slist* raw = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &raw) != CURLE_OK) {
        return cookies;
    }
    const Slist list(raw);
    for (const curl_slist* item = list.get(); item != nullptr; item = item->next) {
        const std::string line(item->data);
        const std::string key = key_of(line);
        if (!key.empty() && !expired(line)) {
            // Two lines with one key leave the later one.
            cookies[key] = line;
        }
    }
    return cookies;
}

}  // namespace

std::vector<std::string> load_cookies(CURL* handle) {
    // An empty file name turns libcurl's cookie engine on without reading any file.
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
    std::vector<std::string> loaded;
    {
        const std::lock_guard lock(store().mutex);
        for (const auto& [key, line] : store().cookies) {
            loaded.push_back(line);
        }
    }
    for (const std::string& line : loaded) {
        curl_easy_setopt(handle, CURLOPT_COOKIELIST, line.c_str());
    }
    return loaded;
}

void store_cookies(CURL* handle, const std::vector<std::string>& loaded) {
    // `after` holds the handle's unexpired cookies now, and `before` holds what load_cookies()
    // gave it, keyed the same way, so the two can be compared key by key.
    const CookieMap after = cookies_of(handle);
    CookieMap before;
    for (const std::string& line : loaded) {
        before[key_of(line)] = line;
    }
    // Only what this transfer changed is written, so that concurrent requests on other
    // threads do not undo each other's cookies.
    const std::lock_guard lock(store().mutex);
    CookieMap& cookies = store().cookies;
    // A cookie the transfer removed is erased only while the store still holds the very line this
    // handle loaded; a line another thread has replaced since then stays.
    for (const auto& [key, line] : before) {
        const auto stored = cookies.find(key);
        if (!after.contains(key) && stored != cookies.end() && stored->second == line) {
            cookies.erase(stored);
        }
    }
    // A line that is unchanged since load is not written back, so it cannot overwrite a newer
    // version that another thread stored during this transfer.
    for (const auto& [key, line] : after) {
        const auto was = before.find(key);
        if (was == before.end() || was->second != line) {
            cookies[key] = line;
        }
    }
}

void clear_cookies() {
    const std::lock_guard lock(store().mutex);
    store().cookies.clear();
}

}  // namespace platform::curl
