// A whole check on the real window with the program's six sources, each pointed at a
// service of its own on 127.0.0.1 that answers from the segment it is asked about.
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTableWidgetItem>
#include <QTextCursor>
#include <QTextDocument>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "checker/check/search_sources.h"
#include "tests/checker/window/window_fixture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_certificate.h"
#include "web/encodings.h"

using namespace fixture;
using checker::Settings;
using test_support::LoopbackServer;
using test_support::Scheme;

namespace {

// How a service treats the check's requests.
enum class Mode { answers, refuses, fails_500, invalid_utf8, zero_byte, never_answers };

enum Source { baidu, so360, sogou, shenma, weixin, relay, source_count };

struct SourceShape {
    const char* query_key;
    Scheme scheme;
    bool markers;       // wraps highlights in comment markers
    const char* page;   // path and query up to the segment
    const char* after;  // the rest of the query (Sogou's holds a time stamp as well)
};

constexpr std::array<SourceShape, source_count> kShapes = {{
    {"word", Scheme::https, false, "/baidu?tn=baidu&word=", ""},
    {"q", Scheme::https, false, "/s?ie=utf-8&fr=none&src=360sou_newhome&q=", "&pn=1"},
    {"query", Scheme::https, true, "/web?query=", "&ie=utf8&_ast="},
    {"q", Scheme::https, true, "/s?q=", "&page=1&by=prev&from=smor&safe=1"},
    {"query", Scheme::http, true, "/weixin?type=2&s_from=input&ie=utf8&query=", ""},
    {"keyword", Scheme::http, false, "/?keyword=", ""},
}};

// The words of the article (UTF-8), all above the threshold of 6 characters.
const std::string kA = "城市交通规划图";      // 7 characters, 14 bytes
const std::string kB = "研究表明这个方法";    // 8, 16
const std::string kD = "abcdefgh";            // 8, 8
const std::string kE = "xyz12345";            // 8, 8
const std::string kF = "一二三四五六七八九";  // 9, 18
const std::string kH = "数据结构与算法";      // 7, 14

// Three segments of 24 characters; the second holds no word of any service.
const std::string kSegment1 = kA + kD + kF;
const std::string kSegment2 = "今天天气很好我们一起去公园散步吧朋友们你好再见啊";
const std::string kSegment3 = kB + kH + kE + "一";

// What each service highlights when the segment holds it, in page order. Every source
// has a word of its own, so a source that adds nothing shows in the rows.
const std::array<std::vector<std::string>, source_count> kWords = {{
    {kA},
    {kD},
    {kB, kA},
    {kF},
    {kH},
    {kE, kA},
}};

// A search service on 127.0.0.1, or the address of one that refuses or never answers.
class Service {
  public:
    Service(Source source, Mode mode) {
        const SourceShape& shape = kShapes[source];
        if (mode == Mode::refuses) {
            closed_ = std::make_unique<test_support::ClosedPort>();
            host_ = "127.0.0.1:" + std::to_string(closed_->port());
            return;
        }
        if (mode == Mode::never_answers) {
            silent_ = std::make_unique<test_support::SilentServer>();
            host_ = "127.0.0.1:" + std::to_string(silent_->port());
            return;
        }
        server_ = std::make_unique<LoopbackServer>(shape.scheme);
        (*server_)->Get(R"(/.*)", [source, mode, &shape](const httplib::Request& req,
                                                         httplib::Response& res) {
            const std::string segment = req.get_param_value(shape.query_key);
            std::string found;
            for (const std::string& word : kWords[source]) {
                if (segment.find(word) == std::string::npos) {
                    continue;
                }
                // Invalid UTF-8 inside a highlight damages the phrase.
                const std::string phrase = (mode == Mode::invalid_utf8 ? "\xC3" : "") + word;
                if (source == relay) {
                    found += (found.empty() ? "" : "||") + phrase + "<!--red_end-->";
                } else if (shape.markers) {
                    found += "<em><!--red_beg-->" + phrase + "<!--red_end--></em>";
                } else {
                    found += "<em>" + phrase + "</em>";
                }
            }
            std::string body = source == relay ? "ok\r\n" + found : "<html>" + found + "</html>";
            if (mode == Mode::zero_byte) {
                body = std::string(1, '\0') + body;
            }
            if (mode == Mode::fails_500) {
                res.status = 500;
                body = "<html>internal error</html>";
            }
            res.set_content(body, "text/html; charset=utf-8");
        });
        server_->start();
        host_ = server_->host_port();
    }

    const std::string& host() const { return host_; }
    std::size_t silent_connections() const { return silent_ ? silent_->accepted() : 0; }

  private:
    std::unique_ptr<LoopbackServer> server_;
    std::unique_ptr<test_support::SilentServer> silent_;
    std::unique_ptr<test_support::ClosedPort> closed_;
    std::string host_;
};

// The six services, every one answering except `broken`, which behaves as `mode`.
struct Services {
    std::array<std::unique_ptr<Service>, source_count> services;

    explicit Services(std::optional<Source> broken = std::nullopt, Mode mode = Mode::answers) {
        for (int s = 0; s < source_count; ++s) {
            const auto source = static_cast<Source>(s);
            services[s] =
                std::make_unique<Service>(source, broken == source ? mode : Mode::answers);
        }
    }
    static Services all(Mode mode) {
        Services out;
        for (int s = 0; s < source_count; ++s) {
            out.services[s] = std::make_unique<Service>(static_cast<Source>(s), mode);
        }
        return out;
    }
    Settings settings() const {
        Settings settings;
        settings.baidu_host = services[baidu]->host();
        settings.so360_host = services[so360]->host();
        settings.sogou_host = services[sogou]->host();
        settings.shenma_host = services[shenma]->host();
        settings.weixin_host = services[weixin]->host();
        settings.relay_host = services[relay]->host();
        return settings;
    }
    // The address the check requests from `source` for `segment` (not Sogou's: its stamp).
    std::string address(Source source, const std::string& segment) const {
        const SourceShape& shape = kShapes[source];
        return std::string(shape.scheme == Scheme::https ? "https://" : "http://") +
               services[source]->host() + shape.page +
               web::url_encode(web::utf8_to_gbk(segment), true, true) + shape.after;
    }
};

// The window as the program sets it up, with its own table of the six sources.
std::unique_ptr<MainWindow> program_window(const Settings& settings, const std::string& article) {
    auto window = std::make_unique<MainWindow>(settings);
    window->set_search_sources(checker::make_search_sources(settings));
    control<QLineEdit>(*window, "编辑框3")->setText("24");
    window->set_article_text(web::utf8_to_gbk(article));
    return window;
}

QString utf8(const std::string& s) {
    return QString::fromStdString(s);
}

// Every character of the article plain, but the first occurrence of each word red.
void verify_marks(MainWindow& window, const QString& article, const QStringList& words) {
    std::vector<bool> red(article.size(), false);
    for (const QString& word : words) {
        const qsizetype at = article.indexOf(word);
        QVERIFY2(at >= 0, qPrintable(word));
        for (qsizetype i = at; i < at + word.size(); ++i) {
            red[i] = true;
        }
    }
    QTextCursor cursor(window.article_box().widget()->document());
    for (qsizetype p = 0; p < article.size(); ++p) {
        cursor.setPosition(static_cast<int>(p) + 1);
        const QTextCharFormat f = cursor.charFormat();
        const bool is_red = f.foreground().color() == QColor(255, 0, 0) && f.fontPointSize() == 10;
        const bool is_plain =
            f.foreground().color() == QColor(255, 255, 255) && f.fontPointSize() == 9;
        QVERIFY2(red[p] ? is_red : is_plain, qPrintable(QStringLiteral("position %1").arg(p)));
    }
}

void verify_row(MainWindow& window, int row, const QString& words) {
    const int count = words.isEmpty() ? 0 : int(words.count('|') + 1);
    QCOMPARE(cell(window, row, 2), QString::number(count));
    QCOMPARE(cell(window, row, 3), words);
    const QTableWidgetItem* count_item = window.result_grid().cell_item(row, 2);
    if (count > 0) {
        QCOMPARE(count_item->foreground().color(), QColor(0x80, 0x00, 0x80));
    } else {
        QCOMPARE(count_item->foreground().style(), Qt::NoBrush);
    }
    QCOMPARE(window.result_grid().cell_item(row, 3)->foreground().color(), QColor(255, 0, 0));
}

}  // namespace

Q_DECLARE_METATYPE(Mode)

class CheckEndToEnd : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void check_data();
    void check();
    void service_that_never_answers();
    void every_service_down();
};

void CheckEndToEnd::initTestCase() {
    platform::http_global_init();
    platform::set_ca_bundle(test_support::TestCertificate::trusted().cert_path);
}

void CheckEndToEnd::cleanupTestCase() {
    platform::set_ca_bundle("");
}

void CheckEndToEnd::check_data() {
    QTest::addColumn<int>("broken");  // the source whose service misbehaves, or -1
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("row1");
    QTest::addColumn<QString>("row3");
    QTest::addColumn<int>("page1");  // the source whose result page row 1 points to

    const QString a = utf8(kA), b = utf8(kB), d = utf8(kD), e = utf8(kE), f = utf8(kF),
                  h = utf8(kH);
    // Row 1: Baidu's word, 360's, Sogou's repeat of Baidu's (dropped), Shenma's. Row 3:
    // Sogou's, WeChat's, the relay's: source order before length.
    QTest::newRow("every service answers")
        << -1 << Mode::answers << a + "|" + d + "|" + f << b + "|" + h + "|" + e << int(baidu);
    // Sogou's repeat now takes Baidu's place, after 360's word.
    QTest::newRow("Baidu refuses") << int(baidu) << Mode::refuses << d + "|" + a + "|" + f
                                   << b + "|" + h + "|" + e << int(so360);
    QTest::newRow("360 answers 500")
        << int(so360) << Mode::fails_500 << a + "|" + f << b + "|" + h + "|" + e << int(baidu);
    QTest::newRow("Sogou sends invalid UTF-8")
        << int(sogou) << Mode::invalid_utf8 << a + "|" + d + "|" + f << h + "|" + e << int(baidu);
    QTest::newRow("Shenma sends a zero byte first")
        << int(shenma) << Mode::zero_byte << a + "|" + d << b + "|" + h + "|" + e << int(baidu);
    QTest::newRow("WeChat answers 500")
        << int(weixin) << Mode::fails_500 << a + "|" + d + "|" + f << b + "|" + e << int(baidu);
    QTest::newRow("relay sends a zero byte first")
        << int(relay) << Mode::zero_byte << a + "|" + d + "|" + f << b + "|" + h << int(baidu);
    QTest::newRow("relay refuses")
        << int(relay) << Mode::refuses << a + "|" + d + "|" + f << b + "|" + h << int(baidu);
}

void CheckEndToEnd::check() {
    QFETCH(int, broken);
    QFETCH(Mode, mode);
    QFETCH(QString, row1);
    QFETCH(QString, row3);
    QFETCH(int, page1);

    const Services services = broken < 0 ? Services() : Services(Source(broken), mode);
    const std::string article = kSegment1 + kSegment2 + kSegment3;
    auto window = program_window(services.settings(), article);
    QVERIFY(check_and_wait(*window));

    QCOMPARE(rows(*window), 4);
    QCOMPARE(cell(*window, 1, 1), utf8(kSegment1));
    QCOMPARE(cell(*window, 2, 1), utf8(kSegment2));
    QCOMPARE(cell(*window, 3, 1), utf8(kSegment3));
    verify_row(*window, 1, row1);
    verify_row(*window, 2, "");
    verify_row(*window, 3, row3);
    QCOMPARE(cell(*window, 1, 4), utf8(services.address(Source(page1), kSegment1)));
    QCOMPARE(control<QLineEdit>(*window, "编辑框1")->text(), "72");
    QCOMPARE(control<QLineEdit>(*window, "编辑框2")->text(), "33.33%");
    verify_marks(*window, utf8(article), row1.split('|') + row3.split('|'));
}

void CheckEndToEnd::service_that_never_answers() {
    // The relay takes the connection and stays silent: the search time-out ends the wait,
    // and the segment keeps what the other five found. One segment only.
    const Services services(relay, Mode::never_answers);
    Settings settings = services.settings();
    settings.search_timeout = std::chrono::seconds(2);
    auto window = program_window(settings, kSegment1);
    QElapsedTimer took;
    took.start();
    QVERIFY(check_and_wait(*window));

    // The setting's time-out, well short of the 15 s default.
    QVERIFY2(took.elapsed() >= 1900 && took.elapsed() < 10000,
             qPrintable(QStringLiteral("%1 ms").arg(took.elapsed())));
    QCOMPARE(services.services[relay]->silent_connections(), std::size_t(1));
    QCOMPARE(rows(*window), 2);
    verify_row(*window, 1, utf8(kA + "|" + kD + "|" + kF));
    QCOMPARE(control<QLineEdit>(*window, "编辑框2")->text(), "0%");
}

void CheckEndToEnd::every_service_down() {
    const Services services = Services::all(Mode::refuses);
    const std::string article = kSegment1 + kSegment2 + kSegment3;
    auto window = program_window(services.settings(), article);
    QVERIFY(check_and_wait(*window));

    // No source could be asked: no segment counts, as clean or otherwise.
    QCOMPARE(rows(*window), 4);
    for (int row = 1; row <= 3; ++row) {
        QCOMPARE(cell(*window, row, 2), "");
        QCOMPARE(cell(*window, row, 3), "");
    }
    QCOMPARE(control<QLineEdit>(*window, "编辑框1")->text(), "72");
    QCOMPARE(control<QLineEdit>(*window, "编辑框2")->text(), "");
    verify_marks(*window, utf8(article), {});
}

QTEST_MAIN(CheckEndToEnd)
#include "tst_check_end_to_end.moc"
