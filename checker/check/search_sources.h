// The program's search sources.
#pragma once

#include "checker/check/search_source.h"
#include "checker/check/settings.h"

namespace checker {

// The six sources in the order the check asks them: Baidu, 360, Sogou, Shenma, WeChat,
// then the Google relay.
SourceTable make_search_sources(const Settings& settings);

// One source each: asks the service set in `settings` about `segment` and appends the
// segment's red words to `red_words`. A failed request appends nothing. The five search
// engines get the segment percent-encoded as UTF-8, so that "&", "#", "%", "+", spaces and
// line breaks in an article reach the service as text and cannot cut the query.
SourceReport query_baidu(const Settings& settings, const ThresholdReader& read_threshold,
                         const Text& segment, TextList& red_words);
SourceReport query_360(const Settings& settings, const ThresholdReader& read_threshold,
                       const Text& segment, TextList& red_words);
SourceReport query_sogou(const Settings& settings, const ThresholdReader& read_threshold,
                         const Text& segment, TextList& red_words);
SourceReport query_shenma(const Settings& settings, const ThresholdReader& read_threshold,
                          const Text& segment, TextList& red_words);
SourceReport query_weixin(const Settings& settings, const ThresholdReader& read_threshold,
                          const Text& segment, TextList& red_words);

// The Google relay: "http://" + relay + "/?keyword=" + the segment as percent-encoded
// UTF-8. The relay setting is "host", "host:port", "[v6]" or "[v6]:port"; without a port
// the relay's port 8888 is used. Its answer lists the phrases after its last CR LF,
// separated by "||".
SourceReport query_google_relay(const Settings& settings, const ThresholdReader& read_threshold,
                                const Text& segment, TextList& red_words);

// The relay's address with its port: ":8888" added when the setting names none.
Text relay_address(const std::string& relay_host);

}  // namespace checker
