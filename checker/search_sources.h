// The program's search sources.
#pragma once

#include <functional>

#include "checker/search_source.h"
#include "checker/settings.h"

namespace checker {

// Reads the red-word threshold box as it stands at that moment (its raw text).
using ThresholdReader = std::function<Text()>;

// The six sources in the order the check asks them: Baidu, 360, Sogou, Shenma, WeChat,
// then the Google relay.
SourceTable make_search_sources(const Settings& settings, ThresholdReader read_threshold);

}  // namespace checker
