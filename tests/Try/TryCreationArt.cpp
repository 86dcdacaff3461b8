#include "TryCreationArt.h"
#include "ConstChapter.h"
#include "ConstChar.h"
#include "DdsFileWriter.h"
#include "TryCharacterArt.h"
#include <algorithm>
#include <cmath>

namespace {

// Pictures in 32-bit colour, rows from the top; pixel(x, y, u, v) gives
// 0xAARRGGBB, with u and v running from -1 to 1 across the picture.
template <typename Pixel>
std::string Picture(uint32_t width, uint32_t height, Pixel pixel) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels[size_t(y) * width + x] =
                pixel(x, y, (float(x) + 0.5f) * 2 / float(width) - 1, (float(y) + 0.5f) * 2 / float(height) - 1);
    return DdsArgb8888(width, height, pixels.data());
}

// a and b (0xRRGGBB) mixed, t from 0 (a) to 1 (b).
uint32_t Blend(uint32_t a, uint32_t b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float ca = float(a >> shift & 0xFF), cb = float(b >> shift & 0xFF);
        out |= uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

constexpr uint32_t kBronze = 0xC8A86A, kBronzeDark = 0x6B5530, kCream = 0xF0E4C8, kSteel = 0xB8C0CC;

// The card page's faces: a field of the kind's colour, lighter towards the
// middle, inside a bronze rim; on the role-playing card a walker with a
// staff under a pale sun, on the other two crossed swords.
std::string CardFace(bool versus) {
    const uint32_t field = versus ? kTryVersusField : kTryRolePlayingField;
    return Picture(128, 128, [versus, field](uint32_t x, uint32_t y, float u, float v) -> uint32_t {
        const uint32_t edge = std::min({x, y, 127 - x, 127 - y});
        if (edge < 3)
            return 0xFF000000u | (edge == 1 ? kBronze : kBronzeDark);
        const uint32_t ground = Blend(field, 0x101010, std::sqrt(u * u + v * v) * 0.6f);
        if (versus) {
            // Two blades from the lower corners to the upper ones, their
            // hilts crossing guards near the bottom.
            const bool blade = (std::fabs(u - v) < 0.07f || std::fabs(u + v) < 0.07f) && v < 0.55f;
            const bool guard = v > 0.42f && v < 0.5f && (std::fabs(u - 0.5f) < 0.2f || std::fabs(u + 0.5f) < 0.2f);
            if (blade || guard)
                return 0xFF000000u | (guard ? kBronze : kSteel);
            return 0xFF000000u | ground;
        }
        const float sx = u - 0.45f, sy = v + 0.5f;
        if (sx * sx + sy * sy < 0.04f)
            return 0xFF000000u | 0xF0E8A0;
        // The walker: a head, a body, two legs apart and a staff.
        const float hx = u + 0.05f, hy = v + 0.35f;
        const bool head = hx * hx + hy * hy < 0.012f;
        const bool body = std::fabs(u + 0.05f) < 0.07f && v > -0.25f && v < 0.2f;
        const bool legs = v >= 0.2f && v < 0.6f && std::fabs(std::fabs(u + 0.05f) - (v - 0.2f) * 0.4f) < 0.05f;
        const bool staff = std::fabs(u - 0.18f) < 0.025f && v > -0.45f && v < 0.6f;
        if (head || body || legs || staff)
            return 0xFF000000u | kCream;
        return 0xFF000000u | ground;
    });
}

// The chapter cards: a land under its own sky, hills before a horizon,
// and as many gold pips along the top as the chapter's number.
std::string ChapterCard(uint32_t chapter) {
    static const uint32_t kSkies[3] = {0x3A6E88, 0xB07A3A, 0x5A3A7E};
    static const uint32_t kLands[3] = {0x2E5A2E, 0x6A5228, 0x2A2A4A};
    const uint32_t sky = kSkies[chapter - 1], land = kLands[chapter - 1];
    return Picture(256, 256, [chapter, sky, land](uint32_t x, uint32_t y, float u, float v) -> uint32_t {
        const uint32_t edge = std::min({x, y, 255 - x, 255 - y});
        if (edge < 4)
            return 0xFF000000u | (edge < 2 ? kBronzeDark : kBronze);
        for (uint32_t pip = 0; pip < chapter; ++pip) {
            const float px = u - (float(pip) - float(chapter - 1) / 2) * 0.3f, py = v + 0.7f;
            if (px * px + py * py < 0.008f)
                return 0xFFE8C060u;
        }
        const float hill = 0.25f + 0.12f * std::sin(u * 4 + float(chapter)) + 0.06f * std::sin(u * 11);
        if (v > hill)
            return 0xFF000000u | Blend(land, 0x000000, (v - hill) * 0.8f);
        return 0xFF000000u | Blend(sky, 0xE0D8C0, (v + 1) / (hill + 1) * 0.7f);
    });
}

// The profession cards' emblems: a disc of the profession's colour with as
// many light rays as its number, inside a bronze ring; the first and the
// fourth (the professions the try servers' bodies wear) in the red and the
// blue of their bodies.
constexpr uint32_t kProfessionColours[10] = {0xC0302C, 0x3A8A3A, 0xC0A030, 0x2C4CC0, 0x8A3A8A,
                                             0x3A8A8A, 0xA0602C, 0x606060, 0xC06090, 0x40A0C0};

std::string ProfessionCard(uint32_t profession) {
    const uint32_t colour = kProfessionColours[profession - 1];
    return Picture(256, 256, [profession, colour](uint32_t, uint32_t, float u, float v) -> uint32_t {
        // The card shows the upper left 230 by 224 texels: the emblem in
        // their middle.
        const float cu = (u + 1) / 0.8984375f - 1, cv = (v + 1) / 0.876953125f - 1;
        const float r = std::sqrt(cu * cu + cv * cv);
        if (r > 0.95f)
            return 0xFF181C22u;
        if (r > 0.82f)
            return 0xFF000000u | (r > 0.9f ? kBronzeDark : kBronze);
        const float angle = std::atan2(cv, cu) + 3.14159265f;
        const float step = 6.2831853f / float(profession);
        const float off = std::fmod(angle, step);
        if (r > 0.2f && r < 0.7f && std::min(off, step - off) * r < 0.05f)
            return 0xFF000000u | kCream;
        return 0xFF000000u | Blend(colour, 0x000000, r * 0.6f);
    });
}

// The figures' card backgrounds (256 by 512): a dark panel lit from behind
// the figure's middle, cool for the first card, warm for the second.
std::string FigureBackground(uint32_t glow) {
    return Picture(256, 512, [glow](uint32_t x, uint32_t y, float u, float v) -> uint32_t {
        const uint32_t edge = std::min({x, y, 255 - x, 511 - y});
        if (edge < 3)
            return 0xFF000000u | kBronze;
        return 0xFF000000u | Blend(glow, 0x0C0E12, std::sqrt(u * u + v * v * 0.5f));
    });
}

// The step bar's plate behind the current step, drawn in three parts with
// 16-texel ends: a bronze-rimmed tab.
std::string StepPlate() {
    return Picture(64, 32, [](uint32_t x, uint32_t y, float, float) -> uint32_t {
        const uint32_t cx = std::min(x, 63 - x), cy = std::min(y, 31 - y);
        if (cx + cy < 3)
            return 0;
        if (std::min(cx, cy) < 2)
            return 0xFF000000u | kBronze;
        return 0xE0000000u | Blend(0x4A3A28, 0x2A2018, float(y) / 31);
    });
}

// A green tick in a 32 by 32 cell, at the point (cx, cy) from its middle.
uint32_t GreenTick(float cx, float cy) {
    const bool tick = (cx >= -9 && cx <= -2 && std::fabs((cy - 2) - (cx + 2)) < 2.2f) ||
                      (cx >= -2 && cx <= 10 && std::fabs((cy - 2) + (cx + 2) * 1.1f) < 2.2f);
    return tick ? 0xFF40C050u : 0;
}

// The step bar's marks, four cells of 32 by 32: the done mark (a green
// tick, cell 1, top right) and the step mark (a bronze ring, cell 2,
// bottom left).
std::string StepMarks() {
    return Picture(64, 64, [](uint32_t x, uint32_t y, float, float) -> uint32_t {
        const uint32_t cell = (y / 32) * 2 + x / 32;
        const float cx = float(x % 32) - 15.5f, cy = float(y % 32) - 15.5f;
        if (cell == 1)
            return GreenTick(cx, cy);
        if (cell == 2) {
            const float r = std::sqrt(cx * cx + cy * cy);
            if (r < 13 && r > 9)
                return 0xFF000000u | kBronze;
            return r <= 9 ? 0xC0202630u : 0;
        }
        return 0;
    });
}

// The naming rules' marks, four cells of 32 by 32: a passed rule's green
// tick (cell 1, top right) and a failed rule's red cross (cell 3, bottom
// right).
std::string RuleTicks() {
    return Picture(64, 64, [](uint32_t x, uint32_t y, float, float) -> uint32_t {
        const uint32_t cell = (y / 32) * 2 + x / 32;
        const float cx = float(x % 32) - 15.5f, cy = float(y % 32) - 15.5f;
        if (cell == 1)
            return GreenTick(cx, cy);
        if (cell == 3) {
            const bool cross = std::fabs(cx) <= 9 && (std::fabs(cx - cy) < 2.2f || std::fabs(cx + cy) < 2.2f);
            return cross ? 0xFFD04030u : 0;
        }
        return 0;
    });
}

// A panel for nine-grids: a dark, slightly clear field inside a bronze
// rim of the given width.
std::string Panel(uint32_t size, uint32_t rim) {
    return Picture(size, size, [size, rim](uint32_t x, uint32_t y, float, float) -> uint32_t {
        const uint32_t edge = std::min({x, y, size - 1 - x, size - 1 - y});
        if (edge < rim)
            return 0xFF000000u | (edge + 1 >= rim ? kBronze : kBronzeDark);
        return 0xD8000000u | Blend(0x20262E, 0x101418, float(y) / float(size));
    });
}

// The body scale's gauge: a vertical track, dark at its small end and lit
// at its large end; its backdrop a soft dark column; its marker a bronze
// tab.
std::string Gauge() {
    return Picture(32, 256, [](uint32_t x, uint32_t y, float, float) -> uint32_t {
        if (x < 10 || x > 21)
            return 0;
        if (x == 10 || x == 21)
            return 0xFF000000u | kBronze;
        return 0xFF000000u | Blend(0xE0C080, 0x302418, float(y) / 255);
    });
}

std::string GaugeBackdrop() {
    return Picture(64, 256, [](uint32_t, uint32_t, float u, float) -> uint32_t {
        const float a = std::max(0.0f, 1 - std::fabs(u)) * 0.7f;
        return uint32_t(a * 255) << 24 | 0x141A22u;
    });
}

// The camera help's picture: a mouse seen from above, its left button lit
// (turn) and its wheel marked (zoom).
std::string MouseHelp() {
    return Picture(64, 128, [](uint32_t, uint32_t, float u, float v) -> uint32_t {
        const float r = u * u / 0.5f + (v - 0.1f) * (v - 0.1f) / 0.6f;
        if (r > 1)
            return 0;
        if (r > 0.85f)
            return 0xFF000000u | kBronze;
        if (v < -0.15f && v > -0.6f && std::fabs(u) < 0.06f)
            return 0xFF000000u | kCream;
        if (v < -0.15f && u < -0.06f)
            return 0xFF000000u | 0xC8A040;
        if (std::fabs(v + 0.15f) < 0.02f || (v < -0.15f && std::fabs(u) < 0.08f))
            return 0xFF101010u;
        return 0xFF000000u | 0x3A424C;
    });
}

// The doll's download icons, eight cells of 32 by 32 in two rows of four:
// an arrow down into a tray, tinted by the cell.
std::string DownloadIcons() {
    return Picture(128, 64, [](uint32_t x, uint32_t y, float, float) -> uint32_t {
        const uint32_t cell = x / 32 + y / 32 * 4;
        const int cx = int(x % 32) - 16, cy = int(y % 32) - 16;
        const bool shaft = std::abs(cx) <= 2 && cy >= -10 && cy <= 2;
        const bool head = cy > 2 && cy <= 8 && std::abs(cx) <= 8 - cy;
        const bool tray = cy >= 10 && cy <= 12 && std::abs(cx) <= 11;
        if (shaft || head || tray)
            return 0xFF000000u | Blend(kCream, kProfessionColours[cell], 0.4f);
        return 0;
    });
}

void Put(std::map<uint32_t, std::wstring>* texts, uint32_t id, const std::wstring& text) {
    texts->emplace(id, text);
}

// The page rows that every step of the wizard places (design size 1024 by
// 768, y down): the title and the step bar at the top, the buttons along
// the bottom where the select screen has its own, each page's parts
// between.
const wchar_t kWizardRows[] =
    L"DefSize=1024,768\r\n"
    L"StateTitle=312,8,400,40,T\r\n"
    L"State=212,50,600,44,T\r\n"
    L"StateCancel=20,712,150,36,LB\r\n"
    L"StatePrev=20,712,150,36,LB\r\n"
    L"StateNext=854,712,150,36,RB\r\n"
    L"StateCreate=854,712,150,36,RB\r\n"
    L"Chapter=0,100,1024,560,LTRB\r\n"
    L"Profession=0,100,1024,560,LTRB\r\n"
    L"Sex=112,100,800,560,LTRB\r\n"
    L"Appearance=0,100,1024,600,LTRB\r\n"
    // The colour pickers keep clear of the right edge with their labels'
    // backdrop, which reaches past a label's end.
    L"ItemColor=604,100,380,610,RT\r\n"
    // The height gauge stands left of the character, whom the body page's
    // camera puts in the middle, and clear of the doll's row above.
    L"BodyScale=262,150,110,480,LT\r\n"
    L"Doll=20,100,240,44,LT\r\n"
    // The name panel right of the character, clear of the buttons below:
    // tall enough for its label, the edit box, the check message and a row
    // for each naming rule.
    L"Name=640,400,364,300,RB\r\n"
    L"CameraHelp=20,160,260,180,LT\r\n";

// The parts of the pages.
const wchar_t kPartForms[] =
    // The card page: its title, Back and Next where the select screen has
    // Log Out and Play, and each card's restriction under it.
    L"[CharCreate-PvpPvm]\r\nDefSize=1024,768\r\n"
    L"Title=312,20,400,40,T\r\n"
    L"Back=20,712,150,36,LB\r\n"
    L"Next=854,712,150,36,RB\r\n"
    L"TxtPvmRestrict=60,600,380,60,LB\r\n"
    L"TxtPvpRestrict=584,600,380,60,RB\r\n"
    L"[CharCreate-Profession]\r\nDefSize=1024,560\r\n"
    L"Name=312,20,400,36,T\r\n"
    L"[CharCreate-AppearancePick]\r\nDefSize=410,145\r\n"
    L"Background=0,0,410,145,LTRB\r\n"
    // The label's dark band keeps inside the picker's panel.
    L"Label=12,4,280,22,LT\r\n"
    L"[CharCreate-AppearanceBodyScale]\r\nDefSize=110,480\r\n"
    L"Label=0,0,110,24,LTR\r\n"
    L"ScaleSlider=39,32,32,440,LT\r\n"
    L"SliderMarker=23,32,64,16,LT\r\n"
    L"[CharCreate-Doll]\r\nDefSize=240,44\r\n"
    L"Download=0,0,240,44,LT\r\n"
    // The camera help's parts inside its panel's client area (236 by 156
    // once the panel's rims are taken off): the text over the mouse.
    L"[CharCreate-CameraHelp]\r\nDefSize=260,180\r\n"
    L"TxtHelp=8,4,220,60,LT\r\n"
    L"ImgHelp=96,66,44,88,LT\r\n";

// The outfit's colour pickers: five slots, each a label over its picker
// (the item's icon, then the swatches; the head's with the headgear box).
std::wstring ItemColorForms() {
    static const wchar_t* const kSlots[5] = {L"Head", L"Torso", L"Legs", L"Hands", L"Feet"};
    std::wstring group;
    // Each picker's client area, inside its rims, is tall enough for the
    // two rows of swatches; five of them fill the page, which ends just
    // above the buttons.
    for (uint32_t s = 0; s < 5; ++s) {
        const uint32_t y = s * 122;
        group += std::wstring(kSlots[s]) + L"Label=0," + std::to_wstring(y) + L",380,20,LTR\r\n";
        group += std::wstring(kSlots[s]) + L"=0," + std::to_wstring(y + 20) + L",380,102,LTR\r\n";
    }
    std::wstring out;
    for (const wchar_t* name : {L"CharCreate-ItemColorGroup", L"CharCreate-ItemColorGroupNoHelmColor"})
        out += std::wstring(L"[") + name + L"]\r\nDefSize=380,610\r\n" + group;
    // Two rows of four swatches, each 40 square.
    const std::wstring pick = L"DefSize=380,102\r\nItemIcon=4,4,56,56,LT\r\nColors=68,2,160,80,LT\r\n";
    out += L"[CharCreate-ItemColorPick]\r\n" + pick;
    // The headgear box right of the swatches, wide enough for its caption:
    // under the icon it had a quarter of the width its caption needs.
    out += L"[CharCreate-ItemColorPickHead]\r\n" + pick + L"ShowHead=232,4,134,22,LT\r\n";
    out += L"[CharCreate-ItemColorNoHelmColor]\r\nDefSize=380,102\r\nItemIcon=4,4,56,56,LT\r\nShowHead=68,4,200,22,LT\r\n";
    return out;
}

}  // namespace

std::wstring TryCreationForms() {
    std::wstring out;
    for (const wchar_t* page : {L"CharCreate-StateChapterSelection", L"CharCreate-StateProfession",
                                L"CharCreate-StateSex", L"CharCreate-StateAppearance", L"CharCreate-StateBody",
                                L"CharCreate-StateName"})
        out += std::wstring(L"[") + page + L"]\r\n" + kWizardRows;
    return out + kPartForms + ItemColorForms();
}

void TryAddCreationArt(std::vector<TryContentFile>* files) {
    files->push_back({kTryRolePlayingCard, CardFace(false), true});
    files->push_back({kTryVersusCard, CardFace(true), true});
    const uint32_t chapters[3] = {164429, 164431, 205456};
    for (uint32_t c = 0; c < 3; ++c)
        files->push_back({chapters[c], ChapterCard(c + 1), true});
    const uint32_t professions[10] = {164455, 164451, 164447, 164449, 164445, 164443, 164441, 164453, 205464, 205462};
    for (uint32_t p = 0; p < 10; ++p)
        files->push_back({professions[p], ProfessionCard(p + 1), true});
    files->push_back({164467, FigureBackground(0x3A4A6A), true});
    files->push_back({164465, FigureBackground(0x6A4A3A), true});
    files->push_back({164424, StepPlate(), true});
    files->push_back({144533, StepMarks(), true});
    files->push_back({157942, RuleTicks(), true});
    files->push_back({164437, Panel(128, 10), true});
    files->push_back({164435, Panel(64, 3), true});
    files->push_back({164463, Panel(32, 3), true});
    files->push_back({164461, GaugeBackdrop(), true});
    files->push_back({164459, Gauge(), true});
    files->push_back({175120, MouseHelp(), true});
    files->push_back({122641, DownloadIcons(), true});
}

void TryAddCreationTexts(std::map<uint32_t, std::wstring>* texts) {
    // The card page.
    Put(texts, 379, L"How will you play?");
    Put(texts, 380, L"Roleplaying");
    Put(texts, 382, L"Player versus Player");
    Put(texts, 384, L"This account has no chapter to roleplay in.");
    Put(texts, 85988, L"This account cannot make player-versus-player characters.");
    Put(texts, 27, L"Back");
    Put(texts, 28, L"Next");
    // The wizard's page titles and steps.
    Put(texts, 0x16A, L"Choose a Chapter");
    Put(texts, 0x16C, L"Choose a Profession");
    Put(texts, 0x16E, L"Choose a Sex");
    Put(texts, 0x168, L"Choose an Appearance");
    Put(texts, 0x169, L"Choose a Build and Colors");
    Put(texts, 0x16D, L"Choose a Name");
    Put(texts, 0x15C, L"Chapter");
    Put(texts, 0x15D, L"Profession");
    Put(texts, 0x15F, L"Sex");
    Put(texts, 0x15A, L"Appearance");
    Put(texts, 0x15B, L"Body");
    Put(texts, 0x15E, L"Name");
    // The pages' parts.
    Put(texts, 0x1A5, L"Male");
    Put(texts, 0x1A4, L"Female");
    Put(texts, 0x1A1, L"Skin");
    Put(texts, 0x19F, L"Hair Style");
    Put(texts, 0x1A0, L"Hair Color");
    Put(texts, 0x1A3, L"Face");
    Put(texts, 418, L"Height");
    Put(texts, 409, L"Show headgear");
    Put(texts, 0x181, L"Head");
    Put(texts, 0x182, L"Torso");
    Put(texts, 0x183, L"Legs");
    Put(texts, 0x184, L"Hands");
    Put(texts, 0x185, L"Feet");
    Put(texts, 359, L"Type your character's name:");
    // The name entry's check message and its naming rules, each failed and
    // passed (the next id).
    Put(texts, 1171, L"%num1% characters left");
    Put(texts, 1172, L"No characters left");
    Put(texts, 1173, L"The name is too long");
    static const wchar_t* const kRules[][2] = {
        {L"At most %num1% characters", L"At most %num1% characters: done"},
        {L"At least %num1% characters", L"At least %num1% characters: done"},
    };
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t passed = 0; passed < 2; ++passed)
            Put(texts, 1179 + 2 * r + passed, kRules[r][passed]);
    Put(texts, 1191, L"At least two words");
    Put(texts, 1192, L"At least two words: done");
    Put(texts, 1205, L"No doubled or edge spaces");
    Put(texts, 1206, L"No doubled or edge spaces: done");
    for (uint32_t id : {18430u, 1185u, 1187u, 1189u}) {
        Put(texts, id, L"Letters of the name's script only");
        Put(texts, id + 1, L"Letters of the name's script only: done");
    }
    for (uint32_t id = 1193; id <= 1203; id += 2) {
        Put(texts, id, L"No digits or signs");
        Put(texts, id + 1, L"No digits or signs: done");
    }
    Put(texts, 438, L"Drag with the left button to turn, roll the wheel to zoom.");
    // A refused name: the text for the code with the name, then the code.
    Put(texts, 1274, kTryNameTakenText);
    Put(texts, 1275, L"The name %str1% cannot be used.");
    Put(texts, 1240, L"%str1% (%str2%)");
    // The select screen's delete dialog, which takes a new character away.
    Put(texts, 469, L"Type %str1% to delete the character.");
    Put(texts, 24, L"Cancel");
    // The dialogs' answer, the name refusal's among them: every dialog
    // with one answer, or a yes and a no (the trash's among them), labels
    // it with this text.
    Put(texts, 23, L"OK");
    // A refusal that is no fault of the name (a request the creation did
    // not expect).
    Put(texts, 1262, L"The server could not do that.");
    // The chapters and the professions by their rows' text ids; the first
    // and the fourth profession's names come with the screens' texts.
    static const wchar_t* const kChapters[3] = {L"The Meadows", L"The Uplands", L"The Dusk Shore"};
    for (uint32_t c = 1; c <= 3; ++c)
        if (const uint32_t id = ConstChapterNameId(c))
            Put(texts, id, kChapters[c - 1]);
    static const wchar_t* const kProfessions[10] = {L"Knight", L"Warden", L"Smith",  L"Mystic", L"Seer",
                                                    L"Tinker", L"Rover",  L"Scribe", L"Bard",   L"Falconer"};
    static const uint32_t kDescriptions[10] = {0x1A9, 0x1AC, 0x1AD, 0x1AE, 0x1AF, 0x1B0, 0x1AA, 0x1AB, 0x7B3A, 0x7B3B};
    for (uint32_t p = 1; p <= 10; ++p) {
        if (p >= ConstCharProfessionTable().Count())
            break;
        if (const uint32_t id = ConstCharProfessionNameId(p))
            Put(texts, id, kProfessions[p - 1]);
        if (const uint32_t id = ConstCharProfessionTextId(p))
            Put(texts, id, kProfessions[p - 1]);
        Put(texts, kDescriptions[p - 1], L"The %str1%: a profession of the try world.");
    }
}
