#pragma once
// The figures a benchmark prints: median, min and max of its runs.

#include <algorithm>
#include <cstdio>
#include <vector>

struct Figures {
    double median = 0, min = 0, max = 0;
};

inline Figures FiguresOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return {};
    return {values[values.size() / 2], values.front(), values.back()};
}

// "name: 123.4 ms median of N (min 120.0, max 130.0)"
inline void PrintFigures(const char* name, const Figures& f, size_t runs) {
    std::printf("%-34s %9.1f ms  median of %zu (min %.1f, max %.1f)\n", name, f.median * 1000, runs, f.min * 1000,
                f.max * 1000);
}
