#pragma once

// Runs the benchmarks with every complexity fitted on wall time.
// The benchmark library (1.7) picks a family's curve from the CPU time of the benchmark's own
// thread and fits the wall time to that same curve. Work done on the database's worker thread or
// in child processes costs that thread nothing, so a fill whose wall time grows tenfold per size
// read "(1)". Here the curve is chosen on wall time (the least-squares fit of the library's own
// curves, the same rule it applies to CPU time) and the CPU time is fitted to it. Each fit also
// carries the growth exponent between its two largest sizes, log(t2 / t1) / log(n2 / n1) on wall
// time, as the counter "exponent": 1.0 is linear.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace tarvo::bench {

namespace wall_time_fits {

using Run = benchmark::BenchmarkReporter::Run;

inline double curve(benchmark::BigO shape, double n)
{
    switch (shape) {
    case benchmark::oN:
        return n;
    case benchmark::oNSquared:
        return n * n;
    case benchmark::oNCubed:
        return n * n * n;
    case benchmark::oLogN:
        return std::log2(n);
    case benchmark::oNLogN:
        return n * std::log2(n);
    default:
        return 1.0;
    }
}

struct Fit {
    benchmark::BigO shape = benchmark::o1;
    double coefficient = 0;
    double rms = 0; // relative to the mean time, as the library reports it
};

// Least squares through the origin: coefficient = sum(t f) / sum(f f).
inline Fit fit(const std::vector<double>& n, const std::vector<double>& t, benchmark::BigO shape)
{
    double tf = 0, ff = 0, mean = 0;
    for (size_t i = 0; i < n.size(); ++i) {
        const double f = curve(shape, n[i]);
        tf += t[i] * f;
        ff += f * f;
        mean += t[i];
    }
    mean /= double(n.size());
    Fit out{shape, ff > 0 ? tf / ff : 0, 0};
    double squares = 0;
    for (size_t i = 0; i < n.size(); ++i) {
        const double d = t[i] - out.coefficient * curve(shape, n[i]);
        squares += d * d;
    }
    out.rms = mean > 0 ? std::sqrt(squares / double(n.size())) / mean : 0;
    return out;
}

inline Fit bestFit(const std::vector<double>& n, const std::vector<double>& t, benchmark::BigO asked)
{
    if (asked != benchmark::oAuto)
        return fit(n, t, asked);
    Fit best = fit(n, t, benchmark::o1);
    for (const benchmark::BigO shape :
         {benchmark::oLogN, benchmark::oN, benchmark::oNLogN, benchmark::oNSquared, benchmark::oNCubed}) {
        const Fit candidate = fit(n, t, shape);
        if (candidate.rms < best.rms)
            best = candidate;
    }
    return best;
}

// Hands every report to the reporter the command line chose, the complexity rows refitted.
class Reporter : public benchmark::BenchmarkReporter {
public:
    explicit Reporter(benchmark::BenchmarkReporter* inner) : inner_(inner) {}

    bool ReportContext(const Context& context) override { return inner_->ReportContext(context); }
    void Finalize() override { inner_->Finalize(); }

    void ReportRuns(const std::vector<Run>& reports) override
    {
        std::vector<Run> out = reports;
        for (Run& run : out) {
            if (run.run_type == Run::RT_Iteration) {
                if (run.complexity != benchmark::oNone && !run.error_occurred && run.iterations > 0)
                    measured_[run.family_index].push_back(run);
                continue;
            }
            const auto found = measured_.find(run.family_index);
            if (found == measured_.end() || found->second.size() < 2 || run.complexity == benchmark::oLambda)
                continue;
            if (run.report_big_o || run.report_rms)
                refit(run, found->second);
        }
        inner_->ReportRuns(out);
    }

private:
    static void refit(Run& row, const std::vector<Run>& runs)
    {
        std::vector<double> n, real, cpu;
        for (const Run& r : runs) {
            n.push_back(double(r.complexity_n));
            real.push_back(r.real_accumulated_time / double(r.iterations));
            cpu.push_back(r.cpu_accumulated_time / double(r.iterations));
        }
        const Fit onWall = bestFit(n, real, runs.front().complexity);
        const Fit onCpu = fit(n, cpu, onWall.shape);
        row.complexity = onWall.shape;
        if (row.report_big_o) {
            row.real_accumulated_time = onWall.coefficient;
            row.cpu_accumulated_time = onCpu.coefficient;
        } else {
            // The library scales every time by the unit when it prints; a relative error is not a time.
            const double unit = benchmark::GetTimeUnitMultiplier(runs.front().time_unit);
            row.real_accumulated_time = onWall.rms / unit;
            row.cpu_accumulated_time = onCpu.rms / unit;
        }
        // The growth between the two largest sizes, where a superlinear cost shows first.
        std::vector<size_t> order(n.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return n[x] < n[y]; });
        const size_t small = order[order.size() - 2], large = order.back();
        if (row.report_big_o && n[large] > n[small] && real[small] > 0 && real[large] > 0)
            row.counters["exponent"] = std::log(real[large] / real[small]) / std::log(n[large] / n[small]);
    }

    benchmark::BenchmarkReporter* inner_;
    std::map<int64_t, std::vector<Run>> measured_;
};

} // namespace wall_time_fits

// In place of benchmark::RunSpecifiedBenchmarks(), after benchmark::Initialize().
inline size_t runWithWallTimeFits()
{
    const std::unique_ptr<benchmark::BenchmarkReporter> display(benchmark::CreateDefaultDisplayReporter());
    wall_time_fits::Reporter reporter(display.get());
    return benchmark::RunSpecifiedBenchmarks(&reporter);
}

} // namespace tarvo::bench
