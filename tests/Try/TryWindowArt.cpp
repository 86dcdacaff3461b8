#include "TryWindowArt.h"
#include "DdsFileWriter.h"
#include <algorithm>
#include <iterator>

namespace {

// ---- The drop list -------------------------------------------------------------

// The box, 256 by 64 as a nine-grid of 128 by 32 corners, so that the
// arrow at its right end keeps its shape however wide the box is drawn: a
// dark well in a rim, the arrow that opens the list in a bay of its own.
// Closed, open (the rim lit) and disabled (grey throughout). A box lower
// than its corners shows the upper half of its height from the picture's
// top rows and the lower half from its bottom rows; the arrow is drawn for
// the screens' boxes of 36 units (a line of text within the box's
// margins), its upper part in rows 11 to 17, its tip from row 46.
constexpr uint32_t kDropClosedFile = 134713, kDropOpenFile = 134715, kDropDisabledFile = 300838;
// The list it opens, 64 by 64 as a nine-grid of 32-texel corners.
constexpr uint32_t kDropDownFile = 134714;
// The column of the line that parts the arrow's bay from the well: 34
// texels from the right edge.
constexpr uint32_t kDropBay = 221;

struct DropLook {
    uint32_t file, rim, field, arrow;
};
constexpr DropLook kDropLooks[] = {
    {kDropClosedFile, 0xFFA07A40u, 0xFF15181Eu, 0xFFD8C090u},
    {kDropOpenFile, 0xFFE0C080u, 0xFF1C2028u, 0xFFF4E4C0u},
    {kDropDisabledFile, 0xFF606060u, 0xFF202020u, 0xFF707070u},
};

std::string DropBox(const DropLook& look) {
    return DdsArgbPicture(256, 64, [&look](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t edge = std::min({x, y, 255 - x, 63 - y});
        if (edge < 2)
            return look.rim;
        // The arrow's bay: a line apart from the well, then the arrow
        // pointing down in its middle (x 230 to 246). The bay lies within
        // the list's right margin of 36 units (drawn one unit a texel), so
        // that the chosen entry's text, which fills the rest, runs clear
        // of it.
        if (x == kDropBay)
            return look.rim;
        if (x > kDropBay) {
            const int row = y < 32 ? int(y) : int(y) - 28;
            const int dx = int(x) - 238, dy = row - 11;
            if (dy >= 0 && dy <= 14 && std::abs(dx) <= 8 - dy * 8 / 14)
                return look.arrow;
        }
        return look.field;
    });
}

std::string DropDown() {
    return DdsArgbPicture(64, 64, [](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t edge = std::min({x, y, 63 - x, 63 - y});
        return edge < 2 ? 0xFFA07A40u : 0xF8101318u;
    });
}

// ---- The scroll bar's arrows -----------------------------------------------------

// Four 16 by 16 cells side by side: the backward arrow, the forward arrow,
// then the same two pressed (their ground lit). The bar drawn upright
// points back up and forward down; the bar laid on its side (the second
// file) points back left and forward right.
constexpr uint32_t kScrollArrowFiles[2] = {134723, 134724};

std::string ScrollArrows(bool across) {
    return DdsArgbPicture(64, 16, [across](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t cell = x / 16, cx = x % 16;
        const uint32_t edge = std::min({cx, y, 15 - cx, 15 - y});
        if (edge < 1)
            return 0xFFA07A40u;
        // Along the arrow's axis from its base (0) to its tip (6), and
        // across it from its middle.
        const bool forward = cell % 2 == 1;
        const int along = across ? int(cx) : int(y), side = across ? int(y) : int(cx);
        const int row = forward ? along - 4 : 11 - along;
        if (row >= 0 && row <= 6 && std::abs(side * 2 - 15) <= 2 * (6 - row) + 1)
            return 0xFFF4E4C0u;
        return cell >= 2 ? 0xFF5A4A30u : 0xFF15181Eu;
    });
}

// ---- The tooltip's border ---------------------------------------------------------

// 64 by 64 nine-grids of 32-texel corners: a bronze rim round a dark field
// for a tip without a colour of its own, round a clear one where the tip's
// colour is laid under it.
constexpr uint32_t kTipBorderPlainFile = 143005, kTipBorderFile = 284000;

std::string TipBorder(uint32_t field) {
    return DdsArgbPicture(64, 64, [field](uint32_t x, uint32_t y) -> uint32_t {
        return std::min({x, y, 63 - x, 63 - y}) < 4 ? 0xFFA07A40u : field;
    });
}

// ---- The digits of a stack's count ---------------------------------------------

// Seven strokes per digit (top, upper right, lower right, bottom, lower
// left, upper left, middle), bit 0 the top.
constexpr uint8_t kStrokes[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// Whether the point of a 20 by 20 cell lies on one of the digit's strokes:
// two texels thick, the digit 10 wide and 16 high.
bool OnStroke(uint32_t digit, int x, int y) {
    const uint8_t s = kStrokes[digit];
    const bool across = x >= 5 && x <= 14, left = x >= 5 && x <= 6, right = x >= 13 && x <= 14;
    const bool upper = y >= 2 && y <= 10, lower = y >= 9 && y <= 17;
    return ((s & 0x01) && across && y >= 2 && y <= 3) || ((s & 0x02) && right && upper) ||
           ((s & 0x04) && right && lower) || ((s & 0x08) && across && y >= 16 && y <= 17) ||
           ((s & 0x10) && left && lower) || ((s & 0x20) && left && upper) ||
           ((s & 0x40) && across && y >= 9 && y <= 10);
}

// ---- The flat buttons ------------------------------------------------------------

// The plainer of the two push-button looks (the party window's member and
// leave buttons wear it): 64 by 64 as a nine-grid of 32-texel corners, a
// thin rim round a flat field. Normal, pressed and disabled.
struct FlatLook {
    uint32_t file, rim, field;
};
constexpr FlatLook kFlatLooks[] = {
    {134709, 0xFF8A6A3Au, 0xF0262A32u},  // normal
    {134708, 0xFFC8A86Au, 0xF0181A20u},  // pressed
    {134707, 0xFF585858u, 0xF0262626u},  // disabled
};

std::string FlatButton(const FlatLook& look) {
    return DdsArgbPicture(64, 64, [&look](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t edge = std::min({x, y, 63 - x, 63 - y});
        return edge < 2 ? look.rim : look.field;
    });
}

// ---- The commander buttons -------------------------------------------------------

// The small numbered toggles beside a hero in the party window, which open
// and close the hero's commander: 64 by 32 holding two 20 by 20 cells side
// by side at the top, closed then open (the rim lit, the field warmer). A
// bronze rim round a dark field on which the hero's number stands, three
// texels wide and light, so that drawn at less than a pixel a texel it
// still reads as a rim; clear elsewhere.
constexpr uint32_t kCommanderButtonFile = 229442;

std::string CommanderButtons() {
    return DdsArgbPicture(64, 32, [](uint32_t x, uint32_t y) -> uint32_t {
        if (x >= 40 || y >= 20)
            return 0;
        const bool open = x >= 20;
        const uint32_t cx = x % 20;
        const uint32_t edge = std::min({cx, y, 19 - cx, 19 - y});
        if (edge < 3)
            return open ? 0xFFF0D090u : 0xFFC8A060u;
        return open ? 0xF0403020u : 0xF0181A20u;
    });
}

// ---- The skill pool's view toggle --------------------------------------------------

// Four 64 by 16 cells one above the other (each look, then the same under
// the pointer): a bronze tab with an arrow down for the list, up for the
// grid, on a clear ground.
constexpr uint32_t kPoolToggleFile = 277152;

std::string PoolToggle() {
    return DdsArgbPicture(64, 64, [](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t cell = y / 16, cy = y % 16;
        if (x < 4 || x > 59 || cy < 2 || cy > 13)
            return 0;
        const bool up = cell >= 2, hot = cell % 2 == 1;
        const int dx = std::abs(int(x) - 32), row = up ? 11 - int(cy) : int(cy) - 4;
        if (row >= 0 && row <= 6 && dx <= 6 - row)
            return 0xFFF4E4C0u;
        return hot ? 0xFFC8A060u : 0xFF8A6A3Au;
    });
}

// ---- The skill bar ---------------------------------------------------------------

// The frames round a skill's picture: 256 by 256, a four by four grid of
// 56 by 56 cells, each a bronze ring four texels wide, clear inside so that
// the picture under it shows. The picture of an empty slot: a dark slate
// with a faint diamond, 64 by 64.
constexpr uint32_t kSkillFramesFile = 0x40D54, kEmptySkillFile = 0x40D57;
// What lies over a slot's picture: the veil of a skill that cannot be used
// here, the cover, and the stand-in while the picture is fetched. Each
// 64 by 64 and partly clear, so that the slot under it still shows.
constexpr uint32_t kSkillVeilFiles[3] = {0x1DF3D, 0x40D55, 0x3EC94};

std::string SkillFrames() {
    return DdsArgbPicture(256, 256, [](uint32_t x, uint32_t y) -> uint32_t {
        if (x >= 224 || y >= 224)
            return 0;
        const uint32_t cx = x % 56, cy = y % 56;
        const uint32_t edge = std::min({cx, cy, 55 - cx, 55 - cy});
        return edge < 2 ? 0xFFA07A40u : edge < 4 ? 0xFF3A2E1Cu : 0;
    });
}

// The skill bar's own frame on the game view, one picture per look (locked
// in a mission, unlocked in an outpost; along and across the view): 64 by
// 64 as a nine-grid of 21-texel corners that reach into the margin the bar
// keeps round its slots. A bronze rim round a dark band; the middle clear,
// so that the slots under it show.
constexpr uint32_t kSkillBarArtFiles[4] = {0x22EAD, 0x22EAE, 0x22EAF, 0x22EB0};

std::string SkillBarArt() {
    return DdsArgbPicture(64, 64, [](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t edge = std::min({x, y, 63 - x, 63 - y});
        return edge < 2 ? 0xFFA07A40u : edge < 6 ? 0xFF2A2218u : edge < 10 ? 0xC0101318u : 0;
    });
}

std::string SkillVeil() {
    return DdsArgbPicture(64, 64, [](uint32_t, uint32_t) -> uint32_t { return 0x60101010u; });
}

// The light over a slot: under the pointer, and on an unlocked bar over all
// its slots while the pointer rests on the world (a click there opens the
// skills); the glow of a skill ready in a mission alike. Both are laid over
// the slot by doubling it with their colour, so a mid grey leaves the slot
// as it is: a slot a little lighter, its rim brighter still.
constexpr uint32_t kSkillLightFiles[2] = {0x23571, 0x231A0};

std::string SkillLight() {
    return DdsArgbPicture(64, 64, [](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t edge = std::min({x, y, 63 - x, 63 - y});
        if (edge < 6)
            return 0xFFE8D0A0u;
        return edge < 10 ? 0xFFB8A890u : 0xFFA0A0A0u;
    });
}

std::string EmptySkill() {
    return DdsArgbPicture(64, 64, [](uint32_t x, uint32_t y) -> uint32_t {
        const int dx = std::abs(int(x) - 32), dy = std::abs(int(y) - 32);
        return dx + dy == 14 || dx + dy == 15 ? 0xFF3A404Au : 0xFF1A1E24u;
    });
}

// ---- The gold controls' coins -------------------------------------------------

// Two 32 by 32 cells side by side: the platinum coin, then the gold coin,
// each a disc with a darker rim, clear round it. A gold deeper and a
// platinum duller than the items' colours, so that neither is taken for
// an item in a picture.
constexpr uint32_t kCoinsFile = 122674;

std::string Coins() {
    return DdsArgbPicture(64, 32, [](uint32_t x, uint32_t y) -> uint32_t {
        const bool gold = x >= 32;
        const float dx = float(x % 32) + 0.5f - 16, dy = float(y) + 0.5f - 16;
        const float d = dx * dx + dy * dy;
        if (d > 14 * 14)
            return 0;
        if (d > 11 * 11)
            return gold ? 0xFF7A5A18u : 0xFF6A707Cu;
        return gold ? kTryGoldCoin | 0xFF000000u : kTryPlatinumCoin | 0xFF000000u;
    });
}

}  // namespace

std::string TryDigitSheet() {
    return DdsArgbPicture(128, 64, [](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t cell = y / 20 * 6 + x / 20;
        if (x >= 120 || y >= 60 || cell >= 10)
            return 0;
        const int cx = int(x % 20), cy = int(y % 20);
        if (OnStroke(cell, cx, cy))
            return 0xFFF0F0F0u;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (OnStroke(cell, cx + dx, cy + dy))
                    return 0xFF000000u;
        return 0;
    });
}

void TryAddWindowArt(std::vector<TryContentFile>* files) {
    for (const DropLook& look : kDropLooks)
        files->push_back({look.file, DropBox(look), true});
    files->push_back({kDropDownFile, DropDown(), true});
    files->push_back({kScrollArrowFiles[0], ScrollArrows(false), true});
    files->push_back({kScrollArrowFiles[1], ScrollArrows(true), true});
    files->push_back({kTipBorderPlainFile, TipBorder(0xF0181C22u), true});
    files->push_back({kTipBorderFile, TipBorder(0), true});
    for (const FlatLook& look : kFlatLooks)
        files->push_back({look.file, FlatButton(look), true});
    files->push_back({kCommanderButtonFile, CommanderButtons(), true});
    files->push_back({kCoinsFile, Coins(), true});
    files->push_back({kPoolToggleFile, PoolToggle(), true});
    files->push_back({kSkillFramesFile, SkillFrames(), true});
    for (uint32_t file : kSkillBarArtFiles)
        files->push_back({file, SkillBarArt(), true});
    files->push_back({kEmptySkillFile, EmptySkill(), true});
    for (uint32_t veil : kSkillVeilFiles)
        files->push_back({veil, SkillVeil(), true});
    for (uint32_t light : kSkillLightFiles)
        files->push_back({light, SkillLight(), true});
}

void TryAddWindowTexts(std::map<uint32_t, std::wstring>* texts) {
    static const std::pair<uint32_t, const wchar_t*> kTexts[] = {
        // The select screen's orders of the strip: the player's own, by
        // name, by kind of character.
        {0x846D, L"Custom order"},
        {0x846F, L"By name"},
        {0x87CF, L"By kind"},
        // The status a character enters the game with, as friends see it.
        {0x11923, L"Online"},
        {0x11920, L"Away"},
        {0x11921, L"Busy"},
        {0x11922, L"Offline"},
        // The button that shows while the player targets someone who may
        // be traded with.
        {1094, L"Trade"},
        // The party window's buttons that open the hero roster and the
        // party search.
        {79358, L"Heroes"},
        // The button that drops the bundle the character carries.
        {762, L"Drop"},
        {57810, L"Party Search"},
        // The gold controls' coins, under the pointer.
        {765, L"Gold"},
        {766, L"Platinum"},
        // The guild window of a character in no guild: the word on
        // founding one over the invitations, each list under its heading
        // with the buttons that answer the chosen invitation.
        {526, L"No Guild"},
        {527, L"A guild registrar in a town founds a guild of your own."},
        {530, L"Guest Invitations"},
        {27727, L"Guild Invitations"},
        {518, L"Travel"},
        {528, L"Accept"},
        {529, L"Decline"},
        // The score chart's choice of the plotted value.
        {53736, L"Total score"},
        {53227, L"Points"},
        {53228, L"Bonus"},
    };
    for (const auto& [id, text] : kTexts)
        texts->emplace(id, text);
}
