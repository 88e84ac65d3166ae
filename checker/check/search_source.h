// The interface through which the check asks a search source about one segment.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace checker {

using platform::Text;
using platform::TextList;

// What a source tells the check beside the red words it appends.
struct SourceReport {
    bool answered = false;  // its request got an answer with a status of 200..299
    Text address;           // the address it requested (code page 936)
};

// Reads the red-word threshold box as it stands at that moment (its raw text).
using ThresholdReader = std::function<Text()>;

// source(segment, threshold, red words): appends the segment's red words, never touches the
// rest. The threshold is read through `read_threshold` whenever the source needs it.
using SourceQuery = std::function<SourceReport(
    const Text& segment, const ThresholdReader& read_threshold, TextList& red_words)>;

struct SearchSource {
    std::string check_box;  // object name of the check box that ticks it, e.g. "xz_baidu"
    SourceQuery query;
    bool result_page = true;  // false for the relay: its address is no page to open
};

// The order in which the check asks them.
using SourceTable = std::vector<SearchSource>;

}  // namespace checker
