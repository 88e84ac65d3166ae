/*
 * Converts code-page-936 text to a tolerantly parsed QUrl and hands it to QDesktopServices only
 * when it is a valid http or https address with a non-empty host.
 */
#include "checker/window/web_address.h"

#include <QDesktopServices>
#include <QUrl>

#include "checker/window/qt_text.h"

namespace checker {

namespace {

QUrl parse(const Text& address) {
    return QUrl(qstring_from_text(address), QUrl::TolerantMode);
}

}  // namespace

bool is_web_address(const Text& address) {
    const QUrl url = parse(address);
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

void open_web_address(const Text& address) {
    if (is_web_address(address)) {
        QDesktopServices::openUrl(parse(address));
    }
}

}  // namespace checker
