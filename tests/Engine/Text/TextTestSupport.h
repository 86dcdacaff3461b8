#pragma once
#include "TextLocal.h"
#include "EncodedWords.h"
#include "FreshPropsTest.h"
#include "Log.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>

// Level-2 lines logged on any thread while a test runs.
class LogCapture {
public:
    LogCapture() {
        InitializeSRWLock(&s_lock);
        s_lines.clear();
        LogAddSink(Collect);
    }
    ~LogCapture() { LogRemoveSink(Collect); }
    std::vector<std::wstring> Lines() {
        AcquireSRWLockExclusive(&s_lock);
        std::vector<std::wstring> lines = s_lines;
        ReleaseSRWLockExclusive(&s_lock);
        return lines;
    }
    bool Has(const std::wstring& line) {
        for (const std::wstring& l : Lines()) {
            if (l == line)
                return true;
        }
        return false;
    }
    void Clear() {
        AcquireSRWLockExclusive(&s_lock);
        s_lines.clear();
        ReleaseSRWLockExclusive(&s_lock);
    }

private:
    static void Collect(int level, const wchar_t* text) {
        if (level != 2)
            return;
        AcquireSRWLockExclusive(&s_lock);
        s_lines.push_back(text);
        ReleaseSRWLockExclusive(&s_lock);
    }
    static inline SRWLOCK s_lock;
    static inline std::vector<std::wstring> s_lines;
};

// A fresh property set made current: every event context owns one text
// context, created with it.
class TextPropsTest : public FreshPropsTest {};
