#pragma once
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrKey.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTestProcs.h"
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// Input routing on the framework's own hooks: frames laid out on a
// 1280 x 960 screen, event records built as the event system builds them
// (buttons 0 left, 1 middle, 2 right), and every input code a procedure
// gets written down with the record it came with.
namespace FrTest {

struct Got {
    char proc;
    uint32_t code;
    HFrame frame;
    uintptr_t wparam;
    uintptr_t lparam;
    FrMouseMsg mouse;
    FrDragMsg drag;
    uint32_t dragData;  // the first word of the drag's data, for a drag of kind readDragKind
    FrKeyMsg key;
    FrCharMsg character;
    uint32_t notify;     // codes 46 and 47
    uint32_t notifyButton;
};

// The nonclient parts' codes (41, 56 to 59) have tests of their own.
inline bool IsInputCode(uint32_t code) {
    return code == 3 || (code >= 22 && code <= 32) || (code >= 34 && code <= 45 && code != 41) || code == 46 ||
           code == 47 || code == 65;
}

class FrInput : public FrFixture {
protected:
    std::vector<Got> got;
    Vec2 screen = {0, 0};
    // Answers to code 21 by frame: part codes where y is at least the
    // given height from the frame's bottom.
    HFrame titleFrame = 0;
    float titleFrom = 0;
    uint32_t stopWord = 0;
    // The drag kind whose data the recorder reads (its first word). Only a
    // copied record's data is an address: many kinds carry a value in the
    // data word itself (an item id), so no other kind's data is read.
    static constexpr uint32_t kNoDragKind = 0xFFFFFFFFu;
    uint32_t readDragKind = kNoDragKind;

    void SetUp() override {
        FrFixture::SetUp();
        for (int n = 0; n < kProcCount; ++n)
            s_behaviour[n].hook = [this, n](const FrMessage* m, uintptr_t w, uintptr_t l) { Record(n, m, w, l); };
        int32_t size[2] = {1280, 960};
        EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
        FrOnWindowSize(&info, size);
        FrGetScreenSize(&screen);
    }

    void Record(int n, const FrMessage* m, uintptr_t w, uintptr_t l) {
        if (m->code == kFrCodeHitFrame.code && m->frame == titleFrame) {
            auto* hit = reinterpret_cast<const FrHitRecord*>(w);
            if (*hit->result == 1 && hit->y >= titleFrom)
                *hit->result = 12;
        }
        if (!IsInputCode(m->code))
            return;
        Got g = {};
        g.proc = s_behaviour[n].name;
        g.code = m->code;
        g.frame = m->frame;
        g.wparam = w;
        g.lparam = l;
        switch (m->code) {
        case kFrCodeMouseDown.code: case kFrCodeMouseMove.code: case kFrCodeMouseCaptured.code: case kFrCodeMouseUp.code: case kFrCodeMouseWheel.code:
            g.mouse = *FrWParam(kFrCodeMouseDown, w);
            break;
        case kFrCodeDragEnd.code: case kFrCodeDragUpdate.code: case kFrCodeDrop.code: case kFrCodeDragOver.code:
            g.drag = *FrWParam(kFrCodeDragEnd, w);
            if (g.drag.type == readDragKind && g.drag.data)
                memcpy(&g.dragData, g.drag.data, 4);
            break;
        case kFrCodeKeyDown.code: case kFrCodeKeyUp.code:
            g.key = *FrWParam(kFrCodeKeyDown, w);
            break;
        case kFrCodeChar.code:
            g.character = *FrWParam(kFrCodeChar, w);
            break;
        case kFrCodeChildNotify.code: case kFrCodeOwnNotify.code: {
            auto* r = FrWParam(kFrCodeChildNotify, w);
            g.notify = r->code;
            if (r->code == kFrNotifyPressed.code)
                g.notifyButton = FrWParam(kFrNotifyPressed, r)->button;
            break;
        }
        default:
            break;
        }
        got.push_back(g);
    }

    // "P34 Q35:1 ..." for the codes kept; codes 31, 35 and 39 show their wparam.
    std::string Seq(const std::vector<uint32_t>& codes = {}) const {
        std::string text;
        for (const Got& g : got) {
            bool keep = codes.empty();
            for (uint32_t c : codes)
                keep = keep || c == g.code;
            if (!keep)
                continue;
            if (!text.empty())
                text += ' ';
            text += g.proc;
            text += std::to_string(g.code);
            if (g.code == 31 || g.code == 35 || g.code == 39)
                text += ":" + std::to_string(g.wparam);
        }
        return text;
    }
    std::vector<Got> With(uint32_t code) const {
        std::vector<Got> out;
        for (const Got& g : got)
            if (g.code == code)
                out.push_back(g);
        return out;
    }

    HFrame Make(HFrame parent, FrRect r, uint32_t style = 0, FrProc proc = P, int32_t id = 1) {
        HFrame f = FrCreate(parent, style, id, proc, 0, nullptr);
        FrSetRect(f, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
        FrLayoutAll();
        return f;
    }

    // Layout units to the event's fractions.
    void Mouse(uint32_t kind, uint32_t button, Vec2 p, uint32_t held, uint32_t dbl = 0, uint32_t mods = 0) {
        EvtMouseInfo m = {button, dbl, p.x / screen.x, p.y / screen.y, held, mods};
        EvtInfo info = {0, kind, sizeof m, nullptr, nullptr};
        FrOnInputEvent(&info, &m);
    }
    void Move(Vec2 p, uint32_t held = 0) { Mouse(kEvtMouseMove, 5, p, held); }
    void Down(uint32_t button, Vec2 p, uint32_t held, uint32_t dbl = 0) { Mouse(kEvtMouseDown, button, p, held, dbl); }
    void Up(uint32_t button, Vec2 p, uint32_t held) { Mouse(kEvtMouseUp, button, p, held); }
    void Outside(uint32_t kind, uint32_t button, uint32_t held) {
        const float inf = std::numeric_limits<float>::infinity();
        EvtMouseInfo m = {button, 0, inf, inf, held, 0};
        EvtInfo info = {0, kind, sizeof m, nullptr, nullptr};
        FrOnInputEvent(&info, &m);
    }
    // true when the routing stopped the event.
    bool Key(uint32_t kind, uint32_t key, uint32_t flag = 0, uint32_t mods = 0) {
        EvtKeyInfo k = {key, flag, mods};
        stopWord = 0;
        EvtInfo info = {0, kind, sizeof k, &stopWord, nullptr};
        FrOnInputEvent(&info, &k);
        return stopWord != 0;
    }
    bool KeyDown(uint32_t key, uint32_t flag = 0, uint32_t mods = 0) { return Key(kEvtKeyDown, key, flag, mods); }
    bool KeyUp(uint32_t key, uint32_t mods = 0) { return Key(kEvtKeyUp, key, 0, mods); }
    bool Char(uint32_t kind, uint16_t c, uint32_t repeat = 0) {
        EvtCharInfo ch = {c, 0, repeat, 0};
        stopWord = 0;
        EvtInfo info = {0, kind, sizeof ch, &stopWord, nullptr};
        FrOnInputEvent(&info, &ch);
        return stopWord != 0;
    }
};

}  // namespace FrTest
