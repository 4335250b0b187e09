// The basin command's grid algorithms on generated terrain (bench/README.md,
// "Basin"): conditioning (fill, directions, accumulation) at several grid
// sizes, to see that its time per cell stays nearly flat, and the cost of
// one more point: snapping, tracing its basin and measuring its path.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "basin/basin_trace.h"
#include "basin/conditioning.h"

namespace {

// Terrain falling south with rough noise (pits, flats where the noise
// rounds alike) of a fixed generator, the same on every run.
elevation_grid terrain(std::size_t side) {
  elevation_grid grid;
  grid.width = grid.height = side;
  grid.dx = grid.dy = 30;
  grid.z.resize(side * side);
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (std::size_t r = 0; r < side; ++r) {
    for (std::size_t c = 0; c < side; ++c) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      const float noise = static_cast<float>(state % 1000) / 200.0f;  // 0 to 5 m, in steps of 5 mm
      grid.z[r * side + c] = static_cast<float>(side - r) * 0.1f + noise;
    }
  }
  return grid;
}

void BM_Condition(benchmark::State& state) {
  const std::size_t side = static_cast<std::size_t>(state.range(0));
  const elevation_grid original = terrain(side);
  for (auto _ : state) {
    state.PauseTiming();
    elevation_grid dem = original;
    state.ResumeTiming();
    flow_grid flow = condition(dem);
    benchmark::DoNotOptimize(flow.accumulation.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(side * side));
  state.counters["cells"] = static_cast<double>(side * side);
}
BENCHMARK(BM_Condition)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

// One point of --points: the outlet snapped within two cells, the basin
// traced (and its marks cleared), the longest path followed and measured.
// The point is the cell of the south edge with the largest basin; its
// basin's cells are a counter.
void BM_OnePoint(benchmark::State& state) {
  const std::size_t side = static_cast<std::size_t>(state.range(0));
  elevation_grid dem = terrain(side);
  flow_grid flow = condition(dem);
  std::size_t largest = (side - 1) * side;
  for (std::size_t cell = largest; cell < side * side; ++cell) {
    if (flow.accumulation[cell] > flow.accumulation[largest]) largest = cell;
  }
  const double row = static_cast<double>(largest / side) + 0.5;
  const double column = static_cast<double>(largest % side) + 0.5;
  std::uint64_t cells = 0;
  for (auto _ : state) {
    const std::size_t outlet = snap_outlet(flow, row, column, 60);
    const basin_extent basin = trace_basin(flow, outlet);
    const ten_eighty_five measured = measure_path(flow, dem.z, flow_path(flow, basin));
    clear_marks(flow, basin);
    benchmark::DoNotOptimize(measured.slope);
    cells = basin.cells;
  }
  state.counters["basin_cells"] = static_cast<double>(cells);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(cells));
}
BENCHMARK(BM_OnePoint)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
