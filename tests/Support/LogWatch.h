#pragma once
#include "Log.h"
#include <mutex>
#include <string>
#include <vector>

// Counts the log lines that contain a text. Lines may come from any thread.
struct LogWatch {
    static inline std::vector<std::wstring> lines;
    static inline std::mutex lock;
    static void Sink(int, const wchar_t* text) {
        std::lock_guard<std::mutex> hold(lock);
        lines.push_back(text);
    }
    LogWatch() {
        std::lock_guard<std::mutex> hold(lock);
        lines.clear();
        LogAddSink(Sink);
    }
    ~LogWatch() { LogRemoveSink(Sink); }
    int Count(const wchar_t* text) const {
        std::lock_guard<std::mutex> hold(lock);
        int n = 0;
        for (const auto& l : lines)
            n += l.find(text) != std::wstring::npos;
        return n;
    }
};
