// The rewriting service behind "伪原创后检测": the article goes out as a form, the
// service's answer comes back as the rewritten article.
#pragma once

#include <optional>

#include "checker/check/settings.h"
#include "platform/types.h"
#include "web/request_options.h"

namespace checker {

using platform::ByteBuffer;
using platform::Text;

// Where the article is posted.
Text rewrite_address(const Settings& settings);

// The form body: "content=" and the article percent-encoded.
Text rewrite_form_body(const Text& article);

// The status code of a raw header block's status line ("HTTP/1.1 200 OK"); none when
// there is no well-formed status line.
std::optional<int> status_code(const Text& raw_headers);

// The article as the service rewrote it, from the body and the answer's record. None when
// the answer says nothing about the article: no status line (no answer arrived, or its
// header block was too long to read), a status outside 200..299, or a body that was not
// read to its end (broken off, over the size limit, past the deadline). A complete 2xx
// answer counts even when its body is empty.
std::optional<Text> rewritten_article(const ByteBuffer& body, const web::RequestOptions& answer,
                                      const Settings& settings);

// Sends `article` to the service and waits for its answer (blocking the calling thread).
std::optional<Text> rewrite_article(const Text& article, const Settings& settings);

}  // namespace checker
