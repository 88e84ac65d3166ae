// The editor behind the article box txtDataZ: a plain-text edit that keeps two promises
// whatever enters it (typing, a paste, a drop, the program's own writes).
//
// - No zero characters: they are dropped on the way in, so what the box shows is what the
//   program reads, sends and checks.
// - Layout in time linear in the text. Qt's default wrap (at word boundaries, anywhere only
//   where a word does not fit) scans the rest of an unbroken run again for every line it
//   makes, so a long run of letters costs time that grows with the square of its length.
//   While any paragraph holds a run of more than kLongRun characters without a break
//   opportunity, the box wraps anywhere; otherwise it wraps as Qt does by default.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTextOption>

class QInputMethodEvent;
class QKeyEvent;
class QMimeData;

namespace checker {

class ArticleEdit : public QPlainTextEdit {
    Q_OBJECT
  public:
    // Far longer than a line of the box; far shorter than a run whose layout could be felt.
    static constexpr qsizetype kLongRun = 2048;

    explicit ArticleEdit(QWidget* parent = nullptr);

  protected:
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

  private:
    // Marks the paragraphs the change touched and picks the wrap mode before the box lays
    // them out.
    void contents_change(int position, int removed, int added);
};

// `text` without its zero characters.
QString without_nul(QString text);

// Whether `paragraph` holds more than `limit` characters in a row with no line break
// opportunity among them.
bool has_long_unbroken_run(const QString& paragraph, qsizetype limit = ArticleEdit::kLongRun);

}  // namespace checker
