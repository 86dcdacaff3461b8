/*
 * Test support for the cinematic client. CiCliHeard registers one receiver for a fixed list of
 * broadcast codes and turns each broadcast into a short text line, appended to a static list. It
 * answers camera queries from a static camera position and target while answering is set.
 * CiCliTest's SetUp calls Start after the fresh props are made. Its TearDown resets the cinematic
 * client before Stop unregisters the receiver, so the receiver is still registered during the
 * reset. Tests read what was heard with Take, which empties the list, and reach the cinematic
 * context through its prop slot.
 */
#pragma once
#include "CiCliLocal.h"
#include "CinematicScriptWriter.h"
#include "FrBroadcast.h"
#include "FreshPropsTest.h"
#include "LogLines.h"
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// What the cinematic client told the UI, one line per broadcast in order,
// and the game camera that answers its camera queries.
struct CiCliHeard {
    // The list is shared by every test in the process. Start and Stop clear it and Take hands it
    // over, so a test under CiCliTest sees only its own broadcasts.
    static inline std::vector<std::string> lines;
    // The game camera: position, target and field of view; answers only
    // while answering is set.
    static inline float camera[3] = {100, 0, 0};
    static inline float target[3] = {0, 0, 0};
    // When false, a camera query is still recorded as "camera", but the receiver leaves the
    // query's buffers untouched.
    static inline bool answering = true;

    // %g gives the shortest form, so 1.5 prints as 1.5 and 2.0 as 2, which keeps expected lines
    // short.
    static std::string Num(float v) {
        char text[32];
        snprintf(text, sizeof text, "%g", double(v));
        return text;
    }
    // Plain text as ASCII, for texts the tests chose.
    static std::string Narrow(const uint16_t* text) {
        std::string out;
        for (; text && *text; ++text)
            out += char(*text);
        return out;
    }
    // The third argument is ignored. Known codes are formatted with their payload fields, and any
    // other code becomes "event" plus its low 16 bits in decimal, so an unexpected broadcast still
    // shows up in the lines.
    static void Receive(uint32_t code, uintptr_t wparam, uintptr_t) {
        std::string line;
        switch (code) {
        case kCiCliEventCameraQuery.code: {
            // Answering writes through the pointer in wparam, so the test's camera and target
            // become the result of the query.
            auto* q = reinterpret_cast<const CiCliCameraQuery*>(wparam);
            if (answering) {
                memcpy(q->camera, camera, sizeof camera);
                memcpy(q->lookAt, target, sizeof target);
            }
            line = "camera";
            break;
        }
        case kCiCliEventBegin.code:
            // Begin carries its value in wparam itself, not through a pointer.
            line = "begin " + std::to_string(wparam);
            break;
        case kCiCliEventEnd.code:
            line = "end";
            break;
        case kCiCliEventSkippable.code:
            line = "skippable";
            break;
        case kCiCliEventProgress.code: {
            const CiCliProgress* b = FrWParam(kCiCliEventProgress, wparam);
            line = "bytes " + std::to_string(b->index) + " " + std::to_string(b->count);
            break;
        }
        case kCiCliEventColourClear.code:
            line = "clear " + Num(reinterpret_cast<const CiCliColour*>(wparam)->seconds);
            break;
        // The colour word is split low byte first, so 0x80FF0000 prints as 00 00 FF 80.
        case kCiCliEventColourFade.code: {
            const CiCliColour* c = FrWParam(kCiCliEventColourFade, wparam);
            char text[64];
            // Blue, green, red, alpha.
            snprintf(text, sizeof text, "fade %g %02X %02X %02X %02X %u", double(c->seconds), c->colour & 0xFF,
                     (c->colour >> 8) & 0xFF, (c->colour >> 16) & 0xFF, c->colour >> 24, c->blend);
            line = text;
            break;
        }
        case kCiCliEventSubtitle.code: {
            auto* t = reinterpret_cast<const CiCliSubtitle*>(wparam);
            line = "subtitle " + Narrow(t->text) + " " + std::to_string(t->milliseconds);
            break;
        }
        case kCiCliEventChoice.code: {
            auto* c = reinterpret_cast<const CiCliChoice*>(wparam);
            line = "choice " + Narrow(c->first) + " " + Narrow(c->second) + " " + std::to_string(c->value);
            break;
        }
        case kChCliEventCameraShake.code: {
            const ChCliCameraShakeEvent* p = FrWParam(kChCliEventCameraShake, wparam);
            line = "pair " + Num(p->strength) + " " + Num(p->seconds);
            break;
        }
        case kCiCliEventScreenTriple.code: {
            auto* t = reinterpret_cast<const CiCliScreenTriple*>(wparam);
            line = "triple " + Num(t->value) + " " + Num(t->scale) + " " + Num(t->seconds);
            break;
        }
        default:
            line = "event " + std::to_string(code & 0xFFFF);
        }
        lines.push_back(line);
    }
    // These are the codes Receive formats. Start registers Receive for each and Stop unregisters
    // the same list, so a case added to the switch is heard only once its code is added here.
    static constexpr uint32_t kCodes[] = {
        kCiCliEventCameraQuery.code, kChCliEventCameraShake.code, kCiCliEventScreenTriple.code, kCiCliEventProgress.code,
        kCiCliEventBegin.code,       kCiCliEventSubtitle.code,   kCiCliEventChoice.code,       kCiCliEventEnd.code,
        kCiCliEventSkippable.code,   kCiCliEventColourClear.code, kCiCliEventColourFade.code,
    };
    // Puts the camera back at (100, 0, 0) looking at the origin and turns answering on again,
    // undoing anything an earlier test changed in the statics.
    static void Start() {
        lines.clear();
        answering = true;
        const float c[3] = {100, 0, 0}, t[3] = {0, 0, 0};
        memcpy(camera, c, sizeof c);
        memcpy(target, t, sizeof t);
        for (uint32_t code : kCodes)
            FrRegisterBroadcast(Receive, code);
    }
    static void Stop() {
        for (uint32_t code : kCodes)
            FrUnregisterBroadcast(Receive, code);
        lines.clear();
    }
    // The swap leaves lines empty, so a second Take returns only what was broadcast since the
    // first.
    static std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
};

// A fresh set, the broadcasts heard and the log watched; any script a test
// made is destroyed by it.
class CiCliTest : public FreshPropsTest {
protected:
    LogLines log;

    void SetUp() override {
        FreshPropsTest::SetUp();
        CiCliHeard::Start();
    }
    // The client is reset while the receiver is still registered and before the props go away,
    // because its context lives in a prop slot.
    void TearDown() override {
        CiCliReset();
        CiCliHeard::Stop();
        FreshPropsTest::TearDown();
    }

    // Script dereferences the context without a check, so it needs the cinematic slot to hold a
    // context.
    static CiCliContext* Context() { return static_cast<CiCliContext*>(PropGet(kPropSlotCinematic)); }
    static CinematicScript* Script() { return Context()->script; }
    // Command words hold floats as raw bits; memcpy reads them back without a pointer cast.
    static float AsFloat(uint32_t word) {
        float f;
        memcpy(&f, &word, sizeof f);
        return f;
    }
};
