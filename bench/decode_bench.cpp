// Nanoseconds per unpacked packet, for each packet type.
#include "tracker/Decode.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace {

// Times one DecodePacket call per iteration on the same input, for the packet length given as the
// argument; items processed equals iterations, so each item is one packet.
void BM_DecodePacket(benchmark::State& state)
{
    const int length = static_cast<int>(state.range(0));
    std::array<std::uint8_t, PACKET_BUFFER_SIZE> raw{};
    // Each byte is (i * 37) & 0x7F, so its top bit is clear and the input is the same on every
    // run.
    for (int i = 0; i < PACKET_BUFFER_SIZE; ++i)
        raw[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 37) & 0x7F);
    std::array<std::uint8_t, PACKET_BUFFER_SIZE> decoded{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodePacket(raw.data(), decoded.data(), length));
        // Keeps the writes into `decoded` from being dropped as unused.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_DecodePacket)->Arg(NORMAL_LENGTH)->ArgName("normal");
BENCHMARK(BM_DecodePacket)->Arg(TARGET_POINT_LENGTH)->ArgName("target_point");
BENCHMARK(BM_DecodePacket)->Arg(UNCALIBRATED_LENGTH)->ArgName("uncalibrated");
