// Header lines and cookie texts.
#pragma once

#include "platform/types.h"

namespace web {

using platform::Text;
using platform::TextList;

Text header_name(const Text& line);
Text header_value(const Text& line);
Text cookie_name(const Text& entry);
bool has_cookie_name(const TextList& list, const Text& name);
Text dedupe_list_text(const Text& text, const Text& separator, bool split_by_separator);
// Merges into `sent` (written back) and returns the result; `fresh` receives its
// blank-free form.
Text merge_cookies(Text& sent, Text& fresh);

}  // namespace web
