// Host, port and path of a URL.
#pragma once

#include <optional>

#include "platform/types.h"

namespace web {

using platform::Text;

Text url_host(const Text& url, bool main_domain = false, bool keep_port = false,
              std::optional<int> level_count = std::nullopt);
int url_port(const Text& url);
Text url_path(const Text& url);

}  // namespace web
