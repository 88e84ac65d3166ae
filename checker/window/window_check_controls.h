// The check's view of the real window: every operation runs on the window's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "checker/check/check_controls.h"

class QPushButton;
class QLineEdit;

namespace checker {

class InputMirror;
class MainWindow;
class WindowCallQueue;

class WindowCheckControls final : public CheckControls {
  public:
    WindowCheckControls(MainWindow& window, WindowCallQueue& calls,
                        std::shared_ptr<const InputMirror> inputs);

    bool begin_check() override;
    std::optional<Text> read_article() override;
    std::int32_t read_segment_length() override;
    Text read_threshold() override;
    std::optional<bool> is_ticked(const std::string& check_box) override;
    bool add_segment_row(int row, const Text& segment) override;
    bool fill_segment_row(int row, const SegmentResult& result) override;
    bool write_char_count(const Text& count) override;
    bool write_originality(const Text& figure) override;
    std::optional<std::size_t> mark_red_words(const TextList& words, std::size_t from,
                                              const CharFormat& format) override;
    void end_check(const CheckTimings& timings) override;

  private:
    MainWindow& window_;
    WindowCallQueue& calls_;
    std::shared_ptr<const InputMirror> inputs_;
    QPushButton* start_button_;
    QPushButton* rewrite_button_;
    QLineEdit* char_count_box_;
    QLineEdit* originality_box_;

    // Where the words of the marking under way occur (-1: nowhere), found in one pass
    // when it starts and again only if the article's text changed between two turns.
    struct Marking {
        std::vector<int> positions;
        std::uint64_t text_revision = 0;
    };
    Marking marking_;  // the window's thread only
};

}  // namespace checker
