#include "Bench.h"
#include "EdCrashDialog.h"
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Entry {
    const char* name;
    BenchProc proc;
    bool onRequest;
};

// The exit code of a benchmark's process that printed no figure.
constexpr DWORD kMeasuredNothing = 4;
bool s_measured;

std::vector<Entry>& Registry() {
    static std::vector<Entry> registry;
    return registry;
}

// The child's argument: "--one NAME" runs that benchmark alone, in this
// process.
constexpr const char* kOneArgument = "--one";

// Runs one benchmark in a process of its own, with this one's standard
// handles, and waits for it. A benchmark that asserts or crashes ends its
// process (no crash dialog waits for a user: the child runs unattended) and
// the run goes on with the next. False when the child could not be
// started; else *code is its exit code (an exception's code when it
// crashed).
bool RunChild(const char* name, DWORD* code) {
    wchar_t program[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (!length || length >= MAX_PATH)
        return false;
    std::wstring command = L"\"" + std::wstring(program) + L"\" --one ";
    for (const char* c = name; *c; ++c)
        command += wchar_t(*c);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE h : {startup.hStdOutput, startup.hStdError})
        if (h && h != INVALID_HANDLE_VALUE)
            SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, INFINITE);
    *code = 1;
    GetExitCodeProcess(process.hProcess, code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

}  // namespace

BenchRegistration::BenchRegistration(const char* name, BenchProc proc, bool onRequest) {
    Registry().push_back({name, proc, onRequest});
}

void BenchMeasured() {
    s_measured = true;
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
    BenchMeasured();
    double perSecond = double(ops) / seconds;
    if (bytesPerOp)
        printf("  %-44s %14.0f ops/s %10.1f MB/s\n", label, perSecond,
               perSecond * double(bytesPerOp) / 1e6);
    else
        printf("  %-44s %14.0f ops/s\n", label, perSecond);
    fflush(stdout);
}

void BenchRunTogether(const std::vector<BenchSide>& sides, int rounds) {
    std::vector<uint64_t> batch(sides.size());
    std::vector<double> best(sides.size(), 0);
    for (size_t k = 0; k < sides.size(); ++k)
        for (uint64_t n = 16;; n *= 2) {
            const double start = BenchNow();
            sides[k].body(n);
            if (BenchNow() - start >= 0.25 || n >= (1ull << 40)) {
                batch[k] = n;
                break;
            }
        }
    for (int round = 0; round < rounds; ++round)
        for (size_t k = 0; k < sides.size(); ++k) {
            const double start = BenchNow();
            sides[k].body(batch[k]);
            const double seconds = BenchNow() - start;
            if (!round || seconds < best[k])
                best[k] = seconds;
        }
    for (size_t k = 0; k < sides.size(); ++k)
        BenchPrint(sides[k].label, batch[k], sides[k].bytesPerOp, best[k]);
}

// With arguments, runs only the benchmarks whose names contain one of them.
// Each benchmark runs in a process of its own, so that one that fails
// prints why and ends without taking the others with it; the run ends with
// a line naming the failed ones and exits with 1 when there were any.
int main(int argc, char** argv) {
    // Nobody is there to close a crash dialog.
    CrashDialogSetUnattended(true);
    if (argc == 3 && !strcmp(argv[1], kOneArgument)) {
        for (const Entry& e : Registry())
            if (!strcmp(e.name, argv[2])) {
                e.proc();
                if (!s_measured)
                    printf("  %s printed no figure\n", e.name);
                fflush(stdout);
                return s_measured ? 0 : int(kMeasuredNothing);
            }
        fprintf(stderr, "no benchmark named %s\n", argv[2]);
        return 2;
    }
    std::vector<const char*> failed;
    uint32_t ran = 0;
    for (const Entry& e : Registry()) {
        bool wanted = argc < 2 && !e.onRequest;
        for (int i = 1; i < argc && !wanted; ++i)
            wanted = strstr(e.name, argv[i]) != nullptr;
        if (!wanted)
            continue;
        printf("%s\n", e.name);
        fflush(stdout);
        ++ran;
        DWORD code = 0;
        const bool started = RunChild(e.name, &code);
        if (!started) {
            printf("  %s failed: could not start its process (error %lu)\n", e.name, (unsigned long)GetLastError());
        } else if (code == kMeasuredNothing) {
            printf("  %s failed: it measured nothing\n", e.name);
        } else if (code >= 0xC0000000u) {
            printf("  %s failed: crashed with exception 0x%08lx\n", e.name, (unsigned long)code);
        } else if (code) {
            printf("  %s failed: ended with code %lu\n", e.name, (unsigned long)code);
        }
        fflush(stdout);
        if (!started || code)
            failed.push_back(e.name);
    }
    printf("%u benchmarks ran, %u failed", ran, uint32_t(failed.size()));
    for (size_t i = 0; i < failed.size(); ++i)
        printf("%s%s", i ? ", " : ": ", failed[i]);
    printf("\n");
    return failed.empty() ? 0 : 1;
}
