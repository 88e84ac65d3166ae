#include "checker/check/search_sources.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <string_view>
#include <utility>

#include "checker/check/red_word_filter.h"
#include "platform/text_ops.h"
#include "web/encodings.h"
#include "web/http_winhttp.h"
#include "web/text_utils.h"

namespace checker {

namespace {

// How one search engine is asked: the URL around the segment and whether its result
// page wraps highlights in comment markers.
struct EngineQuery {
    std::string_view scheme;
    const std::string& host;
    std::string_view before;  // path and query up to the segment
    Text after;               // the rest of the query
    bool remove_markers;
    std::chrono::seconds timeout;
};

// Removes every occurrence of `marker` by plain byte comparison. The platform's
// replace_substring steps by double-byte characters, which on UTF-8 would miss a marker
// that follows an odd number of multi-byte bytes. One pass, so a page made of markers
// costs no more than any other page.
void erase_all(Text& text, std::string_view marker) {
    std::size_t at = text.find(marker);
    if (at == Text::npos) {
        return;
    }
    std::size_t kept = at;
    while (at != Text::npos) {
        const std::size_t from = at + marker.size();
        at = text.find(marker, from);
        const std::size_t until = at == Text::npos ? text.size() : at;
        std::copy(text.begin() + from, text.begin() + until, text.begin() + kept);
        kept += until - from;
    }
    text.resize(kept);
}

// The highlighted phrases of a result page. A phrase that can become a red word must
// occur in the segment after the filter's punctuation steps, which add at most one byte
// per mark and take at most two off the end, so it is at most segment + 2 bytes long.
// Longer ones are skipped before they are copied: highlights may overlap (every "<em>"
// starts a phrase that runs to the next "</em>"), and a hostile page of many opening
// markers would otherwise ask for memory that grows with their square.
TextList highlighted_phrases(const Text& page, const Text& segment) {
    web::ExtractOptions options;
    options.max_length = static_cast<int>(segment.size()) + 3;
    TextList phrases;
    web::extract_all_between(page, "<em>", "</em>", phrases, options);
    return phrases;
}

// The segment as the service reads it: UTF-8, percent-encoded byte by byte.
Text encoded_segment(const Text& segment) {
    return web::url_encode(segment, true, true);
}

// GETs `url` with `timeout` for each phase; the body (up to its first zero byte) and
// whether the status was 2xx. Below 1 s the request's default of 15 s stands in (-1
// included, which would keep the request object's own time-outs); beyond what an int
// holds, the longest bound.
std::pair<Text, bool> fetch(const Text& url, std::chrono::seconds timeout) {
    web::RequestOptions options;  // beside the time-out only the status is read back
    options.timeout = static_cast<int>(
        std::clamp<std::chrono::seconds::rep>(timeout.count(), 0, std::numeric_limits<int>::max()));
    const Text body = platform::to_text(web::http_request_winhttp(url, options));
    return {body, options.status >= 200 && options.status <= 299};
}

SourceReport ask_engine(const EngineQuery& engine, const ThresholdReader& read_threshold,
                        const Text& segment, TextList& red_words) {
    SourceReport report;
    report.address = Text(engine.scheme) + "://" + engine.host + Text(engine.before) +
                     encoded_segment(segment) + engine.after;
    auto [body, answered] = fetch(report.address, engine.timeout);
    report.answered = answered;
    if (engine.remove_markers) {
        erase_all(body, "<!--red_beg-->");
        erase_all(body, "<!--red_end-->");
    }
    const TextList candidates = highlighted_phrases(web::utf8_to_gbk(body), segment);
    filter_red_words(candidates, segment, read_threshold, red_words);
    return report;
}

}  // namespace

SourceReport query_baidu(const Settings& settings, const ThresholdReader& read_threshold,
                         const Text& segment, TextList& red_words) {
    return ask_engine(
        {"https", settings.baidu_host, "/baidu?tn=baidu&word=", "", false, settings.search_timeout},
        read_threshold, segment, red_words);
}

SourceReport query_360(const Settings& settings, const ThresholdReader& read_threshold,
                       const Text& segment, TextList& red_words) {
    return ask_engine({"https", settings.so360_host, "/s?ie=utf-8&fr=none&src=360sou_newhome&q=",
                       "&pn=1", false, settings.search_timeout},
                      read_threshold, segment, red_words);
}

SourceReport query_sogou(const Settings& settings, const ThresholdReader& read_threshold,
                         const Text& segment, TextList& red_words) {
    // A new stamp for every request.
    return ask_engine({"https", settings.sogou_host,
                       "/web?query=", "&ie=utf8&_ast=" + web::unix_time_text() + "&page=1", true,
                       settings.search_timeout},
                      read_threshold, segment, red_words);
}

SourceReport query_shenma(const Settings& settings, const ThresholdReader& read_threshold,
                          const Text& segment, TextList& red_words) {
    return ask_engine({"https", settings.shenma_host, "/s?q=", "&page=1&by=prev&from=smor&safe=1",
                       true, settings.search_timeout},
                      read_threshold, segment, red_words);
}

SourceReport query_weixin(const Settings& settings, const ThresholdReader& read_threshold,
                          const Text& segment, TextList& red_words) {
    return ask_engine({"http", settings.weixin_host, "/weixin?type=2&s_from=input&ie=utf8&query=",
                       "", true, settings.search_timeout},
                      read_threshold, segment, red_words);
}

Text relay_address(const std::string& relay_host) {
    // A port follows the last ':' unless that ':' lies inside a bracketed IPv6 address.
    const std::size_t colon = relay_host.rfind(':');
    const std::size_t bracket = relay_host.rfind(']');
    const bool has_port =
        colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
    return has_port ? relay_host : relay_host + ":8888";
}

SourceReport query_google_relay(const Settings& settings, const ThresholdReader& read_threshold,
                                const Text& segment, TextList& red_words) {
    SourceReport report;
    report.address =
        "http://" + relay_address(settings.relay_host) + "/?keyword=" + encoded_segment(segment);
    auto [body, answered] = fetch(report.address, settings.search_timeout);
    report.answered = answered;
    // Only the last line lists phrases; no CR LF, or a trailing one, means none.
    const Text answer = web::utf8_to_gbk(body);
    const int line_break = platform::find_text_backward(answer, "\r\n");
    if (line_break == -1) {
        return report;
    }
    const std::string_view last =
        std::string_view(answer).substr(static_cast<std::size_t>(line_break) + 1);
    // The phrases are views into the answer: an answer of millions of short or repeated
    // phrases makes no string of each. Only a phrase that loses a marker needs its own bytes.
    constexpr std::string_view kMarker = "<!--red_end-->";
    PhraseFilter filter(read_threshold);
    Text unmarked;
    platform::for_each_split(last, "||", [&](std::string_view phrase) {
        if (phrase.find(kMarker) == std::string_view::npos) {
            filter.add(phrase);
            return;
        }
        unmarked.assign(phrase);
        erase_all(unmarked, kMarker);
        filter.add_copy(unmarked);
    });
    filter.finish(segment, red_words);
    return report;
}

SourceTable make_search_sources(const Settings& settings) {
    using Query = SourceReport (*)(const Settings&, const ThresholdReader&, const Text&, TextList&);
    const auto source = [&](std::string check_box, Query query, bool result_page = true) {
        // Each source keeps its own copies, so the table outlives its arguments.
        return SearchSource{
            std::move(check_box),
            [settings, query](const Text& segment, const ThresholdReader& read_threshold,
                              TextList& red_words) {
                return query(settings, read_threshold, segment, red_words);
            },
            result_page};
    };
    return {source("xz_baidu", query_baidu),   source("xz_360", query_360),
            source("xz_sogou", query_sogou),   source("xz_shenma", query_shenma),
            source("xz_weixin", query_weixin), source("xz_guge", query_google_relay, false)};
}

}  // namespace checker
