// The program's character formats as Qt sees them.
#pragma once

#include <QColor>
#include <QTextCharFormat>

#include "checker/check/char_format.h"

namespace checker {

QColor qcolor_from_colour(Colour colour);

// All five fields as one Qt format that replaces the selection's format.
QTextCharFormat qt_char_format(const CharFormat& format);

}  // namespace checker
