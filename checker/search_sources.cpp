#include "checker/search_sources.h"

namespace checker {

// No source yet: every segment counts as clean.
SourceTable make_search_sources(const Settings&, ThresholdReader) { return {}; }

}  // namespace checker
