// Speed of the text helpers on result-page-sized input, each next to a plain std::string::find
// loop over the same bytes in the same run, and the time and memory split_characters takes
// for a 1,000,000-character article: its first, cold call in the process beside the warm
// ones. Prints the ratios after the table.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "bench/ratio_reporter.h"
#include "bench/timing.h"
#include "platform/text_ops.h"
#include "web/text_utils.h"

// GCC sees the replaced operator new inlined at a call site and the matching delete calling
// free(), and takes the pair for a mismatch; both sides here are malloc/free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Every allocation of the program is counted, so a benchmark can report the bytes one
// call allocates.
namespace {
std::atomic<std::size_t> allocated_bytes{0};
}

void* operator new(std::size_t size) {
    allocated_bytes.fetch_add(size, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}

namespace {

using platform::Text;
using platform::TextList;

constexpr int kPhrases = 5000;
constexpr std::size_t kPageBytes = 2 * 1024 * 1024;

// A result page in code page 936: markup, Chinese text, 5,000 highlighted phrases.
const Text& result_page() {
    static const Text page = [] {
        const Text zhong = "\xD6\xD0";  // a double-byte character
        const Text wen = "\xCE\xC4";
        Text filler;
        while (filler.size() < kPageBytes / kPhrases - 120) {
            filler += "<span class=\"c-color-gray\">" + zhong + wen + zhong + "</span> " + wen +
                      zhong + " text, ";
        }
        Text page;
        page.reserve(kPageBytes + 4096);
        for (int i = 0; i < kPhrases; ++i) {
            page += "<div class=\"result\"><h3><a href=\"http://example.com/" + std::to_string(i) +
                    "\">" + filler + "<em>" + zhong + wen + zhong + wen + zhong + wen + zhong +
                    "</em>" + wen + "</a></h3></div>\r\n";
        }
        return page;
    }();
    return page;
}

// The extraction as a plain byte search would do it: the same overlapping walk.
int plain_extract(const Text& text, const Text& left, const Text& right, TextList& items) {
    items.clear();
    std::size_t pos = 0;
    while (true) {
        const std::size_t p = text.find(left, pos);
        if (p == Text::npos) {
            break;
        }
        pos = p + left.size();
        const std::size_t q = text.find(right, pos);
        if (q == Text::npos) {
            break;
        }
        items.emplace_back(text, pos, q - pos);
    }
    return static_cast<int>(items.size());
}

void BM_ExtractAllBetween(benchmark::State& state) {
    const Text& page = result_page();
    TextList items;
    for (auto _ : state) {
        benchmark::DoNotOptimize(web::extract_all_between(page, "<em>", "</em>", items));
    }
    if (items.size() != kPhrases) {
        state.SkipWithError("wrong item count");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ExtractAllBetween)->Unit(benchmark::kMicrosecond);

void BM_PlainFindExtract(benchmark::State& state) {
    const Text& page = result_page();
    TextList items;
    for (auto _ : state) {
        benchmark::DoNotOptimize(plain_extract(page, "<em>", "</em>", items));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_PlainFindExtract)->Unit(benchmark::kMicrosecond);

void BM_FindText(benchmark::State& state) {
    const Text& page = result_page();
    for (auto _ : state) {
        int found = 0;
        for (int pos = platform::find_text(page, "</em>"); pos != -1;
             pos = platform::find_text(page, "</em>", pos + 5)) {
            ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_FindText)->Unit(benchmark::kMicrosecond);

void BM_PlainFind(benchmark::State& state) {
    const Text& page = result_page();
    for (auto _ : state) {
        int found = 0;
        for (std::size_t pos = page.find("</em>"); pos != Text::npos;
             pos = page.find("</em>", pos + 5)) {
            ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_PlainFind)->Unit(benchmark::kMicrosecond);

// 1,000,000 characters: mostly double-byte, with ASCII and CR LF line ends.
const Text& article() {
    static const Text text = [] {
        Text text;
        int characters = 0;
        while (characters < 1'000'000) {
            for (int i = 0; i < 30 && characters < 1'000'000; ++i, ++characters) {
                text += (i % 7 == 6) ? "a" : "\xD6\xD0";
            }
            if (characters < 1'000'000) {
                text += "\r\n";
                ++characters;
            }
        }
        return text;
    }();
    return text;
}

void BM_SplitCharacters(benchmark::State& state) {
    const Text& text = article();
    std::size_t bytes = 0;
    for (auto _ : state) {
        TextList characters;  // a fresh list, as the check makes one per article
        const std::size_t before = allocated_bytes.load();
        benchmark::DoNotOptimize(web::split_characters(text, characters));
        bytes = allocated_bytes.load() - before;
    }
    state.counters["bytes_allocated"] = static_cast<double>(bytes);
    state.counters["bytes_per_character"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_SplitCharacters)->Unit(benchmark::kMillisecond);

// The same split pushed into a list that grows as it goes, for the allocation comparison.
void BM_PlainSplitWithoutReserve(benchmark::State& state) {
    const Text& text = article();
    std::size_t bytes = 0;
    for (auto _ : state) {
        TextList characters;
        const std::size_t before = allocated_bytes.load();
        for (std::size_t i = 0; i < text.size();) {
            const auto byte = static_cast<unsigned char>(text[i]);
            const std::size_t k =
                (i + 1 < text.size() && (byte > 0x80 || (byte == '\r' && text[i + 1] == '\n'))) ? 2
                                                                                                : 1;
            characters.emplace_back(text, i, k);
            i += k;
        }
        benchmark::DoNotOptimize(characters.size());
        bytes = allocated_bytes.load() - before;
    }
    state.counters["bytes_allocated"] = static_cast<double>(bytes);
    state.counters["bytes_per_character"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_PlainSplitWithoutReserve)->Unit(benchmark::kMillisecond);

// Prints the table as usual and keeps each benchmark's time and counters for the ratios.

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The check splits an article once, often in a process that has not yet needed
    // memory of that size: time that first split before anything warms the allocator.
    const Text& text = article();
    double cold_ms = 0;
    {
        TextList characters;
        const auto start = bench::Clock::now();
        benchmark::DoNotOptimize(web::split_characters(text, characters));
        cold_ms = bench::milliseconds(bench::Clock::now() - start);
    }
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (same run; lower is better):\n");
    reporter.print_ratio("extract_all_between / plain find loop", "BM_ExtractAllBetween",
                         "BM_PlainFindExtract");
    reporter.print_ratio("find_text loop / plain find loop", "BM_FindText", "BM_PlainFind");
    // Bytes only: the unreserved list's time is mostly its own regrowth, no fair time baseline.
    reporter.print_counter_ratio("split_characters bytes / without reserve",
                                 "BM_SplitCharacters/bytes_allocated",
                                 "BM_PlainSplitWithoutReserve/bytes_allocated");
    std::printf("split_characters list payload: %zu bytes for 1,000,000 characters\n",
                sizeof(Text) * 1'000'000);
    const double warm_ms = reporter.seconds("BM_SplitCharacters") * 1e3;
    if (warm_ms > 0) {
        std::printf(
            "split_characters, first call of the process: %.1f ms (%.1fx the warm %.1f ms)\n",
            cold_ms, cold_ms / warm_ms, warm_ms);
    }
    benchmark::Shutdown();
    return 0;
}
