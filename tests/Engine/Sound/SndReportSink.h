/*
 * Keeps the title and text of each report section the sound code adds while an instance lives.
 * Construction empties the static list and registers Add through SndTestSetReportSink, and
 * destruction registers null. Every access holds the one mutex, so Add may run on another thread
 * while a test reads.
 */
#pragma once
#include "SndTest.h"
#include <mutex>
#include <string>
#include <vector>

// Collects the crash-report sections the sound devices add while it lives.
struct SndReportSink {
    static inline std::mutex lock;
    static inline std::vector<std::pair<std::string, std::string>> sections;
    static void Add(const char* title, const char* text) {
        std::lock_guard<std::mutex> hold(lock);
        sections.emplace_back(title, text);
    }
    SndReportSink() {
        Clear();
        SndTestSetReportSink(Add);
    }
    ~SndReportSink() { SndTestSetReportSink(nullptr); }
    void Clear() {
        std::lock_guard<std::mutex> hold(lock);
        sections.clear();
    }
    size_t Count() {
        std::lock_guard<std::mutex> hold(lock);
        return sections.size();
    }
    std::string TitleAt(size_t i) {
        std::lock_guard<std::mutex> hold(lock);
        return sections.at(i).first;
    }
    std::string TextAt(size_t i) {
        std::lock_guard<std::mutex> hold(lock);
        return sections.at(i).second;
    }
};
