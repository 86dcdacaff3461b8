#pragma once
#include "Log.h"
#include <string>
#include <vector>

// Counts the log lines that contain a text.
struct LogWatch {
    static inline std::vector<std::wstring> lines;
    static void Sink(int, const wchar_t* text) { lines.push_back(text); }
    LogWatch() {
        lines.clear();
        LogAddSink(Sink);
    }
    ~LogWatch() { LogRemoveSink(Sink); }
    int Count(const wchar_t* text) const {
        int n = 0;
        for (const auto& l : lines)
            n += l.find(text) != std::wstring::npos;
        return n;
    }
};
