#pragma once
// Collects the log lines written while it lives, with their levels.
#include "Log.h"
#include <string>
#include <vector>

struct InTestLog {
    struct Line {
        int level;
        std::wstring text;
    };
    static inline std::vector<Line> lines;
    static void Sink(int level, const wchar_t* text) { lines.push_back({level, text}); }
    InTestLog() {
        lines.clear();
        LogAddSink(Sink);
    }
    ~InTestLog() { LogRemoveSink(Sink); }
    // Lines that contain text, at the level (or any level when -1).
    int Count(const std::wstring& text, int level = -1) const {
        int n = 0;
        for (const auto& l : lines)
            n += l.text.find(text) != std::wstring::npos && (level < 0 || l.level == level);
        return n;
    }
    std::wstring All() const {
        std::wstring all;
        for (const auto& l : lines)
            all += l.text + L"\n";
        return all;
    }
};
