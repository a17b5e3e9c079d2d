#pragma once

// The rows of a case's table go by their `name`: in gtest's messages, and in
// the names of the cases made from them. A test file whose rows have one says
// `using named_rows::operator<<;` beside them, where gtest's printer finds it,
// and names its instances with rowName<Row>.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

namespace named_rows {

template <typename Row>
using IfNamed = std::enable_if_t<
    std::is_convertible_v<decltype(std::declval<const Row &>().name), std::string>>;

template <typename Row, typename = IfNamed<Row>>
std::ostream &operator<<(std::ostream &out, const Row &row)
{
    return out << row.name;
}

template <typename Row, typename = IfNamed<Row>>
std::string rowName(const ::testing::TestParamInfo<Row> &info)
{
    return info.param.name;
}

} // namespace named_rows
