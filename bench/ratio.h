// Runs the registered benchmarks and prints, after the usual table, one line
// per comparison: "<case>: ratio R" with R = our time / the reference's,
// each side's fastest run (runs repeated in rounds share a machine whose
// neighbours come and go; the fastest is the least disturbed).
// Name each pair "<case>:ours" and "<case>:reference"; thread-count and
// time-type suffixes added by the library are ignored for pairing. A case
// may also have a second reference, "<case>:luajit" (LuaJIT's interpreter):
// its ratio follows on the same line. A role "reference_<what>" is a further
// reference for the same ours: its line is "<case>_<what>: ratio R".
// A figure that has a limit rather than a reference is reported with
// ReportLimit: its line gives R = the figure / its limit.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace solvane_bench {

// Figures measured against a limit, printed among the ratio lines.
struct LimitRatio {
    std::string name;
    double ratio;
};
inline std::vector<LimitRatio>& LimitRatios()
{
    static std::vector<LimitRatio> ratios;
    return ratios;
}
// Keeps the last report of each name (a benchmark may run more than once).
inline void ReportLimit(const std::string& name, double figure, double limit)
{
    for (LimitRatio& r : LimitRatios()) {
        if (r.name == name) {
            r.ratio = figure / limit;
            return;
        }
    }
    LimitRatios().push_back({name, figure / limit});
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : benchmark::ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const std::string& name = run.run_name.function_name;
            size_t colon = name.rfind(':');
            if (colon == std::string::npos) continue;
            std::string key = name.substr(0, colon);
            std::string role = name.substr(colon + 1);
            const bool further = role.rfind("reference_", 0) == 0;
            if (role != "ours" && role != "reference" && role != "luajit" && !further) continue;
            if (!m_Cases.count(key)) m_Order.push_back(key);
            Times& t = m_Cases[key];
            double& best = role == "ours"        ? t.ours
                           : role == "reference" ? t.reference
                           : further             ? t.further[role.substr(10)]
                                                 : t.luajit;
            const double time = run.GetAdjustedRealTime();
            if (best <= 0 || time < best) best = time;
        }
    }

    // Cases missing either side are left out.
    void PrintRatios() const
    {
        std::cout.flush();
        for (const std::string& key : m_Order) {
            const Times& t = m_Cases.at(key);
            if (t.ours <= 0) continue;
            if (t.reference > 0) {
                const double ratio = t.ours / t.reference;
                if (t.luajit > 0)
                    std::printf("%s: ratio %.2f, against LuaJIT's interpreter %.2f\n", key.c_str(), ratio,
                                t.ours / t.luajit);
                else
                    std::printf("%s: ratio %.2f\n", key.c_str(), ratio);
            }
            for (const auto& [what, time] : t.further)
                if (time > 0) std::printf("%s_%s: ratio %.2f\n", key.c_str(), what.c_str(), t.ours / time);
        }
        for (const LimitRatio& r : LimitRatios()) std::printf("%s: ratio %.2f\n", r.name.c_str(), r.ratio);
        std::fflush(stdout);
    }

private:
    struct Times {
        double ours = 0, reference = 0, luajit = 0;  // fastest run; 0 before any
        std::map<std::string, double> further;       // by what follows "reference_"
    };
    std::map<std::string, Times> m_Cases;
    std::vector<std::string> m_Order;
};

// A benchmark main that ends with the ratio lines.
inline int RunBenchmarksWithRatios(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintRatios();
    return 0;
}

} // namespace solvane_bench
