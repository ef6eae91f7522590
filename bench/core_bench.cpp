// Micro-benchmarks of the program's fixed work: the fields of the three
// reports, the sampling, and the 30 frames drawn into memory.
#include <benchmark/benchmark.h>

#include <vector>

#include "console/fixed_field.h"
#include "plot/plot.h"
#include "sampling/sampling.h"
#include "screen/display.h"

namespace {

zcurve::ProgramState sampled() {
    zcurve::ProgramState state;
    zcurve::sampleCurve(state);
    return state;
}

// Times formatFixed over 204 values: 100 from RE, 100 from IM and the four limits. Sampling and
// filling the vector happen before the loop, so they stay out of the timing.
void formatFixedAllReportValues(benchmark::State& bench) {
    const zcurve::ProgramState state = sampled();
    std::vector<double> values(state.RE.data(), state.RE.data() + 100);
    values.insert(values.end(), state.IM.data(), state.IM.data() + 100);
    values.insert(values.end(), {state.REMIN, state.IMMIN, state.REMAX, state.IMMAX});
    for (auto _ : bench) {
        for (double v : values) benchmark::DoNotOptimize(zcurve::formatFixed(v));
    }
    // Counts single values, not passes: 10 iterations report 2040 items, so the rate is per
    // formatted field.
    bench.SetItemsProcessed(bench.iterations() * static_cast<benchmark::IterationCount>(values.size()));
}
BENCHMARK(formatFixedAllReportValues);

void sampleCurve(benchmark::State& bench) {
    zcurve::ProgramState state;
    for (auto _ : bench) {
        // The qualifier is needed: unqualified, the name would find this benchmark function
        // itself.
        zcurve::sampleCurve(state);
        benchmark::DoNotOptimize(state.RE(50));
    }
}
BENCHMARK(sampleCurve);

void thirtyFramesIntoMemory(benchmark::State& bench) {
    // Sampled once, ahead of the loop, so that only drawing is timed.
    zcurve::ProgramState state = sampled();
    state.ICOLF = 1;
    state.ICOLP = 14;
    zcurve::screen::MemoryDisplay display;
    zcurve::GraphicsSurface surface(display);
    for (auto _ : bench) {
        zcurve::drawPlot(state, surface);
        // Reads one pixel, row 202 and column 202 at 640 a row (index 129482), to keep the
        // drawing's result in use.
        benchmark::DoNotOptimize(surface.pixels()[202 * 640 + 202]);
    }
}
BENCHMARK(thirtyFramesIntoMemory);

}  // namespace

BENCHMARK_MAIN();
