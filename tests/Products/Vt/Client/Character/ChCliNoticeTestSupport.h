#pragma once
#include "ChCliTestSupport.h"
#include <cmath>

// UI events of the character client that ChCliHeard does not decode: the
// test file names the codes and how to write each as a line; the lines join
// ChCliHeard's, in order.
struct ChCliNotices {
    using Decode = std::string (*)(uint32_t code, uintptr_t payload);
    static inline Decode decode = nullptr;
    static inline std::vector<uint32_t> codes;

    static void Receive(uint32_t code, uintptr_t payload, uintptr_t) {
        ChCliHeard::Add("event " + ChCliHeard::Hex(code) + decode(code, payload));
    }
    static void Start(std::vector<uint32_t> listen, Decode how) {
        codes = std::move(listen);
        decode = how;
        for (uint32_t code : codes)
            FrRegisterBroadcast(Receive, code);
    }
    static void Stop() {
        for (uint32_t code : codes)
            FrUnregisterBroadcast(Receive, code);
        codes = {};
        decode = nullptr;
    }

    static std::string Words(const uint32_t* words, uint32_t count) {
        if (!words)
            return " null";
        std::string out;
        for (uint32_t i = 0; i < count; ++i)
            out += " " + std::to_string(words[i]);
        return out;
    }
    static std::string Float(float value) {
        if (std::isinf(value))
            return value > 0 ? "inf" : "-inf";
        char text[32];
        snprintf(text, sizeof text, "%g", double(value));
        return text;
    }
    // An encoded text as its words in hex, or "null".
    static std::string Text(const uint16_t* text) {
        if (!text)
            return "null";
        std::string out;
        for (; *text; ++text)
            out += (out.empty() ? "" : ".") + ChCliHeard::Hex(*text);
        return "[" + out + "]";
    }
    static std::string Text(const std::vector<uint16_t>& words) { return Text(words.data()); }
    static std::vector<uint16_t> Copy(const uint16_t* text) {
        return std::vector<uint16_t>(text, text + ChCliHeard::TextLength(text) + 1);
    }
};
