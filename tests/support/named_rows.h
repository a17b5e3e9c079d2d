#pragma once

// The rows of a case's table go by their name: in gtest's messages, and in
// the names of the cases made from them. A row type derives from
// named_rows::Named, which gtest's printer finds beside it, and its
// instances are named with named_rows::rowName<Row>.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace named_rows {

struct Named {
    const char *name; // fit for a test's name
};

inline std::ostream &operator<<(std::ostream &out, const Named &row)
{
    return out << row.name;
}

template <typename Row> std::string rowName(const ::testing::TestParamInfo<Row> &info)
{
    return info.param.name;
}

} // namespace named_rows
