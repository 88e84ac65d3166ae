/*
 * Converts between QString and the program's Text, which holds GBK bytes, and normalises line
 * breaks between LF and CR LF.
 */
#include "checker/window/qt_text.h"

#include <string>
#include <utility>

#include "platform/code_page.h"

namespace checker {

QString qstring_from_text(const Text& text) {
    const std::u16string units = platform::multibyte_to_wide(platform::kCodePageGbk, text);
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

Text text_from_qstring(const QString& text) {
    const std::u16string units(reinterpret_cast<const char16_t*>(text.utf16()),
                               static_cast<std::size_t>(text.size()));
    return platform::wide_to_multibyte(platform::kCodePageGbk, units);
}

QString lf_line_breaks(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Lone CRs left after the CR LF pass also become LF, so "a\r\nb\rc" gives "a\nb\nc".
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString crlf_line_breaks(QString text) {
    // Going through LF first keeps an existing CR LF from turning into CR CR LF.
    return lf_line_breaks(std::move(text)).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

}  // namespace checker
