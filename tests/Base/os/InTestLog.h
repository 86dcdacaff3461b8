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

#include <windows.h>
#include <shlobj.h>

// A fresh Wine prefix may not have the user's temporary folder yet; the
// fixtures that make their folders in it create it first.
inline void TestMakeTempFolder() {
    wchar_t temp[MAX_PATH];
    if (GetTempPathW(MAX_PATH, temp))
        SHCreateDirectoryExW(nullptr, temp, nullptr);
}
