#pragma once
#include "Log.h"
#include <string>
#include <vector>

// The level-2 lines logged while a capture lives. The tables log on the
// calling thread only, so the capture takes no lock.
class ConstLogCapture {
public:
    ConstLogCapture() {
        Lines().clear();
        LogAddSink(Collect);
    }
    ~ConstLogCapture() { LogRemoveSink(Collect); }
    ConstLogCapture(const ConstLogCapture&) = delete;
    ConstLogCapture& operator=(const ConstLogCapture&) = delete;

    static std::vector<std::wstring>& Lines() {
        static std::vector<std::wstring> lines;
        return lines;
    }
    // Whether a line names the function.
    bool Has(const wchar_t* function) const {
        for (const std::wstring& line : Lines())
            if (line.find(function) != std::wstring::npos)
                return true;
        return false;
    }

private:
    static void Collect(int level, const wchar_t* text) {
        if (level == 2)
            Lines().push_back(text);
    }
};
