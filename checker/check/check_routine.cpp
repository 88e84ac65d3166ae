/*
 * Runs one check from start to end through CheckControls. run_check prepares the window, reads the
 * article and cuts it with cut_segments. For each segment it adds a row, has ask_sources query
 * every ticked source and fills the row, counting clean and checked segments for
 * originality_figure. It then marks every collected red word over several turns. Whenever a
 * controls call reports that the window is gone (false or nothing), the routine returns at once
 * and never reaches end_check. Cutting, marking and total durations go to end_check in
 * CheckTimings.
 */
#include "checker/check/check_routine.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/text_ops.h"
#include "web/text_utils.h"

namespace checker {

namespace {

using Clock = std::chrono::steady_clock;

// "|" between every two words, also where a word is empty.
Text join_words(const TextList& words) {
    Text joined;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            joined += '|';
        }
        joined += words[i];
    }
    return joined;
}

// Asks every ticked source about one segment. Nothing when the window went away.
std::optional<SegmentResult> ask_sources(CheckControls& controls, const SourceTable& sources,
                                         const Text& segment, TextList& red_words) {
    int ticked = 0;
    int answered = 0;
    Text address;
    // The threshold box is read through the controls each time the filter asks, so an edit made
    // during the check applies to later candidates.
    const ThresholdReader read_threshold = [&controls] { return controls.read_threshold(); };
    for (const SearchSource& source : sources) {
        const std::optional<bool> tick = controls.is_ticked(source.check_box);
        // No answer about the tick means the window is going away, so this segment and the whole
        // check stop here.
        if (!tick) {
            return std::nullopt;
        }
        if (!*tick) {
            continue;
        }
        ++ticked;
        const std::size_t before = red_words.size();
        const SourceReport report = source.query(segment, read_threshold, red_words);
        if (report.answered) {
            ++answered;
        }
        // Only a source with a result page supplies the address, and only the first one that added
        // words; if two such sources both find words, the earlier source's address stays.
        if (source.result_page && address.empty() && red_words.size() > before) {
            address = report.address;
        }
    }
    web::dedupe_array(red_words);

    SegmentResult result;
    // A failed search is no evidence of originality: a segment that no ticked source
    // answered for stays unchecked. Without any tick every segment counts as checked.
    const bool unchecked = ticked > 0 && answered == 0 && red_words.empty();
    // A checked segment gets a count even when it is 0, which run_check counts as clean; an
    // unchecked one leaves red_count empty and counts toward neither figure.
    if (!unchecked) {
        result.red_count = static_cast<int>(red_words.size());
        result.red_words = join_words(red_words);
        result.address = address;
    }
    return result;
}

}  // namespace

TextList cut_segments(const TextList& characters,
                      const std::function<std::int32_t()>& read_segment_length) {
    TextList segments;
    Text pending;
    const std::int64_t n = static_cast<std::int64_t>(characters.size());
    // i counts from 1 so that multiples of the length close segments: with length 36 and 80
    // characters, segments end after 36, 72 and 80.
    for (std::int64_t i = 1; i <= n; ++i) {
        pending += characters[static_cast<std::size_t>(i - 1)];
        std::int64_t length = read_segment_length();
        // Without this, a length of 0 would divide by zero in the modulo below.
        if (length == 0) {
            length = kDefaultSegmentLength;
        }
        if (i % length == 0 || i == n) {
            segments.push_back(std::move(pending));
            pending.clear();
        }
    }
    return segments;
}

Text originality_figure(int clean, int checked) {
    if (checked <= 0) {
        return {};
    }
    const double x = static_cast<double>(clean) / checked * 100;
    double rounded = 0;
    // A share of exactly 0 skips the rounding and prints as 0.
    if (x != 0) {
        // The tiny addition nudges products that binary arithmetic leaves just below an exact .5
        // up to it, so they round half up. For example, 2 clean of 3 checked gives f = 6666.67,
        // which rounds up to 6667 and prints as 66.67.
        const double f = x * 100 + 0.000000000001;
        double whole = std::floor(f);
        if (f - whole >= 0.5) {
            whole += 1;
        }
        rounded = whole / 100;
    }
    return platform::to_text(rounded) + "%";
}

void run_check(CheckControls& controls, const SourceTable& sources) {
    const Clock::time_point started = Clock::now();
    CheckTimings timings;
    const CharFormat red_format = red_word_char_format();

    // Prepare.
    if (!controls.begin_check()) {
        return;
    }

    // Read and cut.
    const std::optional<Text> article = controls.read_article();
    if (!article) {
        return;
    }
    const Clock::time_point cut_started = Clock::now();
    TextList characters;
    web::split_characters(*article, characters);
    const TextList segments =
        cut_segments(characters, [&controls] { return controls.read_segment_length(); });
    // The character list is released before the long query loop; only the segments are needed from
    // here on.
    characters = TextList();
    timings.cut = Clock::now() - cut_started;
    timings.segments = segments.size();

    // Ask the sources, one row per segment.
    int clean = 0;
    int checked = 0;
    TextList all_red_words;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // Grid rows start at 1, below the header row that begin_check keeps.
        const int row = static_cast<int>(i) + 1;
        if (!controls.add_segment_row(row, segments[i])) {
            return;
        }
        TextList red_words;
        const std::optional<SegmentResult> result =
            ask_sources(controls, sources, segments[i], red_words);
        if (!result) {
            return;
        }
        if (result->red_count) {
            ++checked;
            if (*result->red_count == 0) {
                ++clean;
            }
        }
        if (!controls.fill_segment_row(row, *result)) {
            return;
        }
        all_red_words.insert(all_red_words.end(), red_words.begin(), red_words.end());
    }

    // The character count of the text in the box now, and the figure.
    const std::optional<Text> now = controls.read_article();
    // Any of the three calls failing means the window went away; short-circuiting skips the calls
    // after it.
    if (!now || !controls.write_char_count(platform::to_text(web::char_count(*now))) ||
        !controls.write_originality(originality_figure(clean, checked))) {
        return;
    }

    // Mark the first occurrence of every red word, shortest first.
    const Clock::time_point mark_started = Clock::now();
    web::sort_by_byte_length(all_red_words);
    for (std::size_t next = 0; next < all_red_words.size();) {
        const std::optional<std::size_t> reached =
            controls.mark_red_words(all_red_words, next, red_format);
        if (!reached) {
            return;
        }
        // Moving on by at least one word makes the loop end even when a turn reports no progress:
        // a reached equal to next continues at next + 1.
        next = std::max(*reached, next + 1);
    }
    timings.mark = Clock::now() - mark_started;

    timings.total = Clock::now() - started;
    controls.end_check(timings);
}

void check_thread_proc(CheckControls& controls, const SourceTable& sources) {
    run_check(controls, sources);
}

}  // namespace checker
