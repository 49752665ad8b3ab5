#pragma once
// Readable names for table-driven tests: the case's `what` text reduced to
// letters and digits, e.g. "names ignore case" -> "names_ignore_case".

#include <gtest/gtest.h>

#include <cctype>
#include <string>

struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return std::to_string(info.index) + "_" + name;
    }
};
