// The results grid 高级表格1 as a grid control with a fixed header row and a fixed
// first column.
//
// Grid coordinates count the fixed row and column: row 0 is the table's horizontal
// header, column 0 its vertical header, and the cell (0, 0) the corner between them.
// Cell (r, c) with r, c >= 1 is the table's item (r - 1, c - 1).
#pragma once

#include <optional>

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>

#include "checker/check/char_format.h"

class QTableWidget;
class QTableWidgetItem;
class QWidget;

namespace checker {

class ResultGrid : public QObject {
    Q_OBJECT
  public:
    explicit ResultGrid(QTableWidget* table);

    QTableWidget* widget() const { return table_; }

    int row_count() const;
    int column_count() const;
    // Refused (false) below 1; a smaller count drops the rows beyond it.
    bool set_row_count(int rows);

    // The table item that holds a cell's text and colour, made on demand; null for a
    // cell outside the grid and for the corner, which the grid paints itself.
    QTableWidgetItem* cell_item(int row, int column);
    const QTableWidgetItem* cell_item(int row, int column) const;

    QString corner_text() const { return corner_text_; }
    void set_corner(const QString& text, std::optional<QColor> colour);

    // Call before a change while rows stream in: repaints are held for a short while so
    // that a run of changes costs one repaint, and the grid still shows them soon.
    void hold_repaints();
    // Shows the changes held so far now.
    void release_repaints();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool paint_corner(QWidget* corner);

    QTableWidget* table_;
    QWidget* corner_ = nullptr;
    QString corner_text_;
    std::optional<QColor> corner_colour_;
    QTimer release_timer_;
    bool held_ = false;
};

// Drops every cell's text and colour and brings back the design settings (row height
// 24, column width 60); the numbers of rows and columns stay. Costs a pass over the rows:
// drop them first where they go anyway.
void grid_reset(ResultGrid& grid);
// Appends a row with `heading` in column 0 and returns its number.
int grid_insert_row(ResultGrid& grid, const Text& heading);
// Refused (false) for a cell outside the grid.
bool grid_set_cell_data(ResultGrid& grid, int row, int column, const Text& value);
bool grid_set_cell_data(ResultGrid& grid, int row, int column, int value);
// No text for a cell outside the grid.
std::optional<Text> grid_get_cell_data(const ResultGrid& grid, int row, int column);
// Gives every cell of the range that text colour; false when the range leaves the grid.
bool grid_set_range_text_color(ResultGrid& grid, int first_row, int first_column, int last_row,
                               int last_column, Colour colour);
// The top row of the current selection, or -1 when nothing is selected.
int grid_get_current_row(const ResultGrid& grid);
// Refused (false) for a column outside the grid or a negative width.
bool grid_set_column_width(ResultGrid& grid, int column, int width);

}  // namespace checker
