/*
 * Implements the check's controls on the real window. Writes are posted to the WindowCallQueue
 * without waiting, reads of window state go through call and wait, and the segment length,
 * threshold and tick boxes are read from the shared InputMirror without a trip to the window.
 * begin_check disables both buttons and holds grid repaints; end_check releases the repaints and
 * enables the buttons again. mark_red_words runs in turns of about 20 ms and returns the index to
 * resume from, keeping found positions in marking_ between turns.
 */
#include "checker/window/window_check_controls.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include "checker/window/article_box.h"
#include "checker/window/input_mirror.h"
#include "checker/window/main_window.h"
#include "checker/window/qt_char_format.h"
#include "checker/window/qt_text.h"
#include "checker/window/result_grid.h"
#include "checker/window/window_call_queue.h"
#include "ui_main_window.h"
#include "web/text_utils.h"

namespace checker {

namespace {

// How long one turn of marking may hold the window before it lets other events in: the
// turn and the repaint after it stay well inside a frame the user would notice.
constexpr qint64 kMarkingTurnMs = 20;

}  // namespace

// The widget pointers are fetched once here and used only inside operations that run on the
// window's thread.
WindowCheckControls::WindowCheckControls(MainWindow& window, WindowCallQueue& calls,
                                         std::shared_ptr<const InputMirror> inputs)
    : window_(window),
      calls_(calls),
      inputs_(std::move(inputs)),
      start_button_(window.ui().按钮3),
      rewrite_button_(window.ui().按钮5),
      char_count_box_(window.ui().编辑框1),
      originality_box_(window.ui().编辑框2) {}

// Repaints are held before the grid is reset, so the clearing and the first rows that follow show
// in one repaint.
bool WindowCheckControls::begin_check() {
    return calls_.post([this] {
        window_.reset_article_format();
        rewrite_button_->setEnabled(false);
        start_button_->setEnabled(false);
        window_.result_grid().hold_repaints();
        window_.reset_result_grid();
    });
}

std::optional<Text> WindowCheckControls::read_article() {
    // Because call waits, it also waits for every write posted before it; once the queue has
    // stopped it gives nothing.
    return calls_.call([this] { return window_.article_text(); });
}

std::int32_t WindowCheckControls::read_segment_length() {
    return inputs_->segment_length();
}

Text WindowCheckControls::read_threshold() {
    return inputs_->threshold_box();
}

// After a stop, nothing tells the check that the window is gone; a box the mirror does not know
// counts as unticked.
std::optional<bool> WindowCheckControls::is_ticked(const std::string& check_box) {
    if (calls_.stopped()) {
        return std::nullopt;
    }
    return inputs_->ticked(check_box).value_or(false);
}

// The writes below do not wait for the window: they take effect in call order, and the
// next read waits for all of them.

bool WindowCheckControls::add_segment_row(int row, const Text& segment) {
    // Row and segment are captured by value, because the caller may be gone when the operation
    // runs. The new row's heading is its number in decimal.
    return calls_.post([this, row, segment] {
        ResultGrid& grid = window_.result_grid();
        grid.hold_repaints();
        grid_insert_row(grid, Text(std::to_string(row)));
        grid_set_cell_data(grid, row, 1, segment);
    });
}

bool WindowCheckControls::fill_segment_row(int row, const SegmentResult& result) {
    if (!result.red_count) {
        // Nothing is posted, but the result still tells, as a post would, whether the queue still
        // runs.
        return !calls_.stopped();
    }
    return calls_.post([this, row, result] {
        ResultGrid& grid = window_.result_grid();
        grid.hold_repaints();
        // Only a positive count is purple; a zero keeps the colour left by the reset.
        if (*result.red_count > 0) {
            grid_set_range_text_color(grid, row, 2, row, 2, kPurple);
        }
        grid_set_cell_data(grid, row, 2, *result.red_count);
        grid_set_cell_data(grid, row, 3, result.red_words);
        grid_set_range_text_color(grid, row, 3, row, 3, kRed);
        grid_set_cell_data(grid, row, 4, result.address);
    });
}

bool WindowCheckControls::write_char_count(const Text& count) {
    return calls_.post([this, count] { char_count_box_->setText(qstring_from_text(count)); });
}

bool WindowCheckControls::write_originality(const Text& figure) {
    return calls_.post([this, figure] { originality_box_->setText(qstring_from_text(figure)); });
}

std::optional<std::size_t> WindowCheckControls::mark_red_words(const TextList& words,
                                                               std::size_t from,
                                                               const CharFormat& format) {
    // words and format are captured by reference, which works because call blocks until the
    // operation has run.
    return calls_.call([this, &words, from, &format] {
        ArticleBox& box = window_.article_box();
        QElapsedTimer turn;
        turn.start();
        // Positions are searched again when a marking starts, when the word list's size differs,
        // or when the text changed between turns. For example, with from = 5 and 12 words, the
        // search covers words 5 to 11 and fills positions[5..11], while entries 0 to 4 stay -1.
        if (from == 0 || marking_.positions.size() != words.size() ||
            marking_.text_revision != box.text_revision()) {
            // Each word's first occurrence, as a search from position 0 finds it, in the
            // text as it is now.
            const std::vector<int> found = richedit_find_first_occurrences(box, words, from);
            marking_.positions.assign(words.size(), -1);
            std::copy(found.begin(), found.end(), marking_.positions.begin() + from);
            marking_.text_revision = box.text_revision();
        }
        const QTextCharFormat qt_format = qt_char_format(format);
        const ArticleBox::FormatBatch batch(box);
        std::size_t next = from;
        while (next < words.size()) {
            const int position = marking_.positions[next];
            const Text& word = words[next++];
            // A word not found (-1) is skipped; the selection length counts the word's characters.
            if (position >= 0) {
                box.set_selection_start(position);
                box.set_selection_length(web::char_count(word));
                box.apply_format(qt_format);
            }
            // Time is checked after each word, so every turn marks at least one word; next equals
            // words.size() once all are done.
            if (turn.elapsed() >= kMarkingTurnMs) {
                break;
            }
        }
        return next;
    });
}

void WindowCheckControls::end_check(const CheckTimings& timings) {
    // The post's result is ignored: once the queue has stopped, the window is not touched.
    calls_.post([this, timings] {
        window_.result_grid().release_repaints();
        start_button_->setEnabled(true);
        rewrite_button_->setEnabled(true);
        window_.finish_check(timings);
    });
}

}  // namespace checker
