#include "checker/window/article_edit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>

namespace checker {

namespace {

// A paragraph's user state while it holds a long unbroken run; Qt's default is -1.
constexpr int kHoldsLongRun = 1;

}  // namespace

QString without_nul(QString text) {
    return text.remove(QChar(u'\0'));
}

bool has_long_unbroken_run(const QString& paragraph, qsizetype limit) {
    if (paragraph.size() <= limit) {
        return false;
    }
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, paragraph);
    qsizetype previous = 0;
    for (qsizetype next = breaks.toNextBoundary(); next != -1; next = breaks.toNextBoundary()) {
        // The blanks before a break opportunity are laid out apart from the word.
        qsizetype end = next;
        while (end > previous && paragraph.at(end - 1).isSpace()) {
            --end;
        }
        if (end - previous > limit) {
            return true;
        }
        previous = next;
    }
    return false;
}

ArticleEdit::ArticleEdit(QWidget* parent) : QPlainTextEdit(parent) {
    // Connected after the editor's own handlers; the document lays the change out only
    // after every handler has run, so the wrap mode chosen here is the one it uses.
    connect(document(), &QTextDocument::contentsChange, this, &ArticleEdit::contents_change);
}

void ArticleEdit::contents_change(int position, int /*removed*/, int added) {
    QTextDocument* doc = document();
    const QTextBlock last = doc->findBlock(position + added);
    bool long_run = false;
    for (QTextBlock block = doc->findBlock(position); block.isValid(); block = block.next()) {
        const bool holds = has_long_unbroken_run(block.text());
        block.setUserState(holds ? kHoldsLongRun : -1);
        long_run = long_run || holds;
        if (block == last) {
            break;
        }
    }
    // While wrapping anywhere, a long run may still stand in a paragraph the change did
    // not touch.
    if (!long_run && wordWrapMode() == QTextOption::WrapAnywhere) {
        for (QTextBlock block = doc->begin(); block.isValid() && !long_run; block = block.next()) {
            long_run = block.userState() == kHoldsLongRun;
        }
    }
    const QTextOption::WrapMode mode =
        long_run ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (wordWrapMode() != mode) {
        setWordWrapMode(mode);
    }
}

void ArticleEdit::insertFromMimeData(const QMimeData* source) {
    if (source != nullptr && source->hasText() && source->text().contains(QChar(u'\0'))) {
        QMimeData clean;
        clean.setText(without_nul(source->text()));
        QPlainTextEdit::insertFromMimeData(&clean);
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}

void ArticleEdit::keyPressEvent(QKeyEvent* event) {
    if (!event->text().contains(QChar(u'\0'))) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    QKeyEvent clean(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                    event->nativeVirtualKey(), event->nativeModifiers(), without_nul(event->text()),
                    event->isAutoRepeat(), event->count());
    QPlainTextEdit::keyPressEvent(&clean);
    event->setAccepted(clean.isAccepted());
}

void ArticleEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().contains(QChar(u'\0'))) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent clean(event->preeditString(), event->attributes());
    clean.setCommitString(without_nul(event->commitString()), event->replacementStart(),
                          event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&clean);
    event->setAccepted(clean.isAccepted());
}

}  // namespace checker
