#pragma once
#include <cstdint>
#include <functional>
#include <vector>

// A benchmark is a function registered with BENCH(name); it measures its
// operations with BenchRun, which repeats a body until enough time has
// passed to trust the figure and prints one line per measured operation.
using BenchProc = void (*)();

struct BenchRegistration {
    BenchRegistration(const char* name, BenchProc proc, bool onRequest = false);
};

#define BENCH(name)                                                  \
    static void Bench_##name();                                      \
    static BenchRegistration BenchReg_##name(#name, Bench_##name);   \
    static void Bench_##name()

// A benchmark that needs what only its own runner gives it (a script that
// names its input files): left out of a plain run, run when an argument
// names it.
#define BENCH_ON_REQUEST(name)                                             \
    static void Bench_##name();                                            \
    static BenchRegistration BenchReg_##name(#name, Bench_##name, true);   \
    static void Bench_##name()

// Seconds since an arbitrary start, from the performance counter.
double BenchNow();

// Keeps the compiler from dropping a result that nothing else reads.
void BenchKeep(const void* p);

// Calls body(n) with growing batch sizes n until a batch takes at least a
// quarter of a second, then prints operations per second and, when each
// operation handles bytesPerOp bytes, megabytes per second.
template <class Body>
void BenchRun(const char* label, uint64_t bytesPerOp, Body&& body);

void BenchPrint(const char* label, uint64_t ops, uint64_t bytesPerOp, double seconds);

// Says that the benchmark printed a figure. BenchPrint says it; a benchmark
// that prints its figures its own way calls it beside them. One that ends
// without having said it (no server, no device, no input) measured nothing
// and is counted as failed.
void BenchMeasured();

// Operations measured side by side: each body's batch is sized as BenchRun
// sizes it, then the batches run in turn, rounds times over, and each line
// prints the best round. On a shared machine other processes only ever
// slow a round down, and they slow the operations compared alike.
struct BenchSide {
    const char* label;
    uint64_t bytesPerOp;
    std::function<void(uint64_t)> body;
};
void BenchRunTogether(const std::vector<BenchSide>& sides, int rounds = 6);

template <class Body>
void BenchRun(const char* label, uint64_t bytesPerOp, Body&& body) {
    for (uint64_t n = 16;; n *= 2) {
        double start = BenchNow();
        body(n);
        double seconds = BenchNow() - start;
        if (seconds >= 0.25 || n >= (1ull << 40)) {
            BenchPrint(label, n, bytesPerOp, seconds);
            return;
        }
    }
}
