#pragma once
// How every benchmark takes its figures: one step's time, the median of repetitions, the best of
// a number of runs.
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Milliseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

inline double TimeMs(const std::function<void()>& step) {
    const auto start = Clock::now();
    step();
    return Milliseconds(start, Clock::now());
}

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The shortest of runs runs of step, in Unit (std::milli, std::micro).
template <typename Unit>
double BestOf(int runs, const std::function<void()>& step) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        step();
        best = std::min(best, std::chrono::duration<double, Unit>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace bench
