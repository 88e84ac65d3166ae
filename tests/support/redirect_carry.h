// One table for both HTTP roads: what a redirect carries of the caller's cookie and login.
// They are meant for the site asked: a redirect on the same server takes them along, one
// to another host (another port counts) does not.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/loopback_server.h"

namespace test_support {

struct CarryCase {
    const char* name;
    bool same_server;  // the redirect leads back to the server that sent it
};

inline void PrintTo(const CarryCase& c, std::ostream* os) {
    *os << c.name;
}

inline const std::vector<CarryCase> kCarryCases = {{"SameServer", true}, {"AnotherHost", false}};

inline const std::string kCarriedCookie = "session=secret";
inline const std::string kCarriedLogin = "Basic dTpw";

// Two servers on 127.0.0.1. A GET of url() is redirected to "/end" on the same server or
// on the other one, which answers "end"; the caller sends its cookie and login along.
class RedirectPair {
  public:
    explicit RedirectPair(bool same_server) : same_(same_server) {
        const auto end = [](const httplib::Request&, httplib::Response& res) {
            res.set_content("end", "text/plain");
        };
        other_->Get("/end", end);
        other_.start();
        first_->Get("/end", end);
        target_ = same_ ? "/end" : other_.url("/end");
        first_->Get("/away", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(target_, 302);
        });
        first_.start();
    }

    std::string url() const { return first_.url("/away"); }

    // Both reach the first request; the redirected one gets them only on the same server.
    void expect_carried_only_on_the_same_server() const {
        const std::vector<RecordedRequest> asked = first_.requests();
        const std::vector<RecordedRequest> elsewhere = other_.requests();
        ASSERT_EQ(asked.size(), same_ ? 2u : 1u);
        ASSERT_EQ(elsewhere.size(), same_ ? 0u : 1u);
        EXPECT_EQ(asked.at(0).header("Cookie"), kCarriedCookie);
        EXPECT_EQ(asked.at(0).header("Authorization"), kCarriedLogin);
        const RecordedRequest& redirected = same_ ? asked.at(1) : elsewhere.at(0);
        EXPECT_EQ(redirected.target, "/end");
        if (same_) {
            EXPECT_EQ(redirected.header("Cookie"), kCarriedCookie);
            EXPECT_EQ(redirected.header("Authorization"), kCarriedLogin);
        } else {
            EXPECT_FALSE(redirected.has_header("Cookie"));
            EXPECT_FALSE(redirected.has_header("Authorization"));
        }
    }

  private:
    const bool same_;
    std::string target_;
    LoopbackServer other_;
    LoopbackServer first_;
};

}  // namespace test_support
