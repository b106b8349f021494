// The median of a benchmark's runs: one run disturbed by another program on
// the machine does not decide its figure.
#pragma once

#include <algorithm>
#include <vector>

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
