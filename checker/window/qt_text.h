// Conversions between the program's texts (code page 936) and Qt's strings, for the
// window's edge only.
#pragma once

#include <QString>

#include "platform/types.h"

namespace checker {

using platform::Text;

// Code-page-936 bytes to a QString; bytes that are no character become "?".
QString qstring_from_text(const Text& text);

// A QString to code-page-936 bytes; characters the code page lacks become "?".
Text text_from_qstring(const QString& text);

// Line breaks: the program's texts use CR LF, Qt's plain text uses LF.
QString lf_line_breaks(QString text);    // CR LF and lone CR to LF
QString crlf_line_breaks(QString text);  // every LF (and CR LF) to CR LF

}  // namespace checker
