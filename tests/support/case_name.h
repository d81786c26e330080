// A parameterised test's name from its case's own `name`, for the cases that carry
// one (INSTANTIATE_TEST_SUITE_P's last argument).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace vorntest {

struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

}  // namespace vorntest
