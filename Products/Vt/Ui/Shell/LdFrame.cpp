/*
 * Holds the loading screen's and connection indicator's pure decisions: which art a kind shows,
 * the encoded status and files-left lines, when texts refresh, where children sit, whether the old
 * view is pictured and its texture side. Callers keep all state themselves; UiConnIndicatorStep
 * mutates only the struct it is given, once per frame.
 */
#include "LdFrame.h"
#include "LdFrameLocal.h"
#include "FrRect.h"
#include "Log.h"
#include "TextApi.h"

namespace {

constexpr uint32_t kArt[] = {
    134761, 134767, 134771, 134773, 134769, 134763, 134775, 134765, 164522, 164516, 164520, 164518, 205497, 205495,
    205491, 205493, 205499, 283969, 283975, 283971, 283973, 293929, 337363, 337357, 337361, 337359, 369352,
};
constexpr uint32_t kMegabyte = 1024000;
constexpr float kShowSeconds = 3.0f;

}  // namespace

uint32_t LdFrameArtForKind(uint32_t kind) {
    // Any kind past the table's end falls back to entry 0.
    return kind < sizeof kArt / sizeof kArt[0] ? kArt[kind] : kArt[0];
}

const uint16_t* LdFrameStatusText(uint32_t state, uint32_t bytes, uint32_t rate) {
    // Rounds to the nearest kilobyte through 64 bits so that a rate near the top of uint32_t
    // cannot wrap: 1535 gives 1, 1536 gives 2.
    const uint32_t rateKb = uint32_t((uint64_t(rate) + 512) / 1024);
    switch (state) {
        case kLdStateIdle: return TextEncodeString(680);
        case kLdStateDownloading:
            if (bytes < kMegabyte)
                return TextEncodeStringArgs(681, 1, bytes / 1024, 2, rateKb, 0);
            // Megabytes with one tenth: bytes 2560000 give 2560000 / 1024000 = 2 and 2560000 /
            // 102400 % 10 = 5.
            return TextEncodeStringArgs(682, 1, bytes / kMegabyte, 2, bytes / 102400 % 10, 3, rateKb, 0);
        case kLdStateState3: return TextEncodeString(683);
        case kLdStateState4: return TextEncodeString(684);
        case kLdStateState5: return TextEncodeString(685);
        default:
            LogPrintfA(2, "LdFrameStatusText(): download state %u has no status line", state);
            return nullptr;
    }
}

const uint16_t* LdFrameFilesLeftText(int32_t filesLeft) {
    if (filesLeft == -1)
        return TextEncodeString(1);
    return TextEncodeStringArgs(686, 1, uint32_t(filesLeft), 0);
}

bool LdFrameShouldUpdate(uint32_t nowMs, uint32_t lastMs, uint32_t progress, uint32_t lastProgress) {
    // Unsigned subtraction survives a clock wrap: last 0xFFFFFFF0 and now 0x50 differ by 96, still
    // too soon.
    return nowMs - lastMs >= kLdFrameUpdateMs && progress != lastProgress;
}

LdFrameRects LdFrameComputeLayout(float w, float h, float barHeight, Vec2 statusSize, Vec2 filesLeftSize) {
    LdFrameRects r{};
    const float barWidth = 0.8f * w;
    const float left = (w - barWidth) / 2;
    const float top = h / 48;
    r.bar = {left, top, left + barWidth, top + barHeight};
    const float line = r.bar.y1 + 4;
    r.status = {left, line, left + statusSize.x, line + statusSize.y};
    r.filesLeft = {r.bar.x1 - filesLeftSize.x, line, r.bar.x1, line + filesLeftSize.y};
    // The files-left text is hidden rather than drawn over the status line.
    r.filesLeftShown = r.filesLeft.x0 >= r.status.x1;
    r.logo = {0, 0, w, 0.13020833f * h};
    return r;
}

uint32_t UiConnIndicatorImage(bool pingKnown, uint32_t pingMs) {
    if (!pingKnown)
        return 3;
    // Bounds are exclusive: 250 ms gives 1 and 750 ms gives 2.
    return pingMs < 250 ? 0 : pingMs < 750 ? 1 : 2;
}

uint32_t UiConnIndicatorStep(UiConnIndicatorState* s, float dt, bool permitted, bool busy, uint32_t remainder) {
    uint32_t actions = 0;
    s->sinceChange += dt;
    uint32_t shown = 0;
    bool changed = false;
    if (permitted) {
        // The list starts only when busy is seen while the display is off; after it stops, only
        // busy starts it again.
        if (!s->displayOn && busy) {
            s->displayOn = 1;
            s->sinceChange = 0;
            actions |= kUiConnStartList;
        }
        if (s->displayOn) {
            changed = remainder != s->remainder;
            // Stays shown while busy, while the remainder moves, or for three seconds after its
            // last change.
            shown = changed || s->sinceChange <= kShowSeconds || busy;
        }
    }
    if (shown != s->shown) {
        s->shown = shown;
        actions |= kUiConnShowChanged;
        // Hiding also turns the display off, including when not permitted forces shown to 0.
        if (!shown && s->displayOn) {
            s->displayOn = 0;
            actions |= kUiConnStopList;
        }
    }
    if (changed) {
        s->remainder = remainder;
        s->sinceChange = 0;
        actions |= kUiConnRemainderChanged;
    }
    return actions;
}

uint32_t LdFrameUseSnapshot(uint32_t snapshot, uint32_t mission, uint32_t mapLoaded, uint32_t deviceCaps) {
    return snapshot && mission != kLdFrameNoSnapshotMission && mapLoaded && (deviceCaps & kLdFrameSnapshotCap);
}

uint32_t LdFrameSnapshotSide(uint32_t side) {
    uint32_t power = 1;
    // Doubles until it reaches side, capped at 1024: 600 gives 1024, 1500 also 1024.
    while (power < side && power < 1024)
        power <<= 1;
    return power;
}
