/*
 * Moves plain text between the system clipboard and the program's Text type. Reading converts line
 * breaks to CR LF and writing converts them to LF, both through the qt_text helpers.
 */
#include "checker/window/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "checker/window/qt_text.h"

namespace checker {

std::optional<Text> get_clipboard_text() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    if (data == nullptr || !data->hasText()) {
        return std::nullopt;
    }
    // A clipboard holding "a\nb" comes back as the Text of "a\r\nb".
    return text_from_qstring(crlf_line_breaks(data->text()));
}

bool set_clipboard_text(const Text& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return false;
    }
    // Other programs here expect LF line breaks.
    clipboard->setText(lf_line_breaks(qstring_from_text(text)));
    return true;
}

}  // namespace checker
