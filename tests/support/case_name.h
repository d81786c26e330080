// A parameterised test's name from its case's own `name`, for the cases that carry
// one (INSTANTIATE_TEST_SUITE_P's last argument).
//
// Each case struct also wants a PrintTo(const Case&, std::ostream*) beside it, in its
// own namespace so that GoogleTest finds it: without one the case is printed as its
// bytes, pointers and padding included, and ctest's test names, which carry the
// printed parameter, change at every discovery.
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
