// Settings of the implementation: one place, with the build-time defaults of
// cmake/Settings.cmake. There is no configuration at run time; tests construct their own.
// Texts here are UTF-8 (title items) or ASCII (hosts, paths).
#pragma once

#include <chrono>
#include <string>

#include "settings_defaults.h"

namespace checker {

struct Settings {
    std::string product_name = MORVANE_PRODUCT_NAME;
    std::string maker_site = MORVANE_MAKER_SITE;
    std::string feedback_group = MORVANE_FEEDBACK_GROUP;
    std::string author_contact = MORVANE_AUTHOR_CONTACT;

    // Hosts of the search sources; a host may carry ":port".
    std::string baidu_host = MORVANE_BAIDU_HOST;
    std::string so360_host = MORVANE_360_HOST;
    std::string sogou_host = MORVANE_SOGOU_HOST;
    std::string shenma_host = MORVANE_SHENMA_HOST;
    std::string weixin_host = MORVANE_WEIXIN_HOST;
    // The relay is reached on port 8888 unless the address carries its own ":port".
    std::string relay_host = MORVANE_RELAY_HOST;
    // Each phase of a search request (the five engines and the relay) ends after this;
    // any value below 1 s, negative ones included, stands for 15 s.
    std::chrono::seconds search_timeout{15};

    std::string rewrite_host = MORVANE_REWRITE_HOST;  // may carry ":port"
    std::string maker_web_host = MORVANE_MAKER_WEB_HOST;
    std::string second_brand_web_host = MORVANE_SECOND_BRAND_WEB_HOST;

    std::string ca_bundle = MORVANE_CA_BUNDLE;  // empty: the system's store
};

}  // namespace checker
