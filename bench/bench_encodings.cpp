// Speed of utf8_to_gbk on a 2 MB UTF-8 result page, next to one bare iconv call over the
// same bytes (descriptor opened once, output buffer reused) in the same run, and of the
// literal two steps through a UTF-16 buffer. Prints the ratios after the table.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/ratio_reporter.h"
#include "web/encodings.h"

namespace {

using platform::Text;

constexpr std::size_t kPageBytes = 2 * 1024 * 1024;

// A result page in UTF-8: markup, Chinese text and highlighted phrases. With `unmapped`, a
// character code page 936 lacks (an emoji) about every 2 KB, as real pages have a few.
Text result_page(bool unmapped) {
    const Text block =
        "<div class=\"result c-container\" id=\"1\"><h3 class=\"t\"><a href=\"http://www."
        "example.com/link?url=abc123\" target=\"_blank\">"
        "\xE5\x8E\x9F\xE5\x88\x9B\xE5\xBA\xA6\xE6\xA3\x80\xE6\xB5\x8B</a></h3>"
        "<div class=\"c-abstract\">\xE4\xBB\x8A\xE5\xA4\xA9\xE6\x88\x91\xE4\xBB\xAC"
        "<em>\xE8\xAE\xA8\xE8\xAE\xBA\xE4\xB8\x80\xE4\xB8\x8B\xE6\x96\x87\xE7\xAB\xA0"
        "\xE7\x9A\x84\xE5\x8E\x9F\xE5\x88\x9B\xE6\x80\xA7</em>\xEF\xBC\x8C\xE4\xBB\xA5"
        "\xE5\x8F\x8A\xE5\xA6\x82\xE4\xBD\x95\xE6\x8F\x90\xE9\xAB\x98\xE5\x86\x85\xE5"
        "\xAE\xB9\xE8\xB4\xA8\xE9\x87\x8F\xE3\x80\x82\xE8\xBF\x99\xE6\x98\xAF\xE4\xB8"
        "\x80\xE4\xB8\xAA\xE5\xBE\x88\xE9\x87\x8D\xE8\xA6\x81\xE7\x9A\x84\xE9\x97\xAE"
        "\xE9\xA2\x98\xEF\xBC\x81</div></div>\n";
    Text page;
    page.reserve(kPageBytes + 4096);
    std::size_t since_unmapped = 0;
    while (page.size() < kPageBytes) {
        page += block;
        since_unmapped += block.size();
        if (unmapped && since_unmapped >= 2048) {
            page += "\xF0\x9F\x98\x80";
            since_unmapped = 0;
        }
    }
    return page;
}

const Text& clean_page() {
    static const Text page = result_page(false);
    return page;
}
const Text& page_with_emoji() {
    static const Text page = result_page(true);
    return page;
}

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

// One iconv call over the whole page into a buffer allocated once.
void BM_BareIconv(benchmark::State& state) {
    const Text& page = clean_page();
    std::unique_ptr<void, IconvCloser> cd(iconv_open("CP936", "UTF-8"));
    if (cd.get() == reinterpret_cast<void*>(-1)) {
        cd.release();
        state.SkipWithError("iconv_open failed");
        return;
    }
    std::string out(page.size(), '\0');
    for (auto _ : state) {
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(page.data());
        std::size_t in_left = page.size();
        char* op = out.data();
        std::size_t out_left = out.size();
        iconv(cd.get(), &in, &in_left, &op, &out_left);
        benchmark::DoNotOptimize(op);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

BENCHMARK(BM_BareIconv)->Unit(benchmark::kMillisecond);

void BM_Utf8ToGbk(benchmark::State& state) {
    const Text& page = clean_page();
    for (auto _ : state) {
        benchmark::DoNotOptimize(web::utf8_to_gbk(page));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_Utf8ToGbk)->Unit(benchmark::kMillisecond);

void BM_TwoStepsThroughUtf16(benchmark::State& state) {
    const Text& page = clean_page();
    for (auto _ : state) {
        benchmark::DoNotOptimize(web::utf16_to_multibyte(web::multibyte_to_utf16(page), 936));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_TwoStepsThroughUtf16)->Unit(benchmark::kMillisecond);

// Pages with characters code page 936 lacks: an emoji every 2 KB, and a page where half
// the text is Hangul. A bare iconv call stops at the first of them, so these compare with
// the clean page's bare iconv call (same size).
void BM_Utf8ToGbk_EmojiEvery2K(benchmark::State& state) {
    const Text& page = page_with_emoji();
    for (auto _ : state) {
        benchmark::DoNotOptimize(web::utf8_to_gbk(page));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_Utf8ToGbk_EmojiEvery2K)->Unit(benchmark::kMillisecond);

const Text& half_hangul_page() {
    static const Text page = [] {
        // "中文" then "한국" (Hangul, which code page 936 lacks), with some markup.
        const Text block = "<p>\xE4\xB8\xAD\xE6\x96\x87\xED\x95\x9C\xEA\xB5\xAD</p>";
        Text text;
        while (text.size() < kPageBytes) {
            text += block;
        }
        return text;
    }();
    return page;
}

void BM_Utf8ToGbk_HalfHangul(benchmark::State& state) {
    const Text& page = half_hangul_page();
    for (auto _ : state) {
        benchmark::DoNotOptimize(web::utf8_to_gbk(page));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_Utf8ToGbk_HalfHangul)->Unit(benchmark::kMillisecond);

// Prints the table as usual and keeps each benchmark's time for the ratios.

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (same run; lower is better):\n");
    reporter.print_ratio("utf8_to_gbk / bare iconv", "BM_Utf8ToGbk", "BM_BareIconv");
    reporter.print_ratio("two steps via UTF-16 / bare iconv", "BM_TwoStepsThroughUtf16",
                         "BM_BareIconv");
    reporter.print_ratio("utf8_to_gbk, emoji every 2 KB / bare iconv (clean)",
                         "BM_Utf8ToGbk_EmojiEvery2K", "BM_BareIconv");
    reporter.print_ratio("utf8_to_gbk, half Hangul / bare iconv (clean)", "BM_Utf8ToGbk_HalfHangul",
                         "BM_BareIconv");
    return 0;
}
