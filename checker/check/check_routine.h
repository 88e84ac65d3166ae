// The check: cut the article into segments, ask the ticked sources about each, fill the
// results grid, write the two figures and mark the red words. It runs on a worker
// thread and reaches the window only through CheckControls.
#pragma once

#include <cstdint>
#include <functional>

#include "checker/check/check_controls.h"
#include "checker/check/search_source.h"

namespace checker {

// What a segment length of 0 (an empty box, "0", a text without a leading number) cuts
// by: the window's default, rather than a division by zero or one query of the whole
// article.
inline constexpr std::int32_t kDefaultSegmentLength = 36;

// Cuts `characters` into segments, reading the segment length N anew for every
// character: a segment ends after character i when i is a multiple of N (a negative N
// cuts like its magnitude) and after the last character.
TextList cut_segments(const TextList& characters,
                      const std::function<std::int32_t()>& read_segment_length);

// The share of clean segments among the checked ones in percent, rounded half up to two
// decimals, shortest form, then "%". Empty when no segment was checked.
Text originality_figure(int clean, int checked);

void run_check(CheckControls& controls, const SourceTable& sources);

// The worker thread's routine.
void check_thread_proc(CheckControls& controls, const SourceTable& sources);

}  // namespace checker
