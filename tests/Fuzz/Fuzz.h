#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The fuzzer's targets: one per parser of outside input. A target is a
// function over a byte buffer that drives the parser as the client does
// (the same limits, the same checks of the callers before it), and leaves
// nothing alive behind it: the fuzzer runs millions of inputs in one process.

using FuzzBytes = std::vector<uint8_t>;

// A dictionary word: its bytes, zeros included (UTF-16 words have them).
struct FuzzWord {
    const char* bytes;
    uint32_t size;
    template <size_t N>
    static constexpr FuzzWord Of(const char (&literal)[N]) {
        return {literal, uint32_t(N - 1)};
    }
};

struct FuzzTarget {
    const char* name;
    // Drives the parser with one input. The buffer ends at an inaccessible
    // page, so a read past its end faults at once.
    void (*run)(const uint8_t* data, size_t size);
    // Valid inputs to start from, made by the tests' writers of the format.
    void (*seeds)(std::vector<FuzzBytes>* out);
    // The format's tags and magic words, tried at random places; the list
    // ends with an empty word.
    const FuzzWord* dictionary;
    uint32_t maxSize;  // inputs are never grown past this
    // Called once before the first input (null: nothing to set up).
    void (*setUp)();
    // The target's file layer finishes its writes on other threads, whose
    // memory comes and goes after the input: no input-by-input leak check.
    bool asyncIo = false;
    // Inputs of the tests' run; 0: 10,000. Slow targets take fewer, so that
    // every target's share of the run is a few seconds.
    uint32_t checkRuns = 0;
};

// Targets register themselves from their files' static initialisers.
struct FuzzRegistration {
    explicit FuzzRegistration(const FuzzTarget& target);
};
const std::vector<FuzzTarget>& FuzzTargets();

// A file of this process in a folder of the target's own under the
// temporary folder (FuzzTargetsContent.cpp), for what a target reads or
// writes through the file layer.
std::wstring FuzzScratchFile(const wchar_t* target, const wchar_t* extension);

// Seed helpers.
inline FuzzBytes FuzzFromString(const std::string& s) {
    return FuzzBytes(s.begin(), s.end());
}

// Little-endian reads for targets that take their own parameters from the
// front of the input (a block split, a chosen kind).
inline uint32_t FuzzTakeByte(const uint8_t** data, size_t* size) {
    if (!*size)
        return 0;
    uint32_t v = **data;
    ++*data;
    --*size;
    return v;
}

// The guard-page heap (FuzzHeap.cpp). Every block ends at the end of its
// own pages with an inaccessible page behind it; freed pages become
// inaccessible and are handed out again only after many other frees.
void FuzzHeapInstall();
// A block of exactly size bytes whose last byte is the last byte before an
// inaccessible page: inputs are handed to the targets in one.
uint8_t* FuzzHeapInputBlock(const uint8_t* data, size_t size);
void FuzzHeapFreeInputBlock(uint8_t* block);
// Bytes in live blocks now, and the most since the last reset.
size_t FuzzHeapLive();
size_t FuzzHeapPeak();
void FuzzHeapResetPeak();
// Notes the blocks made from now on; the report ends the notes and, when
// asked to print, names those still live by their callers (addr2line -f
// -e VtFuzz.exe ADDRESS).
void FuzzHeapTrackStart();
void FuzzHeapTrackReport(bool print);
// The return addresses of the calls on the stack, innermost first, into out
// (at most count): out[0] lies in the caller of the function that calls
// this, after skip more calls are left out. Returns how many were written.
uint32_t FuzzCallers(void** out, uint32_t count, uint32_t skip);

// Past this many live bytes the heap reports a finding (memory that an
// input makes grow without bound) rather than allocate.
void FuzzHeapSetLimit(size_t bytes);

// The coverage map (FuzzCoverage.cpp), filled by the compiler's callbacks
// in the instrumented libraries.
constexpr uint32_t kFuzzMapSize = 1u << 17;
uint8_t* FuzzCoverageMap();
void FuzzCoverageReset();  // before each input
// Comparisons of the last input whose two sides differed: the fuzzer writes
// one side where it finds the other in the input (magic words, sizes and
// check values the parser compares first).
struct FuzzCmpPair {
    uint64_t a;
    uint64_t b;
    uint32_t width;  // bytes: 2, 4 or 8
};
uint32_t FuzzCmpCount();
const FuzzCmpPair& FuzzCmpAt(uint32_t index);
void FuzzCmpEnable(bool on);

// The fuzzer's own check (FuzzSelfCheck.cpp): a target outside the list
// and the inputs that make it fault, each with the exit code it must give.
// A case that plants its fault one call away prints that call's return
// address after kFuzzPlantedCall first; its report must name that address
// among the callers it gives.
struct FuzzSelfCase {
    const char* what;
    FuzzBytes input;
    uint32_t code;
    bool namesCaller = false;
};
constexpr const char kFuzzPlantedCall[] = "planted call returns to";
const FuzzTarget& FuzzSelfCheckTarget();
const std::vector<FuzzSelfCase>& FuzzSelfCases();

// The findings' reports (FuzzMain.cpp): prints what happened, keeps the
// input that did it and ends the process with code 2.
[[noreturn]] void FuzzReportFinding(const char* kind, const char* detail);
