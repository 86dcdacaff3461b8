#pragma once
#include "Log.h"
#include <mutex>
#include <string>
#include <vector>

// The log lines written while one lives, with their levels; lines may come
// from any thread.
struct LogLines {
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
    LogLines() {
        std::lock_guard<std::mutex> hold(lock);
        lines.clear();
        LogAddSink(Sink);
    }
    ~LogLines() { LogRemoveSink(Sink); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;
    // Lines containing text at the level (any level for -1).
    int Count(const wchar_t* text, int level = -1) const {
        std::lock_guard<std::mutex> hold(lock);
        int n = 0;
        for (const Line& l : lines)
            n += (level < 0 || l.level == level) && l.text.find(text) != std::wstring::npos;
        return n;
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(lock);
        lines.clear();
    }
};
