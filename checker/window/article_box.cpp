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

// Polynomial hashes of UTF-16 units modulo the prime 2^61 - 1, with a base drawn once per
// process so that no text can be made to collide on purpose.
class UnitHash {
  public:
    static constexpr std::uint64_t kModulus = (std::uint64_t{1} << 61) - 1;

    UnitHash() {
        std::random_device seed;
        std::uint64_t b = (std::uint64_t{seed()} << 32) ^ seed();
        base_ = (b % (kModulus - (1 << 20))) + (1 << 20);
    }

    static std::uint64_t mul(std::uint64_t a, std::uint64_t b) {
        const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
        const std::uint64_t r =
            static_cast<std::uint64_t>(p & kModulus) + static_cast<std::uint64_t>(p >> 61);
        return r >= kModulus ? r - kModulus : r;
    }
    static std::uint64_t add(std::uint64_t a, std::uint64_t b) {
        const std::uint64_t r = a + b;
        return r >= kModulus ? r - kModulus : r;
    }
    static std::uint64_t sub(std::uint64_t a, std::uint64_t b) {
        return a >= b ? a - b : a + kModulus - b;
    }

    std::uint64_t base() const { return base_; }
    // The hash after `unit` is appended.
    std::uint64_t push(std::uint64_t hash, char16_t unit) const {
        return add(mul(hash, base_), unit);
    }
    std::uint64_t of(QStringView s) const {
        std::uint64_t h = 0;
        for (QChar c : s) {
            h = push(h, c.unicode());
        }
        return h;
    }
    std::uint64_t power(qsizetype n) const {
        std::uint64_t r = 1;
        for (std::uint64_t b = base_; n > 0; n >>= 1, b = mul(b, b)) {
            if ((n & 1) != 0) {
                r = mul(r, b);
            }
        }
        return r;
    }

  private:
    std::uint64_t base_ = 0;
};

const UnitHash& unit_hash() {
    static const UnitHash hash;
    return hash;
}

// The needles of one length by hash, open addressing. Equal needles share one entry.
class NeedleTable {
  public:
    static constexpr std::uint64_t kEmpty = std::numeric_limits<std::uint64_t>::max();

    struct Entry {
        std::uint64_t hash = kEmpty;
        std::size_t needle = 0;  // the first needle with this text
        bool found = false;
    };

    explicit NeedleTable(std::size_t needles) {
        std::size_t capacity = 16;
        while (capacity < needles * 2) {
            capacity *= 2;
        }
        entries_.resize(capacity);
        mask_ = capacity - 1;
    }

    // Where the entry for `hash` is or would go.
    std::size_t slot(std::uint64_t hash) const {
        std::size_t i = static_cast<std::size_t>(hash * 0x9E3779B97F4A7C15u >> 32) & mask_;
        while (entries_[i].hash != kEmpty && entries_[i].hash != hash) {
            i = (i + 1) & mask_;
        }
        return i;
    }
    // Probes on from `i` for the next entry with the same hash (a different needle with
    // an equal hash), or an empty slot.
    std::size_t next_slot(std::size_t i, std::uint64_t hash) const {
        i = (i + 1) & mask_;
        while (entries_[i].hash != kEmpty && entries_[i].hash != hash) {
            i = (i + 1) & mask_;
        }
        return i;
    }
    Entry& operator[](std::size_t i) { return entries_[i]; }

  private:
    std::vector<Entry> entries_;
    std::size_t mask_ = 0;
};

}  // namespace

std::vector<qsizetype> first_occurrences(const QString& haystack,
                                         const std::vector<QString>& needles) {
    std::vector<qsizetype> found(needles.size(), -1);
    // Needles that share their text with an earlier one take its result at the end.
    std::vector<std::size_t> same_as(needles.size());
    std::map<qsizetype, std::vector<std::size_t>> by_length;
    for (std::size_t i = 0; i < needles.size(); ++i) {
        same_as[i] = i;
        const qsizetype length = needles[i].size();
        if (length > 0 && length <= haystack.size()) {
            by_length[length].push_back(i);
        }
    }

    const UnitHash& hash = unit_hash();
    const char16_t* text = reinterpret_cast<const char16_t*>(haystack.utf16());
    const qsizetype n = haystack.size();
    for (const auto& [length, group] : by_length) {
        NeedleTable table(group.size());
        std::size_t left = 0;  // entries not found yet
        for (std::size_t i : group) {
            const std::uint64_t h = hash.of(needles[i]);
            std::size_t s = table.slot(h);
            while (table[s].hash != NeedleTable::kEmpty && needles[table[s].needle] != needles[i]) {
                s = table.next_slot(s, h);
            }
            if (table[s].hash == NeedleTable::kEmpty) {
                table[s] = {h, i, false};
                ++left;
            } else {
                same_as[i] = table[s].needle;
            }
        }

        // One window of `length` units rolls over the text; a matching hash is checked
        // against the text before it counts.
        const std::uint64_t drop = hash.power(length - 1);
        std::uint64_t h = 0;
        for (qsizetype k = 0; k < length - 1; ++k) {
            h = hash.push(h, text[k]);
        }
        for (qsizetype at = 0; at + length <= n && left > 0; ++at) {
            h = hash.push(h, text[at + length - 1]);
            for (std::size_t s = table.slot(h); table[s].hash != NeedleTable::kEmpty;
                 s = table.next_slot(s, h)) {
                NeedleTable::Entry& entry = table[s];
                if (!entry.found &&
                    QStringView(text + at, length) == QStringView(needles[entry.needle])) {
                    entry.found = true;
                    found[entry.needle] = at;
                    --left;
                }
            }
            h = UnitHash::sub(h, UnitHash::mul(drop, text[at]));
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
