// The clipboard as plain text.
#pragma once

#include <optional>

#include "platform/types.h"

namespace checker {

using platform::Text;

// The clipboard's plain text with CR LF line breaks, or nothing when it holds no text.
std::optional<Text> get_clipboard_text();

// Replaces the clipboard's content with `text` as plain text; false without a clipboard.
bool set_clipboard_text(const Text& text);

}  // namespace checker
