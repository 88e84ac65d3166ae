#include "checker/window/qt_char_format.h"

#include <QFont>
#include <QStringList>

#include "checker/window/qt_text.h"

namespace checker {

QColor qcolor_from_colour(Colour colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

QTextCharFormat qt_char_format(const CharFormat& format) {
    QTextCharFormat qt;
    qt.setFontFamilies(QStringList{qstring_from_text(format.face)});
    if (format.size > 0) {
        qt.setFontPointSize(format.size);
        // Qt takes the offset as a share of the font's height.
        qt.setBaselineOffset(100.0 * format.offset / format.size);
    }
    qt.setFontWeight((format.effects & kBold) != 0 ? QFont::Bold : QFont::Normal);
    qt.setFontItalic((format.effects & kItalic) != 0);
    qt.setFontUnderline((format.effects & kUnderline) != 0);
    qt.setFontStrikeOut((format.effects & kStrikeOut) != 0);
    // kProtected guards text against edits in the rich-text control; the article box
    // has no such notion, so the bit changes nothing here.
    if (format.colour != kAutomaticColour) {
        qt.setForeground(qcolor_from_colour(format.colour));
    }
    return qt;
}

}  // namespace checker
