#pragma once

#include "programs.h"

#include <functional>
#include <string>

// For the last argument of INSTANTIATE_TEST_SUITE_P: names each case by `name` of it, a member or
// a function of the case, made fit to stand in a test's name ("keys-while" gives "keys_while").
//   INSTANTIATE_TEST_SUITE_P(Programs, Suite, testing::ValuesIn(cases), named_by(&Case::program));
template <class Name>
auto named_by(Name name)
{
    return
        [name](const auto &info) { return identifier(std::string(std::invoke(name, info.param))); };
}
