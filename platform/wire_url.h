// The form in which a URL given as code-page-936 text goes on the wire.
#pragma once

#include "platform/types.h"

namespace platform {

// `url` with every non-ASCII character written as the percent-escapes of its UTF-8
// bytes, and spaces, control bytes and DEL percent-escaped; every other byte is kept as
// given (an existing "%XX" is not escaped again). A byte of 0x80 or above that does not
// begin a code-page-936 character is percent-escaped as it stands.
Text url_for_wire(const Text& url);

}  // namespace platform
