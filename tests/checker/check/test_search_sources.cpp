// The six search sources against loopback services: what each service receives, how
// each reads its answer, and what a failed or broken answer leaves behind.
#include "checker/check/search_sources.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "platform/http_transport.h"
#include "platform/winhttp_request.h"
#include "tests/support/gbk_text.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_certificate.h"
#include "web/encodings.h"

namespace {

using checker::Settings;
using checker::SourceReport;
using checker::Text;
using checker::TextList;
using checker::ThresholdReader;
using test_support::gbk;
using test_support::gbk_list;
using test_support::LoopbackServer;
using test_support::Scheme;

// The returned reader keeps its own copy of box and hands back the same text on every call, so it
// stays usable after the caller's string is gone and gives one fixed threshold for a whole query.
ThresholdReader threshold(const std::string& box) {
    return [box] { return box; };
}

// A service on 127.0.0.1 that answers every GET with the page of the moment (UTF-8).
class PageService {
  public:
    // The catch-all handler is registered before start(), so no request can reach the server
    // before it can be answered. The handler reads the page state under the mutex because answer()
    // may change it from the test thread while a request is being served.
    explicit PageService(Scheme scheme) : server_(scheme) {
        server_->Get(R"(/.*)", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            res.status = status_;
            res.set_content(body_, "text/html; charset=utf-8");
        });
        server_.start();
    }

    // Sets the page and status that every later GET receives. The status defaults to 200, so a
    // test that wants an error page must pass its status explicitly.
    void answer(std::string body, int status = 200) {
        std::lock_guard lock(mutex_);
        body_ = std::move(body);
        status_ = status;
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(server_.port()); }
    // Reads back() of the recorded list, so at least one request must have arrived since the last
    // clear().
    std::string last_target() const { return server_.requests().back().target; }
    std::vector<test_support::RecordedRequest> requests() const { return server_.requests(); }
    // Forgets the recorded requests so that later counts and targets show only the requests made
    // after this call.
    void clear() { server_.clear_requests(); }

  private:
    // Declared before the server, so they outlive its handler threads.
    std::mutex mutex_;
    // The page and status are shared between answer() on the test thread and the handler threads;
    // both are guarded by mutex_.
    std::string body_;
    int status_ = 200;
    // Started in the constructor body, so it listens on its own port as soon as the PageService
    // exists.
    LoopbackServer server_;
};

// One HTTPS service and one HTTP service are shared by every test in the suite. They are built
// once per suite, and SetUp resets them before each test.
class SearchSources : public ::testing::Test {
  protected:
    // The order matters: the global HTTP setup and the CA bundle that holds the test certificate
    // come before the services start, so HTTPS requests to the loopback service can verify its
    // certificate.
    static void SetUpTestSuite() {
        platform::http_global_init();
        platform::set_ca_bundle(test_support::TestCertificate::trusted().cert_path);
        https_ = std::make_unique<PageService>(Scheme::https);
        http_ = std::make_unique<PageService>(Scheme::http);
    }
    // Both services are destroyed before the CA bundle path is emptied, so later suites do not
    // inherit the test certificate.
    static void TearDownTestSuite() {
        https_.reset();
        http_.reset();
        platform::set_ca_bundle("");
    }
    // Each test starts with an empty 200 page and no recorded requests, so checks such as
    // requests().size() == 1 count only that test's own requests.
    void SetUp() override {
        https_->answer("");
        http_->answer("");
        https_->clear();
        http_->clear();
    }

    // Every source pointed at the loopback services: HTTPS for the four https engines,
    // HTTP for WeChat and the relay.
    static Settings loopback_settings() {
        // Only the host fields change; every other setting keeps its default value.
        Settings settings;
        settings.baidu_host = settings.so360_host = settings.sogou_host = settings.shenma_host =
            https_->host();
        settings.weixin_host = settings.relay_host = http_->host();
        return settings;
    }

    // These are static inline so the suite-level setup owns them. unique_ptr lets
    // TearDownTestSuite destroy them at a chosen point, before the CA bundle is cleared.
    static inline std::unique_ptr<PageService> https_;
    static inline std::unique_ptr<PageService> http_;
};

// "城市 a&b#c%d+e" CR LF "f?=/" as UTF-8, every byte but letters, digits, "-" and "."
// escaped: nothing in it can end the query or add a parameter.
const std::string kAwkwardSegment = "城市 a&b#c%d+e\r\nf?=/";
// This is the expected escaping of kAwkwardSegment, byte by byte: space becomes %20, "&" becomes
// %26, "#" becomes %23, CR LF becomes %0D%0A, and "/" becomes %2F. Each Chinese character gives
// three escaped bytes.
const std::string kAwkwardEncoded = "%E5%9F%8E%E5%B8%82%20a%26b%23c%25d%2Be%0D%0Af%3F%3D%2F";
const std::string kRoad = "城市交通规划图";  // 7 characters

// Builds piece repeated times times. It reserves space first, so the 300,000-fold pages are built
// without repeated growth. A times of zero or less gives an empty string.
std::string repeat(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

using Query = SourceReport (*)(const Settings&, const ThresholdReader&, const Text&, TextList&);

// Each row describes one search service: its query function, which of the two loopback services it
// calls, the fixed target text before the escaped segment, a regex for the rest of the target, and
// whether its phrases lose the red_beg/red_end markers.
struct Engine {
    const char* name;
    Query query;
    bool https;
    std::string before;       // path and query up to the segment
    std::string after_regex;  // the rest of the target
    // Chooses the expected red word in the marker test: kRoad when the markers are removed, or the
    // whole marked phrase when they are kept.
    bool removes_markers;
};

void PrintTo(const Engine& engine, std::ostream* os) {
    *os << engine.name;
}

// Combines the shared loopback services with one Engine row, so each TEST_P below runs once for
// every engine.
class SearchEngine : public SearchSources, public ::testing::WithParamInterface<Engine> {
  protected:
    // Engines flagged https talk to https_; all other engines talk to http_.
    PageService& service() const { return GetParam().https ? *https_ : *http_; }
    // The default box "6" means a phrase needs at least 7 characters, because the length test is
    // strictly above the threshold. The segment is converted to GBK before the query.
    SourceReport ask(const std::string& segment, TextList& red_words,
                     const std::string& box = "6") const {
        return GetParam().query(loopback_settings(), threshold(box), gbk(segment), red_words);
    }
};

// The target must begin with the engine's fixed prefix followed by the exact escaped segment. The
// remainder must match after_regex in full, and report.address must equal the scheme, host and
// target joined together.
TEST_P(SearchEngine, SendsTheSegmentAsEscapedUtf8InItsQuery) {
    const Engine& engine = GetParam();
    TextList red_words;
    const SourceReport report = ask(kAwkwardSegment, red_words);

    ASSERT_EQ(service().requests().size(), 1u);
    EXPECT_EQ(service().requests()[0].method, "GET");
    const std::string target = service().last_target();
    const std::string start = engine.before + kAwkwardEncoded;
    ASSERT_EQ(target.substr(0, start.size()), start);
    EXPECT_TRUE(std::regex_match(target.substr(start.size()), std::regex(engine.after_regex)))
        << target;
    EXPECT_EQ(report.address,
              std::string(engine.https ? "https://" : "http://") + service().host() + target);
    EXPECT_TRUE(report.answered);
}

// The segment itself holds the marked phrase, so either form the source yields, with or without
// markers, occurs in the segment. Only marker handling can therefore change which word is added.
TEST_P(SearchEngine, RemovesHighlightMarkersOnlyWhereTheServiceWritesThem) {
    // The closing marker follows 21 bytes of UTF-8: it must be found at an odd offset too.
    const std::string marked = "<!--red_beg-->" + kRoad + "<!--red_end-->";
    service().answer("<p>x<em>" + marked + "</em></p>");
    TextList red_words;
    ask("这里是" + marked, red_words);
    EXPECT_EQ(red_words, gbk_list({GetParam().removes_markers ? kRoad : marked}));
}

TEST_P(SearchEngine, ReadsEveryAnswerAsABodyAndNeverLosesEarlierWords) {
    const std::string segment = "研究表明这个方法对" + kRoad + "有用";
    struct Answer {
        const char* what;
        std::string body;
        int status;
        bool answered;
        std::vector<std::string> added;
    };
    // With box 6, both phrases in the result page pass (7 and 8 characters). kRoad comes first
    // because its GBK form is 14 bytes against 16, and the list is sorted shortest first.
    const std::vector<Answer> answers = {
        {"result page",
         "<em>研究表明这个方法</em>..<em>" + kRoad + "</em>",
         200,
         true,
         {kRoad, "研究表明这个方法"}},
        {"no highlights", "<html>没有结果</html>", 200, true, {}},
        {"error page", "<html>服务器错误</html>", 500, false, {}},
        // The status says nothing about the words: an error page is read like any other.
        {"result page with an error status", "<em>" + kRoad + "</em>", 503, false, {kRoad}},
        // Bad bytes do not stop the conversion; a damaged phrase no longer matches.
        {"invalid UTF-8",
         "\xFF\xFE<em>\xC3" + kRoad + "</em><em>" + kRoad + "</em>\xE4\xB8",
         200,
         true,
         {kRoad}},
        {"zero byte",
         "<em>" + kRoad + "</em>" + std::string(1, '\0') + "<em>研究表明这个方法</em>",
         200,
         true,
         {kRoad}},
        {"unclosed highlight", "<em>" + kRoad, 200, true, {}},
        // Hostile pages: 300,000 openings share one closing marker (their overlapping
        // phrases would add up to hundreds of gigabytes), and a page made of markers.
        {"overlapping highlights",
         repeat("<em>", 300000) + "<em>" + kRoad + "</em>",
         200,
         true,
         {kRoad}},
        {"page of markers",
         repeat("<!--red_end-->", 150000) + "<em>" + kRoad + "</em>",
         200,
         true,
         {kRoad}},
    };
    // Each answer runs against a fresh list that already holds one earlier word. This shows that
    // every outcome, failed or not, only appends after that word.
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.what);
        service().answer(answer.body, answer.status);
        TextList red_words = gbk_list({"先前的词"});
        const SourceReport report = ask(segment, red_words);
        EXPECT_EQ(report.answered, answer.answered);
        std::vector<std::string> expected = {"先前的词"};
        expected.insert(expected.end(), answer.added.begin(), answer.added.end());
        EXPECT_EQ(red_words, gbk_list(expected));
    }
}

// Every engine host points at a port where nothing listens; the relay host is left as it is
// because these five engines never use it. The report must still name the refused address, and the
// list must stay as it was.
TEST_P(SearchEngine, RefusedConnectionAddsNothing) {
    Settings settings = loopback_settings();
    const std::string refused = "127.0.0.1:" + std::to_string(test_support::closed_port());
    settings.baidu_host = settings.so360_host = settings.sogou_host = settings.shenma_host =
        settings.weixin_host = refused;
    TextList red_words = gbk_list({"先前的词"});
    const SourceReport report = GetParam().query(settings, threshold("6"), gbk(kRoad), red_words);
    EXPECT_FALSE(report.answered);
    EXPECT_NE(report.address.find(refused), std::string::npos);
    EXPECT_EQ(red_words, gbk_list({"先前的词"}));
}

// Baidu and So360 keep the markers; Sogou, Shenma and Weixin remove them. Only Weixin is sent to
// the HTTP service.
INSTANTIATE_TEST_SUITE_P(
    Loopback, SearchEngine,
    ::testing::Values(Engine{"Baidu", checker::query_baidu, true, "/baidu?tn=baidu&word=", "",
                             false},
                      Engine{"So360", checker::query_360, true,
                             "/s?ie=utf-8&fr=none&src=360sou_newhome&q=", "&pn=1", false},
                      // The stamp: whole seconds and three digits of milliseconds.
                      Engine{"Sogou", checker::query_sogou, true,
                             "/web?query=", R"(&ie=utf8&_ast=\d{13}&page=1)", true},
                      Engine{"Shenma", checker::query_shenma, true,
                             "/s?q=", "&page=1&by=prev&from=smor&safe=1", true},
                      Engine{"Weixin", checker::query_weixin, false,
                             "/weixin?type=2&s_from=input&ie=utf8&query=", "", true}),
    test_support::CaseName());

// The 13-digit _ast value must fall between two unix_time_text readings taken around the request.
// This assumes the readings and the stamp share one unit.
TEST_F(SearchSources, SogouStampIsTheMomentOfTheRequest) {
    TextList red_words;
    const long long before = std::stoll(web::unix_time_text());
    checker::query_sogou(loopback_settings(), threshold("6"), gbk("a"), red_words);
    const long long after = std::stoll(web::unix_time_text());
    std::smatch match;
    const std::string target = https_->last_target();
    ASSERT_TRUE(std::regex_search(target, match, std::regex(R"(_ast=(\d{13})&)")));
    const long long stamp = std::stoll(match[1]);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
}

// The relay.

TEST(RelayAddress, PortAddedOnlyWhenTheSettingNamesNone) {
    // ":8888" is appended only when the setting names no port. A bracketed IPv6 literal counts as
    // a bare host unless ":port" follows the closing bracket.
    EXPECT_EQ(checker::relay_address("relay.example"), "relay.example:8888");
    EXPECT_EQ(checker::relay_address("10.0.0.7"), "10.0.0.7:8888");
    EXPECT_EQ(checker::relay_address("127.0.0.1:40123"), "127.0.0.1:40123");
    EXPECT_EQ(checker::relay_address("[::1]"), "[::1]:8888");
    EXPECT_EQ(checker::relay_address("[::1]:40123"), "[::1]:40123");
}

// The relay target must be exactly "/?keyword=" plus the escaped UTF-8 keyword: "-" and "." stay
// as they are, while "/", space and CR LF are escaped.
TEST_F(SearchSources, RelayReceivesTheKeywordAsEscapedUtf8) {
    struct Keyword {
        std::string segment;
        std::string target;
    };
    const std::vector<Keyword> keywords = {
        {"中文 ab-1.x/", "/?keyword=%E4%B8%AD%E6%96%87%20ab-1.x%2F"},
        {"一\r\n二", "/?keyword=%E4%B8%80%0D%0A%E4%BA%8C"},
        {kAwkwardSegment, "/?keyword=" + kAwkwardEncoded},
    };
    for (const Keyword& keyword : keywords) {
        SCOPED_TRACE(keyword.target);
        TextList red_words;
        const SourceReport report = checker::query_google_relay(loopback_settings(), threshold("6"),
                                                                gbk(keyword.segment), red_words);
        EXPECT_EQ(http_->last_target(), keyword.target);
        EXPECT_EQ(report.address, "http://" + http_->host() + keyword.target);
        EXPECT_TRUE(report.answered);
    }
}

struct RelayAnswer {
    const char* name;
    std::string box;
    std::string body;
    int status;
    std::vector<std::string> added;
};

void PrintTo(const RelayAnswer& answer, std::ostream* os) {
    *os << answer.name;
}

class RelayAnswers : public SearchSources, public ::testing::WithParamInterface<RelayAnswer> {};

// answered must be true exactly when the status is 200. The phrases, however, are read whatever
// the status is.
TEST_P(RelayAnswers, OnlyTheLastLineListsPhrases) {
    const RelayAnswer& answer = GetParam();
    http_->answer(answer.body, answer.status);
    TextList red_words = gbk_list({"先前的词"});
    const SourceReport report =
        checker::query_google_relay(loopback_settings(), threshold(answer.box),
                                    gbk("研究表明这个方法对" + kRoad + "有用 abcdefgh"), red_words);
    EXPECT_EQ(report.answered, answer.status == 200);
    std::vector<std::string> expected = {"先前的词"};
    expected.insert(expected.end(), answer.added.begin(), answer.added.end());
    EXPECT_EQ(red_words, gbk_list(expected));
}

// The last line holds two phrases, each followed by a marker. Once the markers are removed they
// have 8 and 4 characters, so with box 6 only the first one passes.
const std::string kMarkedAnswer = "ok\r\n研究表明这个方法<!--red_end-->||研究表明<!--red_end-->";

INSTANTIATE_TEST_SUITE_P(
    Loopback, RelayAnswers,
    ::testing::Values(
        // The marker goes before the count: 8 characters pass, 4 do not.
        RelayAnswer{"MarkerRemovedBeforeTheCount", "6", kMarkedAnswer, 200, {"研究表明这个方法"}},
        RelayAnswer{"MarkerRemovedAnywhere",
                    "3",
                    "x\r\n研究<!--red_end-->表明这个方法",
                    200,
                    {"研究表明这个方法"}},
        RelayAnswer{"EarlierLinesIgnored",
                    "6",
                    "研究表明这个方法||" + kRoad + "\r\nabc\r\nabcdefgh",
                    200,
                    {"abcdefgh"}},
        RelayAnswer{"EndsWithLineBreak", "6", "abc\r\nabcdefgh||" + kRoad + "\r\n", 200, {}},
        RelayAnswer{"NoLineBreak", "6", "abcdefgh||" + kRoad, 200, {}},
        RelayAnswer{"LoneLineFeedIsNoLineBreak", "6", "x\nabcdefgh", 200, {}},
        RelayAnswer{"Empty", "6", "", 200, {}},
        // "||abc||" holds an empty phrase and "abc"; the empty one never becomes a word.
        RelayAnswer{"EmptyPhraseNeverAppended", "-1", "x\r\n||abc||", 200, {"abc"}},
        RelayAnswer{"RepeatsOnce", "6", "x\r\nabcdefgh||abcdefgh", 200, {"abcdefgh"}},
        RelayAnswer{"ExactCaseOnly", "6", "x\r\nABCDEFGH", 200, {}},
        RelayAnswer{"ShortestFirst", "6", "x\r\n" + kRoad + "||abcdefgh", 200, {"abcdefgh", kRoad}},
        RelayAnswer{"ZeroByteEndsTheAnswer",
                    "6",
                    "x\r\nabcdefgh" + std::string(1, '\0') + "||" + kRoad,
                    200,
                    {"abcdefgh"}},
        RelayAnswer{
            "InvalidUtf8", "6", "\xFF\r\n\xC3" + kRoad + "||" + kRoad + "||\xE4", 200, {kRoad}},
        // The status is not looked at for the phrases.
        RelayAnswer{"ErrorStatusReadLikeAnyAnswer", "6", "x\r\nabcdefgh", 500, {"abcdefgh"}}),
    test_support::CaseName());

// The last line read in one pass: how it is split, what a marker does to a phrase and to
// its repeats, and the box read once for every phrase in its turn.
struct RelayLine {
    const char* name;
    std::vector<std::string> boxes;  // read in turn; the last stays
    std::string line;                // after "x" CR LF
    std::vector<std::string> added;
    // The number of times the box reader must be called, one for each phrase on the last line,
    // empty phrases included.
    std::size_t reads;
};

void PrintTo(const RelayLine& line, std::ostream* os) {
    *os << line.name;
}

class RelayLines : public SearchSources, public ::testing::WithParamInterface<RelayLine> {};

// The reader counts its calls and stays on the last box once the list runs out. The segment holds
// every phrase the cases expect, including the "亅|…" forms, so only splitting and the box decide
// the outcome.
TEST_P(RelayLines, EveryPhraseMeetsTheBoxOfItsTurn) {
    const RelayLine& line = GetParam();
    http_->answer("x\r\n" + line.line);
    std::size_t reads = 0;
    const ThresholdReader box = [&] {
        return Text(line.boxes[std::min(reads++, line.boxes.size() - 1)]);
    };
    TextList red_words;
    checker::query_google_relay(loopback_settings(), box,
                                gbk(kRoad + " abcdefgh 12345678 xyz 亅|abcdefgh 亅|xyz"),
                                red_words);
    EXPECT_EQ(red_words, gbk_list(line.added));
    EXPECT_EQ(reads, line.reads);
}

// "亅" is 81 7C in code page 936: its second byte is a "|".
INSTANTIATE_TEST_SUITE_P(
    Loopback, RelayLines,
    ::testing::Values(
        RelayLine{"AtTheThresholdDropped", {"6"}, "城市交通规划||" + kRoad, {kRoad}, 2},
        // Empty phrases take their turn too; the empty rest after the last "||" is none.
        RelayLine{"EmptyPhrasesReadTheBox", {"-1"}, "||||xyz||", {"xyz"}, 3},
        RelayLine{"TrailByteBarIsNoDelimiter", {"6"}, "亅|abcdefgh", {"亅|abcdefgh"}, 1},
        RelayLine{"TrailByteBarBeforeADelimiter", {"0"}, "亅||xyz", {"亅", "xyz"}, 2},
        // The first "abcdefgh" fails; the second is kept, behind "12345678" in answer order.
        RelayLine{"RepeatKeptWhereItFirstPasses",
                  {"100", "6"},
                  "abcdefgh||12345678||abcdefgh",
                  {"12345678", "abcdefgh"},
                  3},
        // Phrases that lose a marker repeat a plain one.
        RelayLine{"MarkedRepeatOfAPlainPhrase",
                  {"6"},
                  "abcdefgh||abc<!--red_end-->defgh||abcd<!--red_end-->efgh",
                  {"abcdefgh"},
                  3},
        RelayLine{"MarkedPhrasePassesAfterAPlainOneFailed",
                  {"100", "6"},
                  "abcdefgh||abc<!--red_end-->defgh",
                  {"abcdefgh"},
                  2},
        // Each phrase without its markers keeps its own bytes.
        RelayLine{"MarkedPhrasesKeepTheirBytes",
                  {"2"},
                  "abcdefgh<!--red_end-->||xyz<!--red_end-->",
                  {"xyz", "abcdefgh"},
                  2}),
    test_support::CaseName());

// The relay host points at a closed port, so the report is unanswered and the earlier word is the
// only one left.
TEST_F(SearchSources, RelayThatRefusesAddsNothing) {
    Settings settings = loopback_settings();
    settings.relay_host = "127.0.0.1:" + std::to_string(test_support::closed_port());
    TextList red_words = gbk_list({"先前的词"});
    const SourceReport report =
        checker::query_google_relay(settings, threshold("6"), gbk("abcdefgh"), red_words);
    EXPECT_FALSE(report.answered);
    EXPECT_EQ(red_words, gbk_list({"先前的词"}));
}

// The program's table.

TEST_F(SearchSources, TableAsksTheSixServicesInOrderWithTheirCheckBoxes) {
    // The table is built from a temporary Settings, so the queries below also show that the table
    // keeps its own copy of the settings.
    const checker::SourceTable table = checker::make_search_sources(loopback_settings());
    std::vector<std::string> boxes;
    std::vector<bool> result_pages;
    for (const auto& source : table) {
        boxes.push_back(source.check_box);
        result_pages.push_back(source.result_page);
    }
    EXPECT_EQ(boxes, (std::vector<std::string>{"xz_baidu", "xz_360", "xz_sogou", "xz_shenma",
                                               "xz_weixin", "xz_guge"}));
    // The first five entries are flagged as result pages; the relay, the last entry, is not.
    EXPECT_EQ(result_pages, (std::vector<bool>{true, true, true, true, true, false}));

    // Each entry reaches its own service; the table keeps its own copy of the settings.
    const std::vector<std::string> paths = {"/baidu", "/s", "/web", "/s", "/weixin", "/"};
    // Each entry is called with an empty reader ({}), which counts as an empty box, that is,
    // threshold 0.
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(boxes[i]);
        https_->clear();
        http_->clear();
        TextList red_words;
        const SourceReport report = table[i].query(gbk("段"), {}, red_words);
        // Entries 4 and 5, Weixin and the relay, use the HTTP service; the rest use HTTPS.
        PageService& service = i == 4 || i == 5 ? *http_ : *https_;
        ASSERT_EQ(service.requests().size(), 1u);
        EXPECT_EQ(service.requests()[0].path, paths[i]);
        EXPECT_EQ(report.address.find(i == 4 || i == 5 ? "http://" : "https://"), 0u);
    }
}

// The page has one highlighted phrase, "abc", so the reader must be called exactly once. Box "2"
// lets its 3 characters pass.
TEST_F(SearchSources, TableReadsTheThresholdThroughItsReader) {
    https_->answer("<em>abc</em>");
    int reads = 0;
    const checker::SourceTable table = checker::make_search_sources(loopback_settings());
    TextList red_words;
    table[0].query(
        gbk("xabcx"),
        [&] {
            ++reads;
            return Text("2");
        },
        red_words);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(red_words, gbk_list({"abc"}));
}

// The time-out every source's request is given: the setting's, and 15 s for any value
// below 1 s, so that no setting leaves a request to the object's own time-outs.
class TimeoutRecorder : public platform::WinHttpRequest {
  public:
    // Each call is recorded as one space-joined string of the four values, so a whole call
    // compares as a single entry.
    void SetTimeouts(int resolve_ms, int connect_ms, int send_ms, int receive_ms) override {
        calls.push_back(std::to_string(resolve_ms) + " " + std::to_string(connect_ms) + " " +
                        std::to_string(send_ms) + " " + std::to_string(receive_ms));
    }
    // The other calls do nothing. ResponseBody returns no body and Status returns 0, so each query
    // runs without any answer.
    void SetProxy(int, const Text&) override {}
    void Open(const Text&, const Text&, bool) override {}
    void Option(int, int) override {}
    void SetRequestHeader(const Text&, const Text&) override {}
    void Send(const Text&) override {}
    void Send(const platform::ByteBuffer&) override {}
    std::optional<platform::ByteBuffer> ResponseBody() override { return std::nullopt; }
    Text GetallResponseHeaders() override { return {}; }
    double Status() override { return 0; }

    // One entry for each SetTimeouts call; the test expects exactly one.
    std::vector<std::string> calls;
};

struct TimeoutCase {
    const char* name;
    long long seconds;
    std::string timeouts;  // what SetTimeouts is called with
};

class SearchTimeouts : public ::testing::TestWithParam<TimeoutCase> {
  protected:
    // Restores the default request factory so that later tests send real requests again.
    void TearDown() override { platform::set_request_object_factory(nullptr); }
};

TEST_P(SearchTimeouts, EverySourceAsksForTheSetting) {
    Settings settings;
    settings.search_timeout = std::chrono::seconds(GetParam().seconds);
    for (const checker::SearchSource& source : checker::make_search_sources(settings)) {
        SCOPED_TRACE(source.check_box);
        // Each source gets a fresh recorder, and the factory returns it whatever argument it is
        // given, so each source's calls are counted apart.
        auto recorder = std::make_shared<TimeoutRecorder>();
        platform::set_request_object_factory([recorder](const Text&) { return recorder; });
        TextList red_words;
        source.query(gbk("段"), threshold("6"), red_words);
        EXPECT_EQ(recorder->calls, std::vector<std::string>{GetParam().timeouts});
    }
}

// 15 s in milliseconds, for all four time-outs.
const std::string kFifteen = "15000 15000 15000 15000";
// 4294967295 s is more milliseconds than an int holds, so the expected value for each time-out is
// INT_MAX.
const std::string kLongest = std::to_string(INT_MAX) + " " + std::to_string(INT_MAX) + " " +
                             std::to_string(INT_MAX) + " " + std::to_string(INT_MAX);

// 2 s gives 2000 ms each; 0, -1 and -2 fall below 1 s and give 15000; the oversized value gives
// INT_MAX.
INSTANTIATE_TEST_SUITE_P(Settings, SearchTimeouts,
                         ::testing::Values(TimeoutCase{"Two", 2, "2000 2000 2000 2000"},
                                           TimeoutCase{"Zero", 0, kFifteen},
                                           TimeoutCase{"MinusOne", -1, kFifteen},
                                           TimeoutCase{"MinusTwo", -2, kFifteen},
                                           TimeoutCase{"BeyondInt", 4294967295LL, kLongest}),
                         test_support::CaseName());

}  // namespace
