#pragma once
#include "UiOptionsGraphics.h"
#include <string>
#include <vector>

// A double of what the graphics options reach besides the device: the
// adapter offers the modes a test gives, the device takes or refuses
// settings as told, and the map, the shadows and the post-processing keep
// what they are set to. Calls that change something are logged ("Name
// arguments").
namespace UiGraphicsTest {

struct State {
    std::vector<UiDisplayMode> modes;
    uint32_t refusals = 0;         // this many applies fail, then they succeed
    uint32_t map[4] = {0, 2, 3, 0};  // reflections 2, terrain quality 3
    uint32_t shadow = 3;
    bool postCanRun = true, postOn = false;
    uint32_t recommended[6] = {1, 1, 3, 4, 3, 2};
    int32_t uiScale = 0;
};
inline State s_state;
inline std::vector<std::string> s_calls;
inline std::vector<std::string> s_alerts;

inline UiGraphicsServices Double() {
    UiGraphicsServices d = UiOptionsRealGraphicsServices();
    d.queryMode = [](uint32_t index, UiDisplayMode* mode) -> uint32_t {
        if (index >= s_state.modes.size())
            return 0;
        *mode = s_state.modes[index];
        return 1;
    };
    d.applySettings = []() -> uint32_t {
        s_calls.push_back("Apply");
        if (s_state.refusals) {
            --s_state.refusals;
            return 0;
        }
        return 1;
    };
    d.mapSetPreference = [](uint32_t type, uint32_t value) {
        if (type < 4)
            s_state.map[type] = value;
        s_calls.push_back("MapSetPreference " + std::to_string(type) + " " + std::to_string(value));
    };
    d.mapGetPreference = [](uint32_t type) { return type < 4 ? s_state.map[type] : 0u; };
    d.mapRefresh = [] { s_calls.push_back("MapRefresh"); };
    d.shadowGetQuality = [] { return s_state.shadow; };
    d.shadowSetQuality = [](uint32_t q) {
        s_state.shadow = q;
        s_calls.push_back("ShadowSetQuality " + std::to_string(q));
    };
    d.postProcessCanRun = [] { return s_state.postCanRun; };
    d.postProcessIsOn = [] { return s_state.postOn; };
    d.postProcessSet = [](bool on) {
        s_state.postOn = on;
        s_calls.push_back("PostProcessSet " + std::to_string(on));
    };
    d.recommended = [](uint32_t out[6]) {
        for (int i = 0; i < 6; ++i)
            out[i] = s_state.recommended[i];
    };
    d.setFrameRateLimit = [](uint32_t fps) { s_calls.push_back("SetFrameRateLimit " + std::to_string(fps)); };
    d.setUiScale = [](int32_t scale) {
        s_state.uiScale = scale;
        s_calls.push_back("SetUiScale " + std::to_string(scale));
    };
    d.getUiScale = [] { return s_state.uiScale; };
    d.alert = [](const char* message) { s_alerts.push_back(message ? message : "(null)"); };
    d.requestQuit = [] { s_calls.push_back("RequestQuit"); };
    return d;
}

inline void Reset() {
    s_state = {};
    s_calls.clear();
    s_alerts.clear();
}

}  // namespace UiGraphicsTest
