#include "Bench.h"
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Entry {
    const char* name;
    BenchProc proc;
};

std::vector<Entry>& Registry() {
    static std::vector<Entry> registry;
    return registry;
}

}  // namespace

BenchRegistration::BenchRegistration(const char* name, BenchProc proc) {
    Registry().push_back({name, proc});
}

double BenchNow() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return double(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) / frequency;
}

const void* volatile g_benchSink;

void BenchKeep(const void* p) {
    g_benchSink = p;
}

void BenchPrint(const char* label, uint64_t ops, uint64_t bytesPerOp, double seconds) {
    double perSecond = double(ops) / seconds;
    if (bytesPerOp)
        printf("  %-44s %14.0f ops/s %10.1f MB/s\n", label, perSecond,
               perSecond * double(bytesPerOp) / 1e6);
    else
        printf("  %-44s %14.0f ops/s\n", label, perSecond);
    fflush(stdout);
}

// With arguments, runs only the benchmarks whose names contain one of them.
int main(int argc, char** argv) {
    for (const Entry& e : Registry()) {
        bool wanted = argc < 2;
        for (int i = 1; i < argc && !wanted; ++i)
            wanted = strstr(e.name, argv[i]) != nullptr;
        if (!wanted)
            continue;
        printf("%s\n", e.name);
        e.proc();
    }
    return 0;
}
