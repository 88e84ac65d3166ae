#include "checker/window/article_box.h"

#include <algorithm>

#include <QEvent>
#include <QFocusEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>

#include "checker/window/qt_char_format.h"
#include "checker/window/qt_text.h"

namespace checker {

namespace {

// `text` as the control stores it: every line break (CR LF, CR or LF) one separator.
QString control_form(const Text& text) {
    QString s = lf_line_breaks(qstring_from_text(text));
    s.replace(QLatin1Char('\n'), QChar::ParagraphSeparator);
    return s;
}

// Gives the box the user's cursor back without scrolling to it: hiding or showing the
// selection must leave the view where the user put it.
void set_cursor_in_place(QPlainTextEdit* edit, const QTextCursor& cursor) {
    QScrollBar* vertical = edit->verticalScrollBar();
    QScrollBar* horizontal = edit->horizontalScrollBar();
    const int top = vertical->value();
    const int left = horizontal->value();
    edit->setTextCursor(cursor);
    vertical->setValue(top);
    horizontal->setValue(left);
}

}  // namespace

ArticleBox::ArticleBox(QPlainTextEdit* edit) : edit_(edit), selection_(edit->document()) {
    connect(edit_->document(), &QTextDocument::contentsChange, this, [this](int, int, int) {
        if (formatting_ == 0) {
            control_text_stale_ = true;
        }
    });
    edit_->installEventFilter(this);
}

Text ArticleBox::content() const {
    QString s = control_text();
    QString out;
    out.reserve(s.size() + s.size() / 16);
    for (QChar c : s) {
        if (c == QChar::ParagraphSeparator) {
            out += QStringLiteral("\r\n");
        } else {
            out += c;
        }
    }
    return text_from_qstring(out);
}

void ArticleBox::set_content(const Text& text) {
    QTextCursor cursor(edit_->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(qstring_from_text(text));  // the cursor turns CR LF into one break
    cursor.endEditBlock();
}

const QString& ArticleBox::control_text() const {
    if (control_text_stale_) {
        control_text_ = edit_->document()->toRawText();
        // A break made with Shift+Enter stays inside its paragraph, but the article reads
        // it as a line break like any other, so searches must see it as one.
        control_text_.replace(QChar::LineSeparator, QChar::ParagraphSeparator);
        control_text_stale_ = false;
    }
    return control_text_;
}

void ArticleBox::set_selection_start(int position) {
    selection_.setPosition(std::clamp(position, 0, richedit_get_text_length(*this)));
}

void ArticleBox::set_selection_length(int characters) {
    const QString& s = control_text();
    const int start = selection_start();
    int end = start;
    // A surrogate pair is one character, as the program counts them.
    for (int left = characters; left > 0 && end < s.size(); --left) {
        end += (s.at(end).isHighSurrogate() && end + 1 < s.size() && s.at(end + 1).isLowSurrogate())
                   ? 2
                   : 1;
    }
    selection_.setPosition(start);
    selection_.setPosition(end, QTextCursor::KeepAnchor);
}

int ArticleBox::selection_start() const {
    return selection_.selectionStart();
}

int ArticleBox::selection_end() const {
    return selection_.selectionEnd();
}

void ArticleBox::apply_format(const QTextCharFormat& format) {
    ++formatting_;
    if (selection_.hasSelection()) {
        selection_.setCharFormat(format);
    } else {
        // An empty selection: what is typed there next takes the format.
        edit_->setCurrentCharFormat(format);
    }
    --formatting_;
}

ArticleBox::FormatBatch::FormatBatch(ArticleBox& box) : box_(box), cursor_(box.edit_->document()) {
    ++box_.formatting_;
    cursor_.beginEditBlock();
}

ArticleBox::FormatBatch::~FormatBatch() {
    cursor_.endEditBlock();
    --box_.formatting_;
}

bool ArticleBox::eventFilter(QObject* watched, QEvent* event) {
    // The user's selection shows only while the box has the focus. A context menu takes
    // the focus too, and must still see the selection it acts on.
    if (watched == edit_ && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        QTextCursor cursor = edit_->textCursor();
        if (cursor.hasSelection()) {
            hidden_user_selection_ = cursor;
            cursor.clearSelection();
            set_cursor_in_place(edit_, cursor);
        }
    } else if (watched == edit_ && event->type() == QEvent::FocusIn &&
               !hidden_user_selection_.isNull()) {
        if (edit_->textCursor().position() == hidden_user_selection_.position()) {
            set_cursor_in_place(edit_, hidden_user_selection_);
        }
        hidden_user_selection_ = QTextCursor();
    }
    return QObject::eventFilter(watched, event);
}

int richedit_get_text_length(const ArticleBox& box) {
    return box.widget()->document()->characterCount() - 1;
}

void richedit_set_selection_charformat(ArticleBox& box, const CharFormat& format) {
    box.apply_format(qt_char_format(format));
}

int richedit_find_text(const ArticleBox& box, const Text& sought, int start, bool match_case,
                       bool whole_word) {
    const QString needle = control_form(sought);
    if (needle.isEmpty()) {
        return -1;
    }
    const QString& haystack = box.control_text();
    const Qt::CaseSensitivity cs = match_case ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (qsizetype at = haystack.indexOf(needle, std::max(start, 0), cs); at >= 0;
         at = haystack.indexOf(needle, at + 1, cs)) {
        if (!whole_word) {
            return static_cast<int>(at);
        }
        const qsizetype after = at + needle.size();
        const bool starts_word = at == 0 || !haystack.at(at - 1).isLetterOrNumber();
        const bool ends_word = after >= haystack.size() || !haystack.at(after).isLetterOrNumber();
        if (starts_word && ends_word) {
            return static_cast<int>(at);
        }
    }
    return -1;
}

}  // namespace checker
