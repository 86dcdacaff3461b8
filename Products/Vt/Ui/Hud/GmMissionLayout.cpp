#include "GmMission.h"
#include "EdError.h"
#include <algorithm>

namespace {

constexpr float kGap = 10.0f;
constexpr float kHalfGap = 5.0f;

bool Present(const Vec2& size) { return size.x > 0.0f && size.y > 0.0f; }

}  // namespace

void GmMissionLayout(const GmMissionLayoutIn* in, GmMissionLayoutOut* out) {
    ASSERT(in && out);
    *out = {};
    // The party and the map raise their lines independently, so a third
    // line can come; the clock line then waits until one of the others goes.
    for (int i = 0; i < 3; ++i)
        out->lineShown[i] = Present(in->lines[i]) ? 1 : 0;
    if (out->lineShown[0] && out->lineShown[1] && out->lineShown[2])
        out->lineShown[2] = 0;
    const float w = in->width, h = in->height;
    const bool wide = in->chart.x > in->chart.y;
    float tallest = 0.0f, widest = 0.0f, sumWidth = 0.0f, sumHeight = 0.0f;
    uint32_t count = 0;
    for (int i = 0; i < 3; ++i) {
        if (!out->lineShown[i])
            continue;
        const Vec2& s = in->lines[i];
        tallest = std::max(tallest, s.y), widest = std::max(widest, s.x);
        sumWidth += s.x, sumHeight += s.y;
        ++count;
    }
    if (wide) {
        // Side by side along the top edge; line 1 takes the left place,
        // else the clock line does.
        int left = -1, right = -1;
        if (count == 2) {
            left = out->lineShown[0] ? 0 : 2;
            right = left == 0 ? (out->lineShown[1] ? 1 : 2) : 1;
            out->linePos[left] = {w * 0.5f - kHalfGap - in->lines[left].x, h - in->lines[left].y};
            out->linePos[right] = {w * 0.5f + kHalfGap, h - in->lines[right].y};
        } else if (count == 1) {
            for (int i = 0; i < 3; ++i)
                if (out->lineShown[i])
                    out->linePos[i] = {(w - in->lines[i].x) * 0.5f, h - in->lines[i].y};
        }
        out->reserved = count ? tallest + kGap : 0.0f;
        out->measured = {count ? sumWidth + kGap * float(count - 1) : 0.0f, tallest};
    } else {
        // Stacked from the top: 1, then the clock, then 2.
        static const int kOrder[3] = {0, 2, 1};
        float top = h;
        for (int i : kOrder) {
            if (!out->lineShown[i])
                continue;
            const Vec2& s = in->lines[i];
            out->linePos[i] = {(w - s.x) * 0.5f, top - s.y};
            top -= s.y + kGap;
            out->reserved += s.y + kGap;
        }
        out->measured = {widest, count ? sumHeight + kGap * float(count - 1) : 0.0f};
    }
    out->chartPos = {(w - in->chart.x) * 0.5f, h - out->reserved - in->chart.y};
    if (in->chartShown)
        out->measured.y += in->chart.y + kGap;
}
