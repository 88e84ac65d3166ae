// The article box txtDataZ as the rich-text control that the handlers and the check use.
//
// Content goes in and out as code-page-936 text with CR LF line breaks. Positions and
// lengths are in the control's units: a line break is one position, a character
// outside the BMP two. The program keeps a selection of its own, which the format
// operations apply to, so marking words neither moves the user's caret nor scrolls.
#pragma once

#include <cstdint>
#include <vector>

#include <QObject>
#include <QString>
#include <QTextCursor>

#include "checker/check/char_format.h"

class QPlainTextEdit;

namespace checker {

using platform::TextList;

class ArticleBox : public QObject {
    Q_OBJECT
  public:
    explicit ArticleBox(QPlainTextEdit* edit);

    QPlainTextEdit* widget() const { return edit_; }

    Text content() const;
    // Replaces the whole text (one undo step), zero characters dropped; the empty text
    // empties the box.
    void set_content(const Text& text);

    // A negative start counts as 0; the selection collapses at the start.
    void set_selection_start(int position);
    // The selection runs from its start for that many characters, cut at the end.
    void set_selection_length(int characters);
    int selection_start() const;
    int selection_end() const;

    // The text as the control holds it, a paragraph separator for each line break (one
    // typed with Shift+Enter included); index i is position i.
    const QString& control_text() const;
    // Goes up with every change of the text (not of its format), so a caller can tell
    // whether positions it found earlier still hold.
    std::uint64_t text_revision() const { return text_revision_; }

    // Applies `format` to the program's selection.
    void apply_format(const QTextCharFormat& format);

    // Groups the format changes made while it lives into one edit, which the box lays
    // out once, and lazily, instead of once per change.
    class FormatBatch {
      public:
        explicit FormatBatch(ArticleBox& box);
        ~FormatBatch();
        FormatBatch(const FormatBatch&) = delete;
        FormatBatch& operator=(const FormatBatch&) = delete;

      private:
        ArticleBox& box_;
        QTextCursor cursor_;
    };

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPlainTextEdit* edit_;
    QTextCursor selection_;
    // control_text() is rebuilt only after an edit, not after the program's own formatting.
    mutable QString control_text_;
    mutable bool control_text_stale_ = true;
    std::uint64_t text_revision_ = 0;
    int formatting_ = 0;  // nesting depth of the program's own format changes
    QTextCursor hidden_user_selection_;
};

// The length of the text in the control's units: at least its number of characters.
int richedit_get_text_length(const ArticleBox& box);

void richedit_set_selection_charformat(ArticleBox& box, const CharFormat& format);

// The position of the first occurrence of `sought` at or after `start`, or -1.
int richedit_find_text(const ArticleBox& box, const Text& sought, int start = 0,
                       bool match_case = true, bool whole_word = false);

// For words[from], words[from + 1], ...: the position richedit_find_text(box, word) gives,
// found for all of them in one pass over the text per distinct word length.
std::vector<int> richedit_find_first_occurrences(const ArticleBox& box, const TextList& words,
                                                 std::size_t from = 0);

// The position of the first occurrence of every needle in `haystack`, exactly as
// haystack.indexOf(needle) gives it, or -1 (also for an empty needle).
std::vector<qsizetype> first_occurrences(const QString& haystack,
                                         const std::vector<QString>& needles);

}  // namespace checker
