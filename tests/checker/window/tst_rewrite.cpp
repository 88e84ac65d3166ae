// "伪原创后检测" on the real window (offscreen), against a rewriting service on 127.0.0.1.
// The request goes out from the check's worker thread; the window's thread stays free.
#include <QClipboard>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "checker/window/rewrite_action.h"
#include "platform/curl_wininet.h"
#include "tests/checker/window/window_fixture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/misbehaving_server.h"

using namespace fixture;
using checker::Settings;
using checker::SourceReport;
using checker::SourceTable;
using test_support::LoopbackServer;
using test_support::Misbehaviour;

// Drives the real window's rewrite-then-check button against a loopback HTTP service that records
// every request and gives each the same status, body, optional padding header and optional hold. A
// click posts the article as a form-encoded body. A whole 200 answer then replaces the article
// after its substitutions and starts a check on the new text. A refused connection, an error
// status, an unreadable header block or a broken body leaves the article, the table and the
// unlocked controls as they were, and emits no check_finished. Gates hold either the service's
// answer or the search source, so a test can look at the window mid-flight, call the click handler
// again or close the window. Misbehaviour is registered as a metatype so that a data column can
// carry it.
Q_DECLARE_METATYPE(Misbehaviour)

namespace {

// Every search source here reports this word, and is_red_at and table column 3 are checked against
// it.
const QString kWord = QStringLiteral("城市交通规划图");  // 7 characters: above the threshold

// What the service answers to every rewrite request.
struct Answer {
    // Tests build Answer by position, as {status, body, padding, hold}, so this field order is
    // part of every call.
    int status = 200;
    std::string body;         // UTF-8 bytes
    std::size_t padding = 0;  // bytes of one extra header line, to grow the header block
    // The handler passes this gate before it fills the response, so a test can wait for arrived()
    // and keep the reply back until it calls release().
    std::shared_ptr<Gate> hold = nullptr;  // the answer waits here until released
};

// One POST handler on /getPseudo.do, registered before the server starts; the recording of
// requests is left to LoopbackServer.
class RewriteService {
  public:
    explicit RewriteService(Answer answer) : answer_(std::move(answer)) {
        // The handler ignores the request and captures this, so the service must outlive every
        // request in flight.
        server_->Post("/getPseudo.do", [this](const httplib::Request&, httplib::Response& res) {
            if (answer_.hold) {
                answer_.hold->pass();
            }
            res.status = answer_.status;
            if (answer_.padding > 0) {
                // A single header of padding bytes grows the header block; 6000 bytes push it past
                // what the client reads for the status line.
                res.set_header("X-Padding", std::string(answer_.padding, 'p'));
            }
            // The body bytes go out unchanged, so a test can send a zero byte or escape sequences
            // exactly as written.
            res.set_content(answer_.body, "text/plain; charset=utf-8");
        });
        server_.start();
    }

    // Host and port together, used both as the rewrite host and in the expected Referer.
    std::string host() const { return server_.host_port(); }
    std::vector<test_support::RecordedRequest> requests() const { return server_.requests(); }

  private:
    // Declared before server_, so it exists before the handler is registered and is destroyed only
    // after the server, whose handler reads it.
    const Answer answer_;
    LoopbackServer server_;
};

// Answers containing second_brand_web_host come back with maker_web_host in its place, as the host
// rows of answer_data show.
Settings settings_for(const std::string& rewrite_host) {
    Settings s;
    s.rewrite_host = rewrite_host;
    s.second_brand_web_host = "www.second.test";
    s.maker_web_host = "www.maker.test";
    return s;
}

// A source that finds kWord wherever a segment holds it, and can be held at a gate.
SourceTable word_source(std::shared_ptr<Gate> gate = nullptr) {
    // The single source is registered as "xz_baidu"; it reports kWord at most once per segment,
    // however often the segment holds it.
    return {{"xz_baidu",
             [gate](const Text& segment, const checker::ThresholdReader&, TextList& red_words) {
                 // Passed on every segment before searching, so a held gate stops the check that
                 // follows a rewrite inside its first search.
                 if (gate) {
                     gate->pass();
                 }
                 if (segment.find(gbk(kWord)) != Text::npos) {
                     red_words.push_back(gbk(kWord));
                 }
                 return SourceReport{true, {}};
             }}};
}

// QCOMPARE on QByteArray compares bytes and prints both sides on failure.
QByteArray bytes(const std::string& s) {
    return QByteArray::fromStdString(s);
}

// A cursor's charFormat is the format of the character before it, so position + 1 tests the
// character at position.
bool is_red_at(MainWindow& window, int position) {
    QTextCursor cursor(window.article_box().widget()->document());
    cursor.setPosition(position + 1);
    return cursor.charFormat().foreground().color() == QColor(255, 0, 0);
}

// Clicks 按钮5 and waits for the check it starts.
bool rewrite_and_wait(MainWindow& window) {
    // The spy exists before the click, so a check that ends quickly is still caught.
    QSignalSpy finished(&window, &MainWindow::check_finished);
    control<QPushButton>(window, "按钮5")->click();
    // If check_running is false right after the click, nothing was started and the wait is
    // skipped.
    return window.check_running() && finished.wait(kLongWaitMs);
}

// Clicks 按钮5 and waits until the rewrite has ended without starting a check.
bool rewrite_and_wait_for_refusal(MainWindow& window) {
    control<QPushButton>(window, "按钮5")->click();
    if (!window.check_running()) {
        return false;  // the click sent nothing
    }
    // Polls every 10 ms for at most kLongWaitMs; whether check_finished fired is left to the
    // caller.
    QElapsedTimer waited;
    waited.start();
    while (window.check_running() && waited.elapsed() < kLongWaitMs) {
        QTest::qWait(10);
    }
    return !window.check_running();
}

// The controls a rewrite in flight locks: what could change the article or check it.
bool article_locked(MainWindow& window) {
    bool locked = window.article_box().widget()->isReadOnly();
    // 按钮4 is left out: it stays enabled while a rewrite is out, as
    // window_answers_while_rewrite_is_out checks.
    for (const char* button : {"按钮1", "按钮2", "按钮3", "按钮5"}) {
        locked = locked && !control<QPushButton>(window, button)->isEnabled();
    }
    return locked;
}

bool article_unlocked(MainWindow& window) {
    bool unlocked = !window.article_box().widget()->isReadOnly();
    // Unlike the locked test, 按钮4 must be enabled here too.
    for (const char* button : {"按钮1", "按钮2", "按钮3", "按钮4", "按钮5"}) {
        unlocked = unlocked && control<QPushButton>(window, button)->isEnabled();
    }
    return unlocked;
}

}  // namespace

class RewriteTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void request_data();
    void request();
    void answer_data();
    void answer();
    void marks_of_the_last_check_reset();
    void failure_keeps_article_data();
    void failure_keeps_article();
    void misbehaving_answer_keeps_article_data();
    void misbehaving_answer_keeps_article();
    void buttons_during_following_check();
    void close_during_following_check();
    void window_answers_while_rewrite_is_out();
    void close_during_rewrite();
};

void RewriteTest::initTestCase() {
    // initTestCase runs once before any test function, so the HTTP layer the window's requests use
    // is ready for all of them.
    platform::http_global_init();
}

void RewriteTest::request_data() {
    QTest::addColumn<QString>("article");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("empty article") << "" << QByteArray("content=");
    // The GBK article reaches the service as UTF-8, each byte percent-escaped: 中 is E4 B8 AD,
    // giving %E4%B8%AD.
    QTest::newRow("Chinese, letter, line break")
        << QStringLiteral("中a\r\n") << QByteArray("content=%E4%B8%AD%61%0D%0A");
    // Even unreserved characters are escaped: A becomes %41 and - becomes %2D, while & = % become
    // %26 %3D %25.
    QTest::newRow("letters, digits, - and . too")
        << "Az09-.&=%" << QByteArray("content=%41%7A%30%39%2D%2E%26%3D%25");
    // The box never holds a zero character, so nothing after one can be cut off.
    QTest::newRow("zero character")
        << QString::fromUtf16(u"前\0后", 3) << QByteArray("content=%E5%89%8D%E5%90%8E");
}

void RewriteTest::request() {
    QFETCH(QString, article);
    QFETCH(QByteArray, body);

    // The answer is not examined here; only the request it receives is.
    RewriteService service({200, "ok"});
    MainWindow w(settings_for(service.host()));
    w.set_search_sources(word_source());
    w.set_article_text(gbk(article));
    QVERIFY(rewrite_and_wait(w));

    const auto requests = service.requests();
    // One click sends exactly one request.
    QCOMPARE(requests.size(), 1u);
    const test_support::RecordedRequest& r = requests[0];
    QCOMPARE(bytes(r.method), "POST");
    QCOMPARE(bytes(r.target), "/getPseudo.do");
    QCOMPARE(bytes(r.body), body);
    QCOMPARE(bytes(r.header("Content-Type")), "application/x-www-form-urlencoded");
    QCOMPARE(bytes(r.header("Accept")), "*/*");
    QCOMPARE(bytes(r.header("Referer")), bytes("http://" + service.host() + "/getPseudo.do"));
    QCOMPARE(bytes(r.header("Accept-Language")), "zh-cn");
    QVERIFY(!r.has_header("Cookie"));
}

void RewriteTest::answer_data() {
    QTest::addColumn<QByteArray>("answer");  // UTF-8
    QTest::addColumn<QString>("article");

    // Only exact case is replaced, as the next row shows; both occurrences are replaced, not just
    // the first.
    QTest::newRow("brand word") << QByteArray("Kelbrit出品，Kelbrit")
                                << QStringLiteral("Morvane出品，Morvane");
    QTest::newRow("brand word in another case stays")
        << QByteArray("kelbrit KELBRIT") << "kelbrit KELBRIT";
    QTest::newRow("second brand's host") << QByteArray("见www.second.test/a与www.second.test")
                                         << QStringLiteral("见www.maker.test/a与www.maker.test");
    QTest::newRow("host in another case stays")
        << QByteArray("WWW.SECOND.TEST") << "WWW.SECOND.TEST";
    // The raw string holds a backslash followed by r or n; each full \r\n pair becomes CR LF.
    QTest::newRow("escaped line breaks")
        << QByteArray(R"(第一行\r\n第二行\r\n)") << QStringLiteral("第一行\r\n第二行\r\n");
    QTest::newRow("real CR LF kept") << QByteArray("甲\r\n乙") << QStringLiteral("甲\r\n乙");
    // A lone \r or \n escape is not part of a full pair and stays as two characters.
    QTest::newRow("half an escape stays") << QByteArray(R"(a\rb\nc\r)") << R"(a\rb\nc\r)";
    // The answer ends at the zero byte, so the brand word after it is neither kept nor replaced.
    QTest::newRow("cut at a zero byte")
        << QByteArray("前") + '\0' + "后Kelbrit" << QStringLiteral("前");
    QTest::newRow("empty answer") << QByteArray() << "";
}

void RewriteTest::answer() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, article);

    RewriteService service({200, answer.toStdString()});
    MainWindow w(settings_for(service.host()));
    w.set_search_sources(word_source());
    w.set_article_text(gbk(QStringLiteral("原来的文章")));
    QVERIFY(rewrite_and_wait(w));

    // The article must equal the answer after every substitution, not the raw bytes.
    QCOMPARE(qs(w.article_text()), article);
    // The check ran on the new text: one segment holding it, or none for an empty answer.
    if (article.isEmpty()) {
        QCOMPARE(rows(w), 1);
        QCOMPARE(control<QLineEdit>(w, "编辑框1")->text(), "0");
    } else {
        QCOMPARE(rows(w), 2);
        QCOMPARE(cell(w, 1, 1), article);
    }
}

void RewriteTest::marks_of_the_last_check_reset() {
    // The service moves the word one character on: the old mark must not stay behind.
    RewriteService service({200, "甲" + kWord.toStdString() + "乙"});
    MainWindow w(settings_for(service.host()));
    w.set_search_sources(word_source());
    w.set_article_text(gbk(kWord + QStringLiteral("乙乙")));
    QVERIFY(check_and_wait(w));
    QVERIFY(is_red_at(w, 0));

    QVERIFY(rewrite_and_wait(w));
    QCOMPARE(rows(w), 2);
    QCOMPARE(cell(w, 1, 1), QStringLiteral("甲") + kWord + QStringLiteral("乙"));
    QCOMPARE(cell(w, 1, 2), "1");
    QCOMPARE(cell(w, 1, 3), kWord);
    QVERIFY(!is_red_at(w, 0));
    // p runs from 1 to 7, testing each character of the moved word through is_red_at's +1.
    for (int p = 1; p <= kWord.size(); ++p) {
        QVERIFY(is_red_at(w, p));
    }
    QVERIFY(!is_red_at(w, kWord.size() + 1));
}

void RewriteTest::failure_keeps_article_data() {
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("padding");

    QTest::newRow("connection refused") << true << 0 << 0;
    QTest::newRow("500 with an error page") << false << 500 << 0;
    QTest::newRow("404 with an error page") << false << 404 << 0;
    // The raw header block does not fit the 5000-byte buffer, so no status can be read.
    QTest::newRow("200 whose headers cannot be read") << false << 200 << 6000;
}

void RewriteTest::failure_keeps_article() {
    QFETCH(bool, refused);
    QFETCH(int, status);
    QFETCH(int, padding);

    std::unique_ptr<RewriteService> service;
    // A closed port gives the refused case; every other row swaps in the live service's host.
    std::string host = "127.0.0.1:" + std::to_string(test_support::closed_port());
    if (!refused) {
        service = std::make_unique<RewriteService>(
            Answer{status, "<html>error Kelbrit</html>", static_cast<std::size_t>(padding)});
        host = service->host();
    }
    MainWindow w(settings_for(host));
    w.set_search_sources(word_source());
    const Text article = gbk(kWord + QStringLiteral("乙\r\n丙"));
    w.set_article_text(article);
    QVERIFY(check_and_wait(w));
    QVERIFY(is_red_at(w, 0));

    // The spy starts after the first check ended, so it counts only what the rewrite click may
    // start.
    QSignalSpy finished(&w, &MainWindow::check_finished);
    QVERIFY(rewrite_and_wait_for_refusal(w));
    if (service) {
        // A failed answer still means exactly one request, with no retry.
        QCOMPARE(service->requests().size(), 1u);
    }

    // Byte for byte: the GBK text, line break included, is what was set before the click.
    QCOMPARE(bytes(w.article_text()), bytes(article));
    QVERIFY(!is_red_at(w, 0));  // the click resets the format before it sends
    // The table and fields keep what the earlier check wrote, since no new check ran.
    QCOMPARE(rows(w), 2);
    QCOMPARE(cell(w, 1, 1), qs(article));
    QCOMPARE(cell(w, 1, 3), kWord);
    QCOMPARE(control<QLineEdit>(w, "编辑框1")->text(), "10");
    QCOMPARE(control<QLineEdit>(w, "编辑框2")->text(), "0%");
    QCOMPARE(finished.count(), 0);
    QVERIFY(article_unlocked(w));
}

void RewriteTest::misbehaving_answer_keeps_article_data() {
    QTest::addColumn<Misbehaviour>("mode");
    QTest::newRow("1 GiB with Content-Length") << Misbehaviour::huge_with_length;
    QTest::newRow("1 GiB until the connection closes") << Misbehaviour::huge_close_delimited;
    QTest::newRow("1 GiB chunked") << Misbehaviour::huge_chunked;
    QTest::newRow("a body that never ends") << Misbehaviour::trickle;
    QTest::newRow("reset halfway through the body") << Misbehaviour::reset_midway;
    QTest::newRow("bad chunk size") << Misbehaviour::bad_chunk;
}

// Every answer here starts with "200", yet none is whole: none may take the article's place.
void RewriteTest::misbehaving_answer_keeps_article() {
    QFETCH(Misbehaviour, mode);
    // The never-ending body runs into the exchange's deadline: a short one for the test.
    platform::set_wininet_exchange_deadline(std::chrono::seconds(2));
    const auto restore = qScopeGuard(
        [] { platform::set_wininet_exchange_deadline(platform::kWinInetExchangeDeadline); });

    test_support::MisbehavingServer service(mode, "Morvane改写：改写失败时文章应保持不变。\r\n",
                                            std::chrono::milliseconds(200));
    MainWindow w(settings_for("127.0.0.1:" + std::to_string(service.port())));
    // Counts searches on the window's source; zero shows that no check began after the bad answer.
    auto searches = std::make_shared<std::atomic<int>>(0);
    w.set_search_sources(
        {{"xz_baidu", [searches](const Text&, const checker::ThresholdReader&, TextList&) {
              ++*searches;
              return SourceReport{true, {}};
          }}});
    const Text article = gbk(kWord + QStringLiteral("乙\r\n丙"));
    w.set_article_text(article);

    QSignalSpy finished(&w, &MainWindow::check_finished);
    QVERIFY(rewrite_and_wait_for_refusal(w));
    QCOMPARE(service.request_count(), 1u);
    QCOMPARE(bytes(w.article_text()), bytes(article));
    QCOMPARE(finished.count(), 0);
    QCOMPARE(searches->load(), 0);
    // No check ran before the click in this test, so the table keeps only row 0.
    QCOMPARE(rows(w), 1);
    QVERIFY(article_unlocked(w));
}

void RewriteTest::buttons_during_following_check() {
    RewriteService service({200, "新文本"});
    auto gate = std::make_shared<Gate>();
    MainWindow w(settings_for(service.host()));
    w.set_search_sources(word_source(gate));
    w.set_article_text("abc");

    QSignalSpy finished(&w, &MainWindow::check_finished);
    control<QPushButton>(w, "按钮5")->click();
    QVERIFY(w.check_running());
    // The held source is inside the check that follows the rewrite, so the rewrite has ended and
    // the check is running.
    QTRY_COMPARE_WITH_TIMEOUT(gate->arrived(), 1, kLongWaitMs);

    // During the following check only the check and rewrite buttons are off; the article box is no
    // longer locked here, so the next lines can set text.
    QVERIFY(!control<QPushButton>(w, "按钮3")->isEnabled());
    QVERIFY(!control<QPushButton>(w, "按钮5")->isEnabled());
    for (const char* other : {"按钮1", "按钮2", "按钮4"}) {
        QVERIFY(control<QPushButton>(w, other)->isEnabled());
    }
    // Reached while the check runs (as a click before the worker disables the buttons
    // would), the handler neither sends nor touches the article.
    w.set_article_text("xyz");
    checker::on_rewrite_and_check_clicked(w);
    // The direct handler call sent no second request and left "xyz" in place.
    QCOMPARE(service.requests().size(), 1u);
    QCOMPARE(bytes(w.article_text()), "xyz");

    gate->release();
    QVERIFY2(finished.wait(kLongWaitMs), "the check did not finish within the long wait");
    QCOMPARE(finished.count(), 1);
    // The table shows the rewritten text, because the check began before "xyz" was set.
    QCOMPARE(cell(w, 1, 1), QStringLiteral("新文本"));
    QVERIFY(control<QPushButton>(w, "按钮3")->isEnabled());
    QVERIFY(control<QPushButton>(w, "按钮5")->isEnabled());
}

void RewriteTest::close_during_following_check() {
    RewriteService service({200, "新文本"});
    auto gate = std::make_shared<Gate>();
    MainWindow w(settings_for(service.host()));
    w.set_search_sources(word_source(gate));
    w.set_article_text("abc");
    w.show();

    control<QPushButton>(w, "按钮5")->click();
    // The window is closed while the check that follows the rewrite waits at the gate.
    QTRY_COMPARE_WITH_TIMEOUT(gate->arrived(), 1, kLongWaitMs);
    // The held source lets go when the window cuts transfers off, as a request would.
    const QString closed = close_promptly(w);
    QVERIFY2(!gate->timed_out(), "the close did not cut off the source it was waiting for");
    // close_promptly returns an empty string when the close went as expected, and its message
    // otherwise.
    QVERIFY2(closed.isEmpty(), qPrintable(closed));
    QVERIFY(!w.check_running());
    QVERIFY(!platform::transfers_aborted());
}

void RewriteTest::window_answers_while_rewrite_is_out() {
    auto hold = std::make_shared<Gate>(false);
    RewriteService service({200, "新文本", 0, hold});
    // Declared after service, so it is destroyed, and releases the hold, first; it also runs if a
    // check fails early.
    const auto answer = qScopeGuard([hold] { hold->release(); });  // before the service goes
    MainWindow w(settings_for(service.host()));
    w.set_search_sources(word_source());
    w.set_article_text("abc");
    w.show();

    QSignalSpy finished(&w, &MainWindow::check_finished);
    control<QPushButton>(w, "按钮5")->click();
    QTRY_COMPARE_WITH_TIMEOUT(hold->arrived(), 1, kLongWaitMs);
    // The service holds its answer, and the window's events run all the same.
    bool timer_ran = false;
    // A zero-delay timer on the window runs only if its thread keeps handling events while the
    // request is out.
    QTimer::singleShot(0, &w, [&timer_ran] { timer_ran = true; });
    QTRY_VERIFY_WITH_TIMEOUT(timer_ran, kLongWaitMs);
    QVERIFY(w.check_running());
    QVERIFY(article_locked(w));
    QVERIFY(control<QPushButton>(w, "按钮4")->isEnabled());
    // Neither typing nor a paste reaches the article the answer will replace.
    auto* box = w.article_box().widget();
    box->setFocus();
    QTest::keyClicks(box, "typed");
    QGuiApplication::clipboard()->setText("pasted");
    QTest::keySequence(box, QKeySequence::Paste);
    checker::on_rewrite_and_check_clicked(w);  // as a click would, were 按钮5 enabled
    QCOMPARE(bytes(w.article_text()), "abc");

    hold->release();
    QVERIFY2(finished.wait(kLongWaitMs), "the check did not finish within the long wait");
    // The typing, the paste and the direct handler call added no request.
    QCOMPARE(service.requests().size(), 1u);
    QCOMPARE(qs(w.article_text()), QStringLiteral("新文本"));
    QCOMPARE(cell(w, 1, 1), QStringLiteral("新文本"));
    QVERIFY(article_unlocked(w));
}

void RewriteTest::close_during_rewrite() {
    auto hold = std::make_shared<Gate>(false);
    RewriteService service({200, "新文本", 0, hold});
    const auto answer = qScopeGuard([hold] { hold->release(); });
    MainWindow w(settings_for(service.host()));
    auto searches = std::make_shared<std::atomic<int>>(0);
    w.set_search_sources(
        {{"xz_baidu", [searches](const Text&, const checker::ThresholdReader&, TextList&) {
              ++*searches;
              return SourceReport{true, {}};
          }}});
    w.set_article_text("abc");
    w.show();

    control<QPushButton>(w, "按钮5")->click();
    // The service holds its reply, so the close lands while the request itself is still out.
    QTRY_COMPARE_WITH_TIMEOUT(hold->arrived(), 1, kLongWaitMs);
    // Far inside the exchange's 60 s deadline: the close cuts the request off instead of
    // waiting for an answer that never comes.
    const QString closed = close_promptly(w);
    QVERIFY2(closed.isEmpty(), qPrintable(closed));
    QVERIFY(!w.check_running());
    QVERIFY(!platform::transfers_aborted());
    QCOMPARE(bytes(w.article_text()), "abc");
    // No search ran, so closing during the request started no check.
    QCOMPARE(searches->load(), 0);
    QVERIFY(article_unlocked(w));
}

QTEST_MAIN(RewriteTest)
#include "tst_rewrite.moc"
