// Names each row of a parameterised GoogleTest table after its case's `name`, so ctest's
// list and a failure name the row itself:
//
//   INSTANTIATE_TEST_SUITE_P(Table, Suite, testing::ValuesIn(kCases), test_support::CaseName());
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace test_support {

struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.name);
    }
};

}  // namespace test_support
