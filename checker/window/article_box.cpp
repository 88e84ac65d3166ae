#include "checker/window/article_box.h"

#include <algorithm>
#include <limits>
#include <map>
#include <random>

#include <QEvent>
#include <QFocusEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>

#include "checker/window/article_edit.h"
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

// Polynomial hashes of UTF-16 units modulo 2^64 with an odd base drawn once per process.
// Equal hashes are only candidates: every one is checked against the text.
std::uint64_t hash_base() {
    static const std::uint64_t base = [] {
        std::random_device seed;
        return ((std::uint64_t{seed()} << 32) ^ seed()) | 1;
    }();
    return base;
}

std::uint64_t hash_of(QStringView s, std::uint64_t base) {
    std::uint64_t h = 0;
    for (QChar c : s) {
        h = h * base + c.unicode();
    }
    return h;
}

std::uint64_t power_of(std::uint64_t base, qsizetype n) {
    std::uint64_t r = 1;
    for (; n > 0; n >>= 1, base *= base) {
        if ((n & 1) != 0) {
            r *= base;
        }
    }
    return r;
}

// The distinct needles of one length by hash, open addressing with a quarter of the slots
// in use, so that a window of text that is no needle mostly costs one probe.
class NeedleTable {
  public:
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    NeedleTable(const std::vector<QString>& needles, const std::vector<std::size_t>& group,
                std::uint64_t base, std::vector<std::size_t>& same_as)
        : needles_(needles) {
        int bits = 4;
        while ((std::size_t{1} << bits) < group.size() * 4) {
            ++bits;
        }
        shift_ = 64 - bits;
        keys_.assign(std::size_t{1} << bits, 0);
        first_.assign(keys_.size(), kNone);
        next_.assign(needles.size(), kNone);
        for (std::size_t i : group) {
            const std::uint64_t k = key(hash_of(needles[i], base));
            const std::size_t s = slot(k);
            std::size_t* link = &first_[s];
            while (*link != kNone && needles[*link] != needles[i]) {
                link = &next_[*link];
            }
            if (*link == kNone) {
                *link = i;
                ++left_;
            } else {
                same_as[i] = *link;
            }
            keys_[s] = k;
        }
    }

    std::size_t left() const { return left_; }

    // Records `at` for the needles not found yet that the text at `at` matches.
    void match(std::uint64_t hash, const char16_t* text, qsizetype at, qsizetype length,
               std::vector<qsizetype>& found) {
        const std::size_t s = slot(key(hash));
        if (keys_[s] == 0) {
            return;
        }
        for (std::size_t* link = &first_[s]; *link != kNone;) {
            const std::size_t i = *link;
            if (QStringView(text + at, length) == QStringView(needles_[i])) {
                found[i] = at;
                --left_;
                *link = next_[i];  // found once, never looked at again
            } else {
                link = &next_[i];
            }
        }
    }

  private:
    // 0 marks an empty slot; folding the lowest bit only adds candidates.
    static std::uint64_t key(std::uint64_t hash) { return hash | 1; }
    std::size_t index(std::uint64_t k) const {
        return static_cast<std::size_t>((k * 0x9E3779B97F4A7C15u) >> shift_);
    }
    std::size_t slot(std::uint64_t k) const {
        std::size_t s = index(k);
        while (keys_[s] != 0 && keys_[s] != k) {
            s = (s + 1) & (keys_.size() - 1);
        }
        return s;
    }

    const std::vector<QString>& needles_;
    int shift_ = 60;
    std::vector<std::uint64_t> keys_;
    std::vector<std::size_t> first_;  // per slot: the first needle of its chain
    std::vector<std::size_t> next_;   // per needle: the next needle with the same key
    std::size_t left_ = 0;
};

}  // namespace

std::vector<qsizetype> first_occurrences(const QString& haystack,
                                         const std::vector<QString>& needles) {
    std::vector<qsizetype> found(needles.size(), -1);
    // A needle whose text an earlier one has takes that one's result at the end.
    std::vector<std::size_t> same_as(needles.size());
    std::map<qsizetype, std::vector<std::size_t>> by_length;
    for (std::size_t i = 0; i < needles.size(); ++i) {
        same_as[i] = i;
        const qsizetype length = needles[i].size();
        if (length > 0 && length <= haystack.size()) {
            by_length[length].push_back(i);
        }
    }

    const std::uint64_t base = hash_base();
    const char16_t* text = reinterpret_cast<const char16_t*>(haystack.utf16());
    const qsizetype n = haystack.size();
    for (const auto& [length, group] : by_length) {
        NeedleTable table(needles, group, base, same_as);
        // A window of `length` units rolls over the text until every needle of that
        // length is found.
        const std::uint64_t drop = power_of(base, length - 1);
        std::uint64_t h = 0;
        for (qsizetype k = 0; k < length - 1; ++k) {
            h = h * base + text[k];
        }
        for (qsizetype at = 0; at + length <= n && table.left() > 0; ++at) {
            h = h * base + text[at + length - 1];
            table.match(h, text, at, length, found);
            h -= drop * text[at];
        }
    }
    for (std::size_t i = 0; i < needles.size(); ++i) {
        found[i] = found[same_as[i]];
    }
    return found;
}

ArticleBox::ArticleBox(QPlainTextEdit* edit) : edit_(edit), selection_(edit->document()) {
    connect(edit_->document(), &QTextDocument::contentsChange, this, [this](int, int, int) {
        if (formatting_ == 0) {
            control_text_stale_ = true;
            ++text_revision_;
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
    // The cursor turns CR LF into one break; a zero character never enters the box.
    cursor.insertText(without_nul(qstring_from_text(text)));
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

std::vector<int> richedit_find_first_occurrences(const ArticleBox& box, const TextList& words,
                                                 std::size_t from) {
    std::vector<QString> needles;
    needles.reserve(words.size() - std::min(from, words.size()));
    for (std::size_t i = from; i < words.size(); ++i) {
        needles.push_back(control_form(words[i]));
    }
    const std::vector<qsizetype> found = first_occurrences(box.control_text(), needles);
    // The control's positions are ints: no text it holds reaches past them.
    return std::vector<int>(found.begin(), found.end());
}

}  // namespace checker
