/*
 * Maps grid coordinates that include a fixed header row and column onto a QTableWidget: row 0 goes
 * to the horizontal header items, column 0 to the vertical header items, and (0, 0) to the corner
 * button, whose text and colour the grid keeps itself and paints from an event filter. The
 * non-const cell_item makes items on demand, while the const one returns null where none exists
 * yet. The grid_ functions check bounds and convert code-page-936 text and line breaks at this
 * edge before they touch a cell. hold_repaints and release_repaints bracket bursts of changes with
 * a single-shot timer, so the table paints once per burst instead of once per change.
 */
#include "checker/window/result_grid.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include <QAbstractButton>
#include <QEvent>
#include <QHeaderView>
#include <QStyleOptionHeader>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include "checker/window/qt_char_format.h"
#include "checker/window/qt_text.h"

namespace checker {

namespace {

// Used both for body rows and for the horizontal header's height, so the header row is as tall as
// any other row.
constexpr int kRowHeight = 24;
// Also the vertical header's fixed width, so column 0 is as wide as the other columns after a
// reset.
constexpr int kColumnWidth = 60;
// At most one repaint of held changes per interval; a row shows within it.
constexpr int kRepaintIntervalMs = 40;

// Characters of a cell that are painted. A cell shows one line of its column, far fewer
// characters than this, and Qt lays out the whole text it is given before it paints, so a
// long segment would cost time on every repaint without showing more.
constexpr qsizetype kPaintedText = 4096;

// Hands the style at most kPaintedText characters of a cell's text, never half a
// surrogate pair; what it cuts off lies beyond the elided end of the line.
class ShortTextDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    // The base class first fills option->text from the item; only then is it cut. For example,
    // with 5000 characters and a high surrogate at index 4095, the text keeps 4095 characters
    // instead of 4096.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->text.size() > kPaintedText) {
            const bool split_pair = option->text.at(kPaintedText - 1).isHighSurrogate();
            option->text.truncate(split_pair ? kPaintedText - 1 : kPaintedText);
        }
    }
};

// A new empty item for the table to own.
QTableWidgetItem* new_item() {
    // The unique_ptr holds the item only until release; ownership passes to the table in the set
    // call that receives it.
    return std::make_unique<QTableWidgetItem>().release();
}

// Bounds count the header row and column, so a table with 3 rows and 4 columns accepts rows 0 to 3
// and columns 0 to 4.
bool inside(const ResultGrid& grid, int row, int column) {
    return row >= 0 && column >= 0 && row < grid.row_count() && column < grid.column_count();
}

}  // namespace

// If no corner button is found, corner_ stays null, and set_corner then only stores the text and
// colour.
ResultGrid::ResultGrid(QTableWidget* table) : table_(table) {
    // The table paints the corner button itself, without text; the grid's cell (0, 0)
    // is painted over it.
    for (auto* button : table_->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
        if (button->inherits("QTableCornerButton")) {
            corner_ = button;
            // The filter routes the button's paint events to eventFilter, where paint_corner draws
            // the grid's own corner instead.
            corner_->installEventFilter(this);
        }
    }
    // The delegate has table_ as its QObject parent, which owns it once the unique_ptr is
    // released.
    table_->setItemDelegate(std::make_unique<ShortTextDelegate>(table_).release());  // table's
    // Fixed mode keeps every row at the default section size that grid_reset sets, so the user
    // cannot resize rows.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The timer starts with the first hold and is not restarted by later holds while held_ is set,
    // so a repaint comes at most 40 ms after that first hold, however many changes follow.
    release_timer_.setSingleShot(true);
    release_timer_.setInterval(kRepaintIntervalMs);
    connect(&release_timer_, &QTimer::timeout, this, [this] { release_repaints(); });
}

void ResultGrid::hold_repaints() {
    if (held_) {
        return;
    }
    held_ = true;
    // Suppresses painting of the table until release_repaints enables updates again.
    table_->setUpdatesEnabled(false);
    release_timer_.start();
}

void ResultGrid::release_repaints() {
    if (!held_) {
        return;
    }
    // Stopped so that no timeout from this hold is left pending after an explicit release.
    release_timer_.stop();
    held_ = false;
    table_->setUpdatesEnabled(true);
    // Painted now, so that no change made before the next hold is left to paint again
    // while that hold lasts.
    table_->repaint();
}

int ResultGrid::row_count() const {
    // One more than the table's rows, for the header row.
    return table_->rowCount() + 1;
}

int ResultGrid::column_count() const {
    return table_->columnCount() + 1;
}

bool ResultGrid::set_row_count(int rows) {
    if (rows < 1) {
        return false;
    }
    // The table gets one row fewer than the grid, since grid row 0 is the header; a count of 1
    // leaves the header row alone.
    table_->setRowCount(rows - 1);
    return true;
}

QTableWidgetItem* ResultGrid::cell_item(int row, int column) {
    if (!inside(*this, row, column) || (row == 0 && column == 0)) {
        return nullptr;
    }
    QTableWidgetItem* item = nullptr;
    // Example: cell (0, 3) is horizontal header item 2, and cell (4, 0) is vertical header item 3.
    if (row == 0) {
        item = table_->horizontalHeaderItem(column - 1);
        if (item == nullptr) {
            table_->setHorizontalHeaderItem(column - 1, new_item());
            item = table_->horizontalHeaderItem(column - 1);
        }
    } else if (column == 0) {
        item = table_->verticalHeaderItem(row - 1);
        if (item == nullptr) {
            table_->setVerticalHeaderItem(row - 1, new_item());
            item = table_->verticalHeaderItem(row - 1);
        }
    } else {
        item = table_->item(row - 1, column - 1);
        if (item == nullptr) {
            table_->setItem(row - 1, column - 1, new_item());
            item = table_->item(row - 1, column - 1);
        }
    }
    return item;
}

// Makes nothing: an item that was never made reads as null, which grid_get_cell_data treats as an
// empty QString.
const QTableWidgetItem* ResultGrid::cell_item(int row, int column) const {
    if (!inside(*this, row, column) || (row == 0 && column == 0)) {
        return nullptr;
    }
    if (row == 0) {
        return table_->horizontalHeaderItem(column - 1);
    }
    if (column == 0) {
        return table_->verticalHeaderItem(row - 1);
    }
    return table_->item(row - 1, column - 1);
}

void ResultGrid::set_corner(const QString& text, std::optional<QColor> colour) {
    corner_text_ = text;
    corner_colour_ = colour;
    if (corner_ != nullptr) {
        // Schedules a repaint, which arrives through the event filter.
        corner_->update();
    }
}

bool ResultGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == corner_ && event->type() == QEvent::Paint) {
        // Returning true keeps the button from painting its own, textless face over the grid's
        // corner.
        return paint_corner(corner_);
    }
    return QObject::eventFilter(watched, event);
}

// Draws the corner as a single raised header section with centred text, using the stored colour
// for ButtonText when one is set and the widget's own palette otherwise.
bool ResultGrid::paint_corner(QWidget* corner) {
    QStyleOptionHeader option;
    option.initFrom(corner);
    option.state |= QStyle::State_Raised;
    option.position = QStyleOptionHeader::OnlyOneSection;
    option.orientation = Qt::Horizontal;
    option.text = corner_text_;
    option.textAlignment = Qt::AlignCenter;
    if (corner_colour_) {
        option.palette.setColor(QPalette::ButtonText, *corner_colour_);
    }
    QStylePainter painter(corner);
    painter.drawControl(QStyle::CE_Header, option);
    return true;
}

void grid_reset(ResultGrid& grid) {
    QTableWidget* table = grid.widget();
    // clearContents drops the body items but keeps header items, so the header items are replaced
    // below with fresh empty ones to drop their text and colour.
    table->clearContents();
    for (int c = 0; c < table->columnCount(); ++c) {
        table->setHorizontalHeaderItem(c, new_item());
    }
    for (int r = 0; r < table->rowCount(); ++r) {
        table->setVerticalHeaderItem(r, new_item());
    }
    grid.set_corner(QString(), std::nullopt);
    table->setShowGrid(true);
    table->setGridStyle(Qt::SolidLine);
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table->horizontalHeader()->setFixedHeight(kRowHeight);
    table->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    // Every column is set explicitly, because grid_set_column_width may have given existing
    // columns other widths than the default section size.
    for (int c = 0; c < table->columnCount(); ++c) {
        table->setColumnWidth(c, kColumnWidth);
    }
    // Undoes any width that grid_set_column_width gave column 0.
    table->verticalHeader()->setFixedWidth(kColumnWidth);
}

int grid_insert_row(ResultGrid& grid, const Text& heading) {
    // The current count is the index of the next row. For example, with a count of 5 (header and 4
    // rows) the new row is 5, the table grows to 5 rows, and the heading goes to vertical header
    // item 4.
    const int row = grid.row_count();
    grid.set_row_count(row + 1);
    grid_set_cell_data(grid, row, 0, heading);
    return row;
}

bool grid_set_cell_data(ResultGrid& grid, int row, int column, const Text& value) {
    if (!inside(grid, row, column)) {
        return false;
    }
    // Cells show line breaks as LF; grid_get_cell_data gives them back as CR LF.
    const QString text = lf_line_breaks(qstring_from_text(value));
    if (row == 0 && column == 0) {
        // Writing the corner's text also drops any colour it had.
        grid.set_corner(text, std::nullopt);
    } else {
        // cell_item cannot return null here: the cell is inside the grid and is not the corner.
        grid.cell_item(row, column)->setText(text);
    }
    return true;
}

bool grid_set_cell_data(ResultGrid& grid, int row, int column, int value) {
    // The number is stored as its decimal digits.
    return grid_set_cell_data(grid, row, column, Text(std::to_string(value)));
}

std::optional<Text> grid_get_cell_data(const ResultGrid& grid, int row, int column) {
    if (!inside(grid, row, column)) {
        return std::nullopt;
    }
    QString text;
    if (row == 0 && column == 0) {
        text = grid.corner_text();
    } else if (const QTableWidgetItem* item = grid.cell_item(row, column)) {
        text = item->text();
    }
    return text_from_qstring(crlf_line_breaks(text));
}

bool grid_set_range_text_color(ResultGrid& grid, int first_row, int first_column, int last_row,
                               int last_column, Colour colour) {
    if (!inside(grid, first_row, first_column) || !inside(grid, last_row, last_column)) {
        return false;
    }
    const QColor qcolour = qcolor_from_colour(colour);
    // Either corner of the range may come first: (3, 4) to (1, 2) covers rows 1 to 3 and columns 2
    // to 4. Cells without items get new ones through cell_item.
    for (int r = std::min(first_row, last_row); r <= std::max(first_row, last_row); ++r) {
        for (int c = std::min(first_column, last_column); c <= std::max(first_column, last_column);
             ++c) {
            if (r == 0 && c == 0) {
                // The corner keeps its text and takes the colour.
                grid.set_corner(grid.corner_text(), qcolour);
            } else {
                grid.cell_item(r, c)->setForeground(qcolour);
            }
        }
    }
    return true;
}

int grid_get_current_row(const ResultGrid& grid) {
    int top = INT_MAX;
    // Takes the smallest top row over all selected ranges, which are in table rows, and adds 1 to
    // make it a grid row.
    for (const QTableWidgetSelectionRange& range : grid.widget()->selectedRanges()) {
        top = std::min(top, range.topRow());
    }
    return top == INT_MAX ? -1 : top + 1;
}

bool grid_set_column_width(ResultGrid& grid, int column, int width) {
    if (column < 0 || column >= grid.column_count() || width < 0) {
        return false;
    }
    if (column == 0) {
        // Column 0 is the vertical header, whose width is fixed rather than sectioned.
        grid.widget()->verticalHeader()->setFixedWidth(width);
    } else {
        grid.widget()->setColumnWidth(column - 1, width);
    }
    return true;
}

}  // namespace checker
