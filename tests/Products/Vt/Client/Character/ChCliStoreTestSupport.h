#pragma once
#include "ChCliTestSupport.h"

// Stands in for the stores and services outside the character client: each
// call becomes a line of ChCliHeard ("op <operation> <words> [text]",
// "select <agent>", "prefs <bytes>", "number <i> <v>", "flag <i> <v>",
// "files <ids> flags <f>"), in order with the events and messages.
struct ChCliStores {
    static void Op(const char* operation, uint32_t count, const uint32_t* words, const wchar_t* text) {
        std::string line = std::string("op ") + operation;
        for (uint32_t i = 0; i < count; ++i)
            line += " " + std::to_string(words[i]);
        if (text)
            line += " " + ChCliHeard::Narrow(text);
        ChCliHeard::Add(line);
    }
    static void Select(AgentId agent) { ChCliHeard::Add("select " + std::to_string(agent)); }
    static void Prefs(uint32_t size, const void* data) {
        std::string line = "prefs";
        for (uint32_t i = 0; i < size; ++i)
            line += " " + std::to_string(static_cast<const uint8_t*>(data)[i]);
        ChCliHeard::Add(line);
    }
    static void Number(uint32_t index, uint32_t value) {
        ChCliHeard::Add("number " + std::to_string(index) + " " + std::to_string(value));
    }
    static void Flag(uint32_t index, uint32_t value) {
        ChCliHeard::Add("flag " + std::to_string(index) + " " + std::to_string(value));
    }
    static void Files(uint32_t count, const uint32_t* ids, uint32_t flags) {
        std::string line = "files";
        for (uint32_t i = 0; i < count; ++i)
            line += " " + std::to_string(ids[i]);
        ChCliHeard::Add(line + " flags " + ChCliHeard::Hex(flags));
    }
    static constexpr ChCliStoreHooks kHooks = {Op, Select, Prefs, Number, Flag, Files};

    static void Start() { ChCliSetStoreHooks(&kHooks); }
    static void Stop() { ChCliSetStoreHooks(nullptr); }
};
