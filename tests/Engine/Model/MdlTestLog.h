#pragma once
#include "Log.h"
#include <mutex>
#include <string>
#include <vector>

// The log lines of one test with their levels, in order.
struct MdlTestLog {
    struct Line {
        int level;
        std::wstring text;
    };
    static inline std::vector<Line> lines;
    static inline std::mutex lock;
    static void Sink(int level, const wchar_t* text) {
        std::lock_guard<std::mutex> hold(lock);
        lines.push_back({level, text});
    }
    MdlTestLog() {
        std::lock_guard<std::mutex> hold(lock);
        lines.clear();
        LogAddSink(Sink);
    }
    ~MdlTestLog() { LogRemoveSink(Sink); }
    std::vector<Line> Lines() const {
        std::lock_guard<std::mutex> hold(lock);
        return lines;
    }
    // Lines containing text at the level (any level for -1).
    int Count(const wchar_t* text, int level = -1) const {
        int n = 0;
        for (const auto& l : Lines())
            n += l.text.find(text) != std::wstring::npos && (level < 0 || l.level == level);
        return n;
    }
};
