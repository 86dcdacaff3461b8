// The fuzz executable: a coverage-guided loop in one process over the
// targets of the parsers of outside input.
//
//   VtFuzz.exe list [--shard K/N [--times FILE]]
//   VtFuzz.exe run TARGET [--runs N] [--seconds S] [--seed N] [--corpus DIR]
//                         [--findings DIR] [--slow-ms N] [--hang-s N]
//                         [--keep-going [--state DIR]]
//   VtFuzz.exe replay TARGET FILE-OR-DIR...
//   VtFuzz.exe check TARGET [--corpus DIR] [--runs N] [--seconds S]
//   VtFuzz.exe minimise TARGET FILE
//   VtFuzz.exe selftest
//
// "run" fuzzes until the count or the time is reached; "replay" runs the
// given inputs once each; "check" (the test run's) replays the corpus and
// then runs a fixed count of inputs from a fixed seed, stopping early at a
// time bound (60 s from its start unless --seconds says otherwise) on a
// machine too loaded to reach the count: a slow check is cut short, never
// failed. A finding ends the process after
// the input is written to the findings folder and, when short, printed in
// hexadecimal; its exit code tells the kind: 2 a crash (a stack or heap
// overrun among them), 3 an assertion, 4 memory past the heap's limit, 5 an
// input over the hang limit, 6 a leak, 7 a damaged heap block.
//
// "run --keep-going" records a finding and goes on: the run becomes a
// supervisor of worker processes, each a "run" of its own. A worker's
// finding ends only that worker (its input kept and its report printed, as
// always); the supervisor logs it and starts the next worker with the next
// seed, until the run's count or time is spent. The workers share a state
// folder (--state; by default one under the findings folder, emptied at the
// start): the coverage seen so far and the corpus, so that the next worker
// takes them up without running the corpus again. A finding in the first
// worker's load of the seeds and kept corpus, before there is any state,
// starts that load again (a step that ran over its bound on a loaded
// machine may not do so twice); the third in a row ends the run: every
// worker would meet it there.
#include "ExePump.h"
#include "Fuzz.h"
#include "FuzzMutate.h"
#include "TestShard.h"
#include "TestStartMark.h"
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

std::vector<FuzzTarget>& Registry() {
    static std::vector<FuzzTarget> targets;
    return targets;
}

const FuzzTarget* s_target;
// The input being run, kept apart from the target's copy, which the target
// may have overwritten by the time it fails.
FuzzBytes s_current;
std::string s_findings = ".";
volatile LONG64 s_started;  // tick count when the input began; 0 between inputs
uint32_t s_hangMs = 10000;
// The test run's hang limit: only an input that never ends reaches it. A
// slow input on a loaded machine (an image of the largest size that a
// header of a few bytes asks for took 12 s at a load average of 38) is no
// finding there.
constexpr uint32_t kCheckHangMs = 300000;
volatile LONG s_reporting;
// The folder shared by the workers of a kept-going run ("" outside one),
// and the session the tally is written from.
std::string s_state;
struct Session;
Session* s_session;

// The exit code tells the kind of finding, for scripts that minimise an
// input by the finding it keeps making.
UINT FindingCode(const char* kind) {
    static const char* const kKinds[] = {"crash", "assertion", "memory", "hang", "leak", "heap"};
    for (UINT i = 0; i < std::size(kKinds); ++i)
        if (!strcmp(kind, kKinds[i]))
            return 2 + i;
    return 2;
}

uint32_t Hash(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 16777619u;
    return h;
}

// Written with the system's calls alone: the heap may be what failed.
void SaveCurrent(const char* kind, char* path, size_t pathSize) {
    const char* name = s_target ? s_target->name : "none";
    snprintf(path, pathSize, "%s\\%s-%s-%08x.bin", s_findings.c_str(), kind, name,
             unsigned(Hash(s_current.data(), s_current.size())));
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        snprintf(path, pathSize, "(not written: error %lu)", GetLastError());
        return;
    }
    DWORD written = 0;
    WriteFile(file, s_current.data(), DWORD(s_current.size()), &written, nullptr);
    CloseHandle(file);
}

void PrintCurrent() {
    if (s_current.size() > 512) {
        fprintf(stderr, "input: %zu bytes\n", s_current.size());
        return;
    }
    fprintf(stderr, "input (%zu bytes):", s_current.size());
    for (size_t i = 0; i < s_current.size(); ++i)
        fprintf(stderr, "%s%02x", i % 32 ? "" : "\n  ", s_current[i]);
    fprintf(stderr, "\n");
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* pointers) {
    DWORD code = pointers->ExceptionRecord->ExceptionCode;
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_IN_PAGE_ERROR:
    case 0xC0000374:  // heap corruption
    case 0xC0000409:  // stack buffer overrun
        break;
    default:
        return EXCEPTION_CONTINUE_SEARCH;
    }
    char detail[160];
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    if (code == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2)
        snprintf(detail, sizeof(detail), "exception %08lx at %p: %s of %p", code, record->ExceptionAddress,
                 record->ExceptionInformation[0] == 1 ? "write" : "read",
                 reinterpret_cast<void*>(record->ExceptionInformation[1]));
    else
        snprintf(detail, sizeof(detail), "exception %08lx at %p", code, record->ExceptionAddress);
    FuzzReportFinding("crash", detail);
}

DWORD WINAPI Watchdog(void*) {
    for (;;) {
        Sleep(100);
        LONG64 started = s_started;
        if (started && GetTickCount64() - uint64_t(started) > s_hangMs) {
            char detail[64];
            snprintf(detail, sizeof(detail), "an input ran over %u ms", unsigned(s_hangMs));
            FuzzReportFinding("hang", detail);
        }
    }
}

// The bucket of a hit count: a path taken once, twice, a few or many times
// is a different path.
inline uint8_t Bucket(uint8_t count) {
    if (count <= 3)
        return uint8_t(1u << (count - 1));  // 1, 2, 4
    if (count <= 7)
        return 8;
    if (count <= 15)
        return 16;
    if (count <= 31)
        return 32;
    if (count <= 127)
        return 64;
    return 128;
}

// The test run's bound on one target's check, in seconds. The slowest
// target (terrain-texture) ran its count in 13 s with the other tests
// beside it on a quiet 8-core machine, and in 82 s on one whose load
// average was 33-44: the bound cuts only where the machine is that slow.
constexpr double kCheckSeconds = 60;

// The corpus's share of memory.
constexpr size_t kCorpusMaxBytes = size_t(256) << 20;

struct Session {
    const FuzzTarget* target;
    uint8_t seen[kFuzzMapSize] = {};
    uint32_t edges = 0;
    uint64_t inputs = 0;
    uint64_t slow = 0;
    uint32_t slowMs = 1000;
    FuzzCorpus corpus;
    size_t corpusBytes = 0;
    std::vector<FuzzBytes> dictionary;
    // A worker of a kept-going run writes what it learns to the state
    // folder once its corpus is loaded.
    bool stateReady = false;
};

// ---- The state that a kept-going run's workers share ----

// Written whole or not at all: a worker may end at any moment, so the
// file is written under another name first.
void StateWrite(const std::string& path, const void* data, size_t size) {
    const std::string temporary = path + ".new";
    HANDLE file =
        CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "VtFuzz: cannot write %s (error %lu)\n", temporary.c_str(), GetLastError());
        return;
    }
    DWORD written = 0;
    const bool ok = WriteFile(file, data, DWORD(size), &written, nullptr) && written == size;
    CloseHandle(file);
    if (ok)
        MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

void StateSaveSeen(const Session& s) {
    if (!s_state.empty() && s.stateReady)
        StateWrite(s_state + "\\seen.bin", s.seen, sizeof(s.seen));
}

// Entries are named by their place in the corpus: an entry that takes the
// place of another past the corpus's share of memory writes over its file.
void StateSaveEntry(const Session& s, size_t index) {
    if (s_state.empty() || !s.stateReady)
        return;
    char name[32];
    snprintf(name, sizeof(name), "\\corpus\\%08zu.bin", index);
    StateWrite(s_state + name, s.corpus[index].data(), s.corpus[index].size());
}

// The worker's counts, read by the supervisor when the worker has ended.
// Written with the system's calls and the stack alone: the heap may be
// what failed.
void StateWriteTally() {
    if (s_state.empty() || !s_session)
        return;
    const Session& s = *s_session;
    char path[MAX_PATH], text[96];
    snprintf(path, sizeof(path), "%s\\tally", s_state.c_str());
    const int n = snprintf(text, sizeof(text), "%llu %u %zu %llu\n", (unsigned long long)s.inputs,
                           unsigned(s.edges), s.corpus.size(), (unsigned long long)s.slow);
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, text, DWORD(n), &written, nullptr);
    CloseHandle(file);
}

// Runs one input; true when it reached an edge, or an edge's count bucket,
// that no input before it did.
bool RunOne(Session* s, const FuzzBytes& input) {
    s_current = input;
    uint8_t* block = FuzzHeapInputBlock(input.data(), input.size());
    FuzzCoverageReset();
    size_t liveBefore = FuzzHeapLive();
    LARGE_INTEGER t0, t1, frequency;
    QueryPerformanceCounter(&t0);
    // Counted before it runs: an input that ends the process was run too.
    ++s->inputs;
    InterlockedExchange64(&s_started, LONG64(GetTickCount64()));
    s->target->run(block, input.size());
    InterlockedExchange64(&s_started, 0);
    QueryPerformanceCounter(&t1);
    QueryPerformanceFrequency(&frequency);
    FuzzHeapFreeInputBlock(block);

    double ms = double(t1.QuadPart - t0.QuadPart) * 1000.0 / double(frequency.QuadPart);
    if (ms > s->slowMs) {
        ++s->slow;
        char path[MAX_PATH];
        SaveCurrent("slow", path, sizeof(path));
        fprintf(stderr, "Fuzz finding: slow input in %s: %.0f ms, kept as %s\n", s->target->name, ms, path);
    }
    bool fresh = false;
    const uint8_t* map = FuzzCoverageMap();
    for (uint32_t i = 0; i < kFuzzMapSize; i += 8) {
        uint64_t word;
        memcpy(&word, map + i, 8);
        if (!word)
            continue;
        for (uint32_t k = i; k < i + 8; ++k) {
            if (!map[k])
                continue;
            uint8_t b = Bucket(map[k]);
            if (b & ~s->seen[k]) {
                if (!s->seen[k])
                    ++s->edges;
                s->seen[k] |= b;
                fresh = true;
            }
        }
    }
    // The map is read first: the second run below would add to its counts.
    size_t liveAfter = FuzzHeapLive();
    if (liveAfter > liveBefore && !s->target->asyncIo) {
        // A cache filled at first use grows once; a leak grows every time.
        // A run may also leave state behind that the next run of the
        // session takes down (what the world made while a loaded machine
        // drew fewer frames): that grows once more, then holds, so the
        // input runs twice more and a leak is growth on both.
        size_t grew = 0;
        for (int pass = 0; pass < 2; ++pass) {
            uint8_t* again = FuzzHeapInputBlock(input.data(), input.size());
            const size_t before = FuzzHeapLive();
            if (pass == 1)
                FuzzHeapTrackStart();
            s->target->run(again, input.size());
            FuzzHeapFreeInputBlock(again);
            grew = FuzzHeapLive() > before ? FuzzHeapLive() - before : 0;
            if (!grew)
                break;
        }
        if (grew) {
            FuzzHeapTrackReport(true);
            char detail[96];
            snprintf(detail, sizeof(detail), "%zu bytes stay allocated after each run of the input", grew);
            FuzzReportFinding("leak", detail);
        }
        FuzzHeapTrackReport(false);
    }

    if (fresh)
        StateSaveSeen(*s);
    return fresh;
}

bool ReadInput(const std::filesystem::path& path, FuzzBytes* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Every file of a folder, in name order (a missing folder has none).
std::vector<std::filesystem::path> FilesOf(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        for (const auto& entry : std::filesystem::directory_iterator(path, error))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
    } else if (std::filesystem::is_regular_file(path, error)) {
        files.push_back(path);
    }
    return files;
}

const FuzzTarget* FindTarget(const char* name) {
    for (const FuzzTarget& t : Registry())
        if (!strcmp(t.name, name))
            return &t;
    if (!strcmp(FuzzSelfCheckTarget().name, name))
        return &FuzzSelfCheckTarget();
    fprintf(stderr, "VtFuzz: no target '%s' (VtFuzz.exe list names them)\n", name);
    return nullptr;
}

void StartSession(Session* s, const FuzzTarget* target) {
    s->target = target;
    s_target = target;
    // The pump registry is made at its first use, which may be a worker's
    // first turn at any moment: made here, it never falls inside an input's
    // leak check.
    ExePumpCount();
    if (target->setUp)
        target->setUp();
    if (target->dictionary)
        for (const FuzzWord* word = target->dictionary; word->bytes; ++word)
            s->dictionary.push_back(FuzzBytes(word->bytes, word->bytes + word->size));
}

// Seeds, then the kept corpus: every one is run, and kept.
void LoadCorpus(Session* s, const std::string& corpusDir) {
    std::vector<FuzzBytes> start;
    if (s->target->seeds)
        s->target->seeds(&start);
    if (!corpusDir.empty())
        for (const auto& file : FilesOf(std::filesystem::path(corpusDir) / s->target->name)) {
            FuzzBytes bytes;
            if (ReadInput(file, &bytes))
                start.push_back(std::move(bytes));
        }
    if (start.empty())
        start.push_back(FuzzBytes());
    for (FuzzBytes& input : start) {
        if (input.size() > s->target->maxSize)
            input.resize(s->target->maxSize);
        RunOne(s, input);
        s->corpus.emplace_back(input.begin(), input.end());
        s->corpusBytes += input.size();
    }
}

// A later worker of a kept-going run takes up the coverage and the corpus
// that the workers before it left, without running the corpus again;
// false when there is nothing to take up (the run's first worker).
bool StateResume(Session* s) {
    FuzzBytes seen;
    if (!ReadInput(s_state + "\\seen.bin", &seen) || seen.size() != sizeof(s->seen))
        return false;
    memcpy(s->seen, seen.data(), sizeof(s->seen));
    s->edges = uint32_t(std::count_if(std::begin(s->seen), std::end(s->seen), [](uint8_t b) { return b != 0; }));
    for (const auto& file : FilesOf(s_state + "\\corpus")) {
        FuzzBytes bytes;
        if (file.extension() != ".bin" || !ReadInput(file, &bytes))
            continue;
        s->corpus.emplace_back(bytes.begin(), bytes.end());
        s->corpusBytes += bytes.size();
    }
    if (s->corpus.empty())
        s->corpus.emplace_back();
    s->stateReady = true;
    return true;
}

// The first worker, once its seeds and kept corpus have run, leaves them
// and their coverage for the workers after it.
void StateSaveAll(Session* s) {
    if (s_state.empty())
        return;
    s->stateReady = true;
    for (size_t i = 0; i < s->corpus.size(); ++i)
        StateSaveEntry(*s, i);
    StateSaveSeen(*s);
}

// Fresh inputs until the count is run or the tick count reaches the
// deadline (0: none), whichever comes first; returns how many ran.
uint64_t Fuzz(Session* s, uint64_t runs, ULONGLONG deadline, uint64_t seed, bool progress) {
    FuzzRandom random{seed * 0x9E3779B97F4A7C15ull + 1};
    FuzzMutateContext context{&random, &s->corpus, &s->dictionary, s->target->maxSize};
    ULONGLONG start = GetTickCount64();
    ULONGLONG lastPrint = start;
    uint64_t done = 0;
    FuzzBytes input;
    while (done < runs) {
        ULONGLONG now = GetTickCount64();
        if (deadline && now >= deadline)
            break;
        if (progress && now - lastPrint >= 10000) {
            lastPrint = now;
            double elapsed = double(now - start) / 1000.0;
            printf("%s: %llu inputs, %.0f/s, %u edges, corpus %zu\n", s->target->name,
                   (unsigned long long)s->inputs, double(done) / elapsed, unsigned(s->edges), s->corpus.size());
            fflush(stdout);
            StateWriteTally();
        }
        // A stage: the parent runs once with its comparisons recorded, then
        // its mutants use them.
        size_t parent = random.Below(uint32_t(s->corpus.size()));
        FuzzBytes original(s->corpus[parent].begin(), s->corpus[parent].end());
        FuzzCmpEnable(true);
        RunOne(s, original);
        FuzzCmpEnable(false);
        ++done;
        // The deadline is looked at before every input: a slow target's
        // stage may take many seconds.
        for (int k = 0; k < 32 && done < runs && !(deadline && GetTickCount64() >= deadline); ++k, ++done) {
            input = original;
            FuzzMutate(&input, context);
            // Past the corpus's share of memory an input that found an edge
            // takes the place of a random entry.
            if (RunOne(s, input)) {
                if (s->corpusBytes + input.size() <= kCorpusMaxBytes) {
                    s->corpus.emplace_back(input.begin(), input.end());
                    s->corpusBytes += input.size();
                    StateSaveEntry(*s, s->corpus.size() - 1);
                } else {
                    const size_t index = random.Below(uint32_t(s->corpus.size()));
                    FuzzCorpusEntry& old = s->corpus[index];
                    s->corpusBytes += input.size() - old.size();
                    old.assign(input.begin(), input.end());
                    StateSaveEntry(*s, index);
                }
            }
        }
    }
    return done;
}

// One line, the run's last; "cut" tells a check stopped by its time bound.
void PrintSummary(const Session& s, double seconds, const std::string& cut = "") {
    printf("%s: %llu inputs in %.1f s (%.0f/s), %u edges, corpus %zu, %llu slow%s\n", s.target->name,
           (unsigned long long)s.inputs, seconds, seconds > 0 ? double(s.inputs) / seconds : 0.0,
           unsigned(s.edges), s.corpus.size(), (unsigned long long)s.slow, cut.c_str());
    fflush(stdout);
    StateWriteTally();
}

// A word of a command line, quoted as the C runtime reads it back.
std::string Quoted(const std::string& word) {
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        // Backslashes count only before a quote, where each is doubled and
        // the quote escaped.
        out.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(2 * slashes, '\\');  // before the closing quote
    return out + "\"";
}

// The counts a worker left: inputs, edges, corpus, slow.
struct Tally {
    unsigned long long inputs = 0, slow = 0;
    unsigned edges = 0;
    size_t corpus = 0;
};

Tally ReadTally() {
    Tally t;
    FuzzBytes bytes;
    if (ReadInput(s_state + "\\tally", &bytes)) {
        const std::string text(bytes.begin(), bytes.end());
        sscanf(text.c_str(), "%llu %u %zu %llu", &t.inputs, &t.edges, &t.corpus, &t.slow);
    }
    return t;
}

// "run --keep-going": workers one after another, each a "run" of this
// executable with the arguments given (its output in this one's), until
// the count or the time is spent; a worker's finding is logged and the
// next worker starts with the next seed.
int KeepGoing(const FuzzTarget* target, const std::vector<std::string>& passed, uint64_t runs, double seconds,
              uint64_t seed) {
    if (runs == ~0ull && seconds <= 0)
        seconds = 60;
    std::error_code error;
    std::filesystem::remove_all(s_state, error);
    std::filesystem::create_directories(std::filesystem::path(s_state) / "corpus", error);
    if (error) {
        fprintf(stderr, "VtFuzz: cannot make the state folder %s: %s\n", s_state.c_str(), error.message().c_str());
        return 1;
    }
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof(exe));
    // The workers write where this process writes.
    HANDLE self = GetCurrentProcess(), out = nullptr, err = nullptr;
    DuplicateHandle(self, GetStdHandle(STD_OUTPUT_HANDLE), self, &out, 0, TRUE, DUPLICATE_SAME_ACCESS);
    DuplicateHandle(self, GetStdHandle(STD_ERROR_HANDLE), self, &err, 0, TRUE, DUPLICATE_SAME_ACCESS);

    const ULONGLONG start = GetTickCount64();
    const ULONGLONG deadline = seconds > 0 ? start + ULONGLONG(seconds * 1000) : 0;
    unsigned long long inputs = 0, slow = 0;
    uint32_t workers = 0, findings = 0;
    DWORD lastFinding = 0;
    // Findings in the load of the seeds and kept corpus in a row.
    constexpr uint32_t kLoadTries = 3;
    uint32_t loadFindings = 0;
    Tally tally;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        // A worker of less than a second would spend it setting up.
        if ((deadline && now + 1000 > deadline) || inputs >= runs)
            break;
        const uint64_t workerSeed = seed + workers;
        std::string line = Quoted(exe) + " run " + target->name;
        for (const std::string& a : passed)
            line += " " + Quoted(a);
        line += " --seed " + std::to_string(workerSeed) + " --state " + Quoted(s_state);
        if (deadline)
            line += " --seconds " + std::to_string(double(deadline - now) / 1000.0);
        if (runs != ~0ull)
            line += " --runs " + std::to_string(runs - inputs);
        DeleteFileA((s_state + "\\tally").c_str());
        printf("keep-going: worker %u, seed %llu\n", unsigned(workers + 1), (unsigned long long)workerSeed);
        fflush(stdout);
        fflush(stderr);

        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION process = {};
        std::vector<char> text(line.begin(), line.end());
        text.push_back(0);
        if (!CreateProcessA(nullptr, text.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
            fprintf(stderr, "VtFuzz: cannot start a worker (error %lu): %s\n", GetLastError(), line.c_str());
            return 1;
        }
        DWORD code = 1;
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        ++workers;
        tally = ReadTally();
        inputs += tally.inputs;
        slow += tally.slow;
        if (code == 0)
            continue;  // its count or time spent: the loop's test ends the run
        // Code 1 is a worker that could not start its run (its arguments,
        // its target); any other ending is a finding, kept by the worker if
        // it was one of ours (2-7), or a crash the worker could not report.
        if (code == 1) {
            fprintf(stderr, "VtFuzz: worker %u could not run (code 1): the run stops\n", unsigned(workers));
            return 1;
        }
        ++findings;
        lastFinding = code;
        FuzzBytes seen;
        if (!ReadInput(s_state + "\\seen.bin", &seen)) {
            if (++loadFindings == kLoadTries) {
                printf("keep-going: finding %u (code %lu) came in the load of the seeds and the kept corpus, as "
                       "the %u before it did, which every worker would meet: the run stops\n",
                       unsigned(findings), code, unsigned(kLoadTries - 1));
                break;
            }
            printf("keep-going: finding %u (code %lu) came in the load of the seeds and the kept corpus; the next "
                   "worker loads them again\n",
                   unsigned(findings), code);
            fflush(stdout);
            continue;
        }
        loadFindings = 0;
        printf("keep-going: finding %u (code %lu) after %llu inputs of seed %llu, %llu inputs in %.0f s so far; "
               "the run goes on\n",
               unsigned(findings), code, tally.inputs, (unsigned long long)workerSeed, inputs,
               double(GetTickCount64() - start) / 1000.0);
        fflush(stdout);
    }
    const double elapsed = double(GetTickCount64() - start) / 1000.0;
    printf("%s: %llu inputs in %.1f s (%.0f/s), %u edges, corpus %zu, %llu slow; kept going: %u workers, %u "
           "findings\n",
           target->name, inputs, elapsed, elapsed > 0 ? double(inputs) / elapsed : 0.0, tally.edges, tally.corpus,
           slow, unsigned(workers), unsigned(findings));
    fflush(stdout);
    // The last finding's kind, as a run that ends at a finding tells it.
    return !findings ? 0 : lastFinding >= 2 && lastFinding <= 7 ? int(lastFinding) : 2;
}

// The temporary files of this process's children, named for this process:
// a self-check and a minimisation may run at once in one prefix.
std::string ChildStem() {
    char folder[MAX_PATH];
    GetTempPathA(sizeof(folder), folder);
    return std::string(folder) + "VtFuzzChild-" + std::to_string(GetCurrentProcessId());
}

// This executable run in a child process with the given arguments: its
// exit code. With output given, the child's output goes there.
DWORD RunChild(const std::string& arguments, std::string* output = nullptr) {
    const std::string stem = ChildStem();
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof(exe));
    std::string line = std::string("\"") + exe + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    const std::string outputFile = stem + ".txt";
    HANDLE nul = output ? CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherit, CREATE_ALWAYS, 0, nullptr)
                        : CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    startup.hStdOutput = startup.hStdError = nul;
    PROCESS_INFORMATION process = {};
    std::vector<char> text(line.begin(), line.end());
    text.push_back(0);
    DWORD code = 1;
    if (CreateProcessA(nullptr, text.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(nul);
    if (output) {
        std::ifstream in(outputFile, std::ios::binary);
        output->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        in.close();
        DeleteFileA(outputFile.c_str());
    }
    return code;
}

// One replay of the input in a child process: its exit code (2 and up for a
// finding of that kind).
DWORD ReplayInChild(const char* target, const FuzzBytes& input, std::string* output = nullptr) {
    char folder[MAX_PATH];
    GetTempPathA(sizeof(folder), folder);
    const std::string file = ChildStem() + ".bin";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
    }
    const DWORD code = RunChild(std::string("replay ") + target + " \"" + file + "\" --findings \"" + folder + ".\"",
                                output);
    DeleteFileA(file.c_str());
    return code;
}

// Whether the child's report names the call it planted its fault behind:
// the address printed after kFuzzPlantedCall stands among the words of
// another line (the leak's "still allocated" line, the assertion's
// callers).
bool NamesPlantedCall(const std::string& output) {
    std::istringstream lines(output);
    std::string line, planted;
    std::vector<std::string> others;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind(kFuzzPlantedCall, 0) == 0)
            planted = line.substr(sizeof(kFuzzPlantedCall));
        else
            others.push_back(line);
    }
    if (planted.empty())
        return false;
    for (const std::string& other : others) {
        std::istringstream words(other);
        std::string word;
        while (words >> word)
            if (word == planted)
                return true;
    }
    return false;
}

// Cuts pieces out of a finding's input, halves first, as long as the same
// kind of finding stays; writes the result beside it as ".min".
int Minimise(const char* target, const std::string& path) {
    FuzzBytes input;
    if (!ReadInput(path, &input)) {
        fprintf(stderr, "VtFuzz: cannot read %s\n", path.c_str());
        return 1;
    }
    DWORD code = ReplayInChild(target, input);
    if (code < 2) {
        fprintf(stderr, "VtFuzz: %s makes no finding in %s (code %lu)\n", path.c_str(), target, code);
        return 1;
    }
    // Bytes set to 0 where the finding stays: what is left shows the bytes
    // that matter (offsets and sizes keep their places).
    for (size_t at = 0; at < input.size(); ++at) {
        if (!input[at])
            continue;
        FuzzBytes candidate = input;
        candidate[at] = 0;
        if (ReplayInChild(target, candidate) == code)
            input = std::move(candidate);
    }
    for (size_t chunk = input.size() / 2; chunk >= 1; chunk /= 2) {
        for (size_t at = 0; at < input.size();) {
            FuzzBytes candidate = input;
            size_t end = std::min(input.size(), at + chunk);
            candidate.erase(candidate.begin() + ptrdiff_t(at), candidate.begin() + ptrdiff_t(end));
            if (ReplayInChild(target, candidate) == code)
                input = std::move(candidate);
            else
                at += chunk;
        }
    }
    std::ofstream out(path + ".min", std::ios::binary);
    out.write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
    s_current = input;
    printf("%s.min: finding kind %lu kept\n", path.c_str(), code);
    PrintCurrent();
    return 0;
}

// A kept-going run of the self-check target in a child. From a kept corpus
// of the one harmless byte 0, a bit flipped or a byte set makes one of the
// target's faults (bytes 1-7) in about one input of five: each is kept and
// logged, and the run goes on to its count. With the assertion's input in
// its kept corpus instead, every worker meets it in its load: the run
// tries the load three times and stops there, with that finding's code.
bool CheckKeepGoing(bool corpusFails) {
    const std::string folder = ChildStem() + "-kept";
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder + "\\corpus\\" + FuzzSelfCheckTarget().name, error);
    std::filesystem::create_directories(folder + "\\findings", error);
    std::ofstream(folder + "\\corpus\\" + FuzzSelfCheckTarget().name + "\\kept.bin", std::ios::binary)
        << (corpusFails ? '\x07' : '\x00');
    const std::string arguments = std::string("run ") + FuzzSelfCheckTarget().name +
                                  " --keep-going --runs 40 --seed 1 --corpus " + Quoted(folder + "\\corpus") +
                                  " --findings " + Quoted(folder + "\\findings");
    std::string output;
    const DWORD code = RunChild(arguments, &output);

    unsigned long long inputs = 0;
    unsigned workers = 0, findings = 0, reports = 0, goesOn = 0, stops = 0;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        reports += line.rfind("Fuzz finding:", 0) == 0;
        goesOn += line.find("the run goes on") != std::string::npos;
        stops += line.find("the run stops") != std::string::npos;
        const size_t kept = line.find("kept going:");
        if (kept != std::string::npos) {
            sscanf(line.c_str() + line.find(':') + 1, "%llu", &inputs);
            sscanf(line.c_str() + kept, "kept going: %u workers, %u findings", &workers, &findings);
        }
    }
    uint32_t kept = 0;
    for (const auto& file : FilesOf(folder + "\\findings"))
        kept += file.extension() == ".bin";
    bool ok;
    const char* what;
    if (corpusFails) {
        what = "a kept-going run stops at a finding that its corpus makes every time";
        ok = code == 3 && workers == 3 && findings == 3 && reports == 3 && stops == 1 && goesOn == 0 && kept == 1;
    } else {
        what = "a kept-going run keeps each finding and goes on to its count";
        ok = code >= 2 && code <= 7 && inputs >= 40 && findings >= 1 &&
             (workers == findings || workers == findings + 1) && reports == findings && goesOn == findings &&
             stops == 0 && kept >= 1;
    }
    printf("%s: %s (code %lu; %llu inputs, %u workers, %u findings, %u reports, %u kept)\n", ok ? "caught" : "MISSED",
           what, code, inputs, workers, findings, reports, kept);
    if (!ok)
        printf("%s", output.c_str());
    std::filesystem::remove_all(folder, error);
    return ok;
}

// Every fault the fuzzer must catch, each made on purpose in a child:
// the child must end with the finding's code.
int SelfTest() {
    uint32_t passed = 0, failed = 0;
    for (const FuzzSelfCase& c : FuzzSelfCases()) {
        std::string output;
        DWORD code = ReplayInChild(FuzzSelfCheckTarget().name, c.input, &output);
        const bool named = !c.namesCaller || NamesPlantedCall(output);
        bool ok = code == c.code && named;
        printf("%s: %s (code %lu, expected %u)%s\n", ok ? "caught" : "MISSED", c.what, code, unsigned(c.code),
               !c.namesCaller ? "" : named ? ", its caller named" : ", its caller NOT named in the report");
        if (!ok)
            printf("%s", output.c_str());
        ++(ok ? passed : failed);
    }
    for (const bool stops : {false, true}) {
        const bool ok = CheckKeepGoing(stops);
        ++(ok ? passed : failed);
    }
    printf("self-check: %u caught, %u missed\n", unsigned(passed), unsigned(failed));
    fflush(stdout);
    return failed ? 1 : 0;
}

// The test run's share K of N: the self-check ("selftest") and the targets
// dealt by the times a run recorded ("Fuzz.<name> milliseconds" lines in
// FILE), longest first, each to the share with the least time so far, as
// the test executables' shards are dealt.
int ListShare(const char* shard, const char* timesPath) {
    uint32_t index, count;
    if (!TestShardParse(shard, &index, &count)) {
        fprintf(stderr, "VtFuzz: --shard %s is not of the form K/N\n", shard);
        return 1;
    }
    std::map<std::string, uint32_t> times;
    if (timesPath) {
        std::ifstream file(timesPath, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        uint32_t skipped = 0;
        times = TestShardReadTimes(text, &skipped);
        if (skipped)
            fprintf(stderr, "VtFuzz: %s: %u lines are not \"Fuzz.name milliseconds\"\n", timesPath,
                    unsigned(skipped));
    }
    std::vector<TestShardItem> items = {{"Fuzz.selftest", false}};
    for (const FuzzTarget& t : Registry())
        items.push_back({std::string("Fuzz.") + t.name, false});
    // A share runs two at a time in the order listed: the longest first, so
    // that no long one starts last, alone.
    std::stable_sort(items.begin(), items.end(), [&](const TestShardItem& a, const TestShardItem& b) {
        return TestShardCost(a, times) > TestShardCost(b, times);
    });
    for (const std::string& name : TestShardNames(items, times, index, count))
        printf("%s\n", name.c_str() + 5);
    return 0;
}

int Usage() {
    fprintf(stderr,
            "usage: VtFuzz.exe list [--shard K/N [--times FILE]]\n"
            "       VtFuzz.exe run TARGET [--runs N] [--seconds S] [--seed N] [--corpus DIR]\n"
            "                             [--findings DIR] [--slow-ms N] [--hang-s N]\n"
            "                             [--keep-going [--state DIR]]\n"
            "       VtFuzz.exe replay TARGET FILE-OR-DIR...\n"
            "       VtFuzz.exe check TARGET [--corpus DIR] [--runs N] [--seconds S]\n"
            "       VtFuzz.exe minimise TARGET FILE\n"
            "       VtFuzz.exe selftest\n");
    return 1;
}

}  // namespace

FuzzRegistration::FuzzRegistration(const FuzzTarget& target) {
    Registry().push_back(target);
}

const std::vector<FuzzTarget>& FuzzTargets() {
    return Registry();
}

void FuzzReportFinding(const char* kind, const char* detail) {
    // One report per process: a second failure on the way out waits for
    // the first to end the process.
    if (InterlockedExchange(&s_reporting, 1)) {
        for (;;)
            Sleep(1000);
    }
    char path[MAX_PATH];
    SaveCurrent(kind, path, sizeof(path));
    fprintf(stderr, "Fuzz finding: %s in target %s: %s\nkept as %s\n", kind, s_target ? s_target->name : "none",
            detail, path);
    PrintCurrent();
    fflush(stderr);
    fflush(stdout);
    StateWriteTally();
    TerminateProcess(GetCurrentProcess(), FindingCode(kind));
    for (;;)
        Sleep(1000);
}

// Assertions and the stack protector's stop are findings too: the linker
// sends their calls here first (--wrap).
extern "C" [[noreturn]] void __real__Z10AssertFailPKcS0_i(const char* message, const char* file, int line);
extern "C" [[noreturn]] void __wrap__Z10AssertFailPKcS0_i(const char* message, const char* file, int line) {
    char detail[400];
    int n = snprintf(detail, sizeof(detail), "assertion %s at %s(%d), called from", message ? message : "",
                     file ? file : "?", line);
    // The callers, which addr2line -f -e VtFuzz.exe ADDRESS names.
    void* callers[8];
    const uint32_t count = FuzzCallers(callers, 8, 0);
    for (uint32_t i = 0; i < count && n < int(sizeof(detail)) - 20; ++i)
        n += snprintf(detail + n, sizeof(detail) - size_t(n), " %p", callers[i]);
    FuzzReportFinding("assertion", detail);
}

extern "C" [[noreturn]] void __wrap___stack_chk_fail() {
    FuzzReportFinding("crash", "a stack buffer was overrun (stack protector)");
}

int main(int argc, char** argv) {
    TestStartMark();
    const ULONGLONG launched = GetTickCount64();
    FuzzHeapInstall();
    AddVectoredExceptionHandler(1, OnException);
    if (argc < 2)
        return Usage();
    std::string command = argv[1];
    if (command == "list" && argc > 2) {
        if (argc == 4 && !strcmp(argv[2], "--shard"))
            return ListShare(argv[3], nullptr);
        if (argc == 6 && !strcmp(argv[2], "--shard") && !strcmp(argv[4], "--times"))
            return ListShare(argv[3], argv[5]);
        return Usage();
    }
    if (command == "list") {
        for (const FuzzTarget& t : Registry())
            printf("%s\n", t.name);
        return 0;
    }
    if (command == "selftest")
        return SelfTest();
    if (argc < 3)
        return Usage();
    const FuzzTarget* target = FindTarget(argv[2]);
    if (!target)
        return 1;

    uint64_t runs = ~0ull;
    double seconds = 0;
    uint64_t seed = 1;
    std::string corpus;
    uint32_t slowMs = 1000;
    std::vector<std::string> paths;
    // What a kept-going run hands on to its workers: every option but its
    // own and those it sets for each worker.
    std::vector<std::string> passed;
    bool keepGoing = false;
    if (command == "check")
        s_hangMs = kCheckHangMs;
    for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--runs" && hasValue)
            runs = strtoull(argv[++i], nullptr, 10);
        else if (a == "--seconds" && hasValue)
            seconds = atof(argv[++i]);
        else if (a == "--seed" && hasValue)
            seed = strtoull(argv[++i], nullptr, 10);
        else if (command == "run" && a == "--keep-going")
            keepGoing = true;
        else if (command == "run" && a == "--state" && hasValue)
            s_state = argv[++i];
        else if (a == "--corpus" && hasValue)
            corpus = argv[++i], passed.insert(passed.end(), {a, corpus});
        else if (a == "--findings" && hasValue)
            s_findings = argv[++i], passed.insert(passed.end(), {a, s_findings});
        else if (a == "--slow-ms" && hasValue)
            slowMs = uint32_t(strtoul(argv[++i], nullptr, 10)), passed.insert(passed.end(), {a, argv[i]});
        else if (a == "--hang-s" && hasValue)
            s_hangMs = uint32_t(strtoul(argv[++i], nullptr, 10)) * 1000, passed.insert(passed.end(), {a, argv[i]});
        else if ((command == "replay" || command == "minimise") && a.rfind("--", 0) != 0)
            paths.push_back(a);
        else
            return Usage();
    }
    if (HANDLE thread = CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr))
        CloseHandle(thread);

    if (command == "minimise")
        return paths.size() == 1 ? Minimise(target->name, paths[0]) : Usage();
    if (keepGoing) {
        if (s_state.empty())
            s_state = s_findings + "\\state-" + target->name + "-" + std::to_string(seed);
        return KeepGoing(target, passed, runs, seconds, seed);
    }
    if (!s_state.empty() && command == "run") {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(s_state) / "corpus", error);
    }

    auto* session = new Session;
    s_session = session;
    StartSession(session, target);
    session->slowMs = slowMs;
    ULONGLONG start = GetTickCount64();
    std::string cut;
    if (command == "replay") {
        for (const std::string& p : paths)
            for (const auto& file : FilesOf(p)) {
                FuzzBytes bytes;
                if (!ReadInput(file, &bytes)) {
                    fprintf(stderr, "VtFuzz: cannot read %s\n", file.string().c_str());
                    return 1;
                }
                printf("%s\n", file.string().c_str());
                fflush(stdout);
                RunOne(session, bytes);
            }
    } else if (command == "run") {
        if (runs == ~0ull && seconds <= 0)
            seconds = 60;
        if (s_state.empty() || !StateResume(session)) {
            LoadCorpus(session, corpus);
            StateSaveAll(session);
        }
        // A kept-going run's worker is given what is left of the run's time:
        // counted from its start, so that its load is spent within it.
        const ULONGLONG from = s_state.empty() ? GetTickCount64() : launched;
        Fuzz(session, runs, seconds > 0 ? from + ULONGLONG(seconds * 1000) : 0, seed, true);
    } else if (command == "check") {
        // The test run's: speed decides nothing here, so slow inputs are
        // only printed and the hang limit is one that only a hang reaches
        // (unless --hang-s says otherwise). The kept findings
        // and the seeds always run; the fresh inputs stop at their count or
        // at the check's time bound, whichever comes first, and a check
        // cut short passes as one that ran its count: on a quiet machine
        // every target runs its count well within the bound, and on a
        // loaded one the check stops early (and says so) rather than hold
        // the test run up.
        session->slowMs = ~0u;
        if (runs == ~0ull)
            runs = target->checkRuns ? target->checkRuns : 10000;
        if (seconds <= 0)
            seconds = kCheckSeconds;
        LoadCorpus(session, corpus);
        // Counted from the process's start: the set-up's and the seeds'
        // time is the check's too.
        const uint64_t done = Fuzz(session, runs, launched + ULONGLONG(seconds * 1000), seed, false);
        if (done < runs)
            cut = "; stopped by the time bound of " + std::to_string(unsigned(seconds)) + " s after " +
                  std::to_string(done) + " of " + std::to_string(runs) + " fresh inputs";
    } else {
        return Usage();
    }
    PrintSummary(*session, double(GetTickCount64() - start) / 1000.0, cut);
    // The session is left to the process's end: its corpus may be large,
    // and freeing it block by block through the guard heap is slow.
    return 0;
}
