# Settings of the implementation: every host the program talks to, the window title's
# items and the CA bundle. Each is a cache variable so a packager can set it at build
# time (-DMORVANE_BAIDU_HOST=...); checker/check/settings.h turns them into built-in defaults.
set(MORVANE_PRODUCT_NAME "Morvane原创度检测" CACHE STRING "Product name shown in the title (UTF-8)")
set(MORVANE_MAKER_SITE "www.morvane.invalid" CACHE STRING "Maker's web site shown in the title")
set(MORVANE_FEEDBACK_GROUP "100000000" CACHE STRING "Feedback group number shown in the title")
set(MORVANE_AUTHOR_CONTACT "100000001" CACHE STRING "Author's contact number shown in the title")

set(MORVANE_BAIDU_HOST "www.baidu.com" CACHE STRING "Baidu web search host")
set(MORVANE_360_HOST "www.so.com" CACHE STRING "360 Search web host")
set(MORVANE_SOGOU_HOST "www.sogou.com" CACHE STRING "Sogou web search host")
set(MORVANE_SHENMA_HOST "m.sm.cn" CACHE STRING "Shenma mobile search host")
set(MORVANE_WEIXIN_HOST "weixin.sogou.com" CACHE STRING "WeChat article search host")
set(MORVANE_RELAY_HOST "relay.morvane.invalid" CACHE STRING "Google relay address (host or IP, port 8888)")

set(MORVANE_REWRITE_HOST "rewrite.morvane.invalid" CACHE STRING "Rewriting service host")
set(MORVANE_MAKER_WEB_HOST "www.morvane.invalid" CACHE STRING "Maker's web host, put into rewritten text")
set(MORVANE_SECOND_BRAND_WEB_HOST "www.kelbrit.invalid" CACHE STRING "Second brand's web host, replaced in rewritten text")

set(MORVANE_CA_BUNDLE "" CACHE STRING "CA bundle for HTTPS; empty uses the system's store")

configure_file(${PROJECT_SOURCE_DIR}/cmake/settings_defaults.h.in
               ${PROJECT_BINARY_DIR}/generated/settings_defaults.h @ONLY)
