#include "web/request_options.h"

#include <array>

namespace web {
namespace {

// Indexed by the method codes, kMethodGet to kMethodConnect.
constexpr std::array<const char*, kMethodConnect + 1> kMethods = {
    "GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};

}  // namespace

int normalise_method(int method) {
    return method < 0 || method >= static_cast<int>(kMethods.size()) ? kMethodGet : method;
}

const char* method_text(int method) {
    return kMethods[normalise_method(method)];
}

}  // namespace web
