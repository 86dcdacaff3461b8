#include "TryClient.h"
#include "TryCharacterArt.h"
#include "TryOutfit.h"
#include "TryServers.h"
#include "FileServerDouble.h"
#include "GameServerCharRows.h"
#include "ConstItem.h"
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// The starting outfit of character creation against the try servers, as a
// player meets it: the game server gives the creation's agent its
// profession's outfit, the body page's pickers show each piece's icon, a
// colour clicked there goes to the server, which checks it and sends the
// piece back dyed, and the picker shows it in its new colour; the
// character on the scene wears the pieces, each in its own colour; while a
// piece's files are still on their way the wizard's download indicator
// stands in for it. Every step's picture is kept beside the test as
// TryOutfit-<n>-<step>.png, the client's log as TryOutfit-<test>.log.
namespace {

using namespace TryWatch;

// The wizard's buttons and the card page's role-playing card (design
// places scaled to the 800 by 600 window), the select screen's Create and
// the strip's free third place.
constexpr int kWizardNextX = 726, kWizardButtonsY = 570;
constexpr int kSelectCreateX = 591, kSelectButtonsY = 568;
constexpr int kThirdCardX = 477, kThirdCardY = 489;
constexpr int kRolePlayingCardX = 200, kCardY = 300;

// The body page's pickers stand in a column at the right, one under the
// other: each the piece's icon at its left (the icon's left 52 of its 64
// columns), the colours' swatches beside it in two rows of four, the first
// four below.
constexpr int kIconLeft = 470, kIconTop = 103, kIconSide = 43, kPickerStep = 99;
struct Rect {
    int x0, y0, x1, y1;
};
// The sex page's two cards, side by side once flipped up (the first
// sex's at the left).
constexpr Rect kSexCards[2] = {{180, 150, 336, 440}, {468, 170, 616, 420}};

// The body page's height gauge: its track, a column beside the scene, and
// the thumb on it, a small grey box; the point pressed at the track's foot
// (the shortest height), and the thumb's row there.
constexpr Rect kGaugeColumn = {224, 60, 264, 560};
constexpr int kGaugeFootX = 244, kGaugeFootY = 498, kThumbAtFoot = 496;
bool ThumbGrey(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return std::abs(r - g) < 8 && std::abs(g - b) < 8 && r > 110 && r < 150;
}
// The thumb's middle row, or -1 while the gauge shows none.
int ThumbRow(const Shot& shot) {
    int n = 0, rows = 0;
    for (int y = kGaugeColumn.y0; y < kGaugeColumn.y1; ++y)
        for (int x = kGaugeColumn.x0; x < kGaugeColumn.x1; ++x)
            if (ThumbGrey(shot.At(uint32_t(x), uint32_t(y)))) {
                ++n;
                rows += y;
            }
    return n >= 20 ? rows / n : -1;
}
// The left button pressed at a point of the window, or let go.
void Press(HWND window, int x, int y, bool down) {
    Front(window);
    MouseTo(window, x, y);
    Sleep(50);
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    TryDrive::Send(in);
}

constexpr Rect IconOf(uint32_t piece) {
    const int top = kIconTop + kPickerStep * int(piece);
    return {kIconLeft, top, kIconLeft + kIconSide, top + kIconSide};
}
// The icon's band of the profession's trim, and a patch of its cloth below
// it, clear of the piece's mark.
constexpr Rect TrimOf(uint32_t piece) {
    const Rect r = IconOf(piece);
    return {r.x0 + 8, r.y0 + 8, r.x0 + 38, r.y0 + 14};
}
constexpr Rect ClothOf(uint32_t piece) {
    const Rect r = IconOf(piece);
    return {r.x0 + 20, r.y0 + 18, r.x0 + 39, r.y0 + 26};
}
// The middle of the head picker's swatch of index i (0-7), four to a row.
constexpr int kSwatchLeft = 537, kSwatchTop = 121, kSwatchStep = 32;
constexpr int SwatchX(uint32_t i) { return kSwatchLeft + kSwatchStep * int(i % 4); }
constexpr int SwatchY(uint32_t i) { return kSwatchTop + kSwatchStep * int(i / 4); }
constexpr uint32_t kSwatches = 8;
// The doll's download indicator, above the appearance pickers at the left:
// its caption's pale letters (small, drawn smooth), which nothing of the
// scene behind them has.
constexpr Rect kIndicatorCaption = {16, 104, 64, 115};
bool Pale(uint32_t p) { return std::min({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}) > 150; }
// The black of the pickers' label bands, which nothing of the scene has.
bool Unlit(uint32_t p) { return std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}) < 8; }

uint32_t Count(const Shot& shot, bool (*look)(uint32_t), const Rect& r) {
    return TryWatch::Count(shot, look, uint32_t(r.x0), uint32_t(r.y0), uint32_t(r.x1), uint32_t(r.y1));
}
uint32_t Changed(const Shot& a, const Shot& b, const Rect& r) {
    return TryWatch::Changed(a, b, uint32_t(r.x0), uint32_t(r.y0), uint32_t(r.x1), uint32_t(r.y1));
}

// The mean colour of a part of a picture, each channel.
struct Mean {
    int r = 0, g = 0, b = 0;
};
Mean MeanOf(const Shot& shot, const Rect& rect) {
    long sum[3] = {}, n = 0;
    for (int y = rect.y0; y < rect.y1; ++y)
        for (int x = rect.x0; x < rect.x1; ++x) {
            const uint32_t p = shot.At(uint32_t(x), uint32_t(y));
            sum[0] += p >> 16 & 0xFF;
            sum[1] += p >> 8 & 0xFF;
            sum[2] += p & 0xFF;
            ++n;
        }
    return n ? Mean{int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)} : Mean{};
}
// The patch in the middle of a swatch of the head's picker.
Mean SwatchMean(const Shot& shot, uint32_t i) {
    return MeanOf(shot, {SwatchX(i) - 5, SwatchY(i) - 5, SwatchX(i) + 5, SwatchY(i) + 5});
}
int Distance(const Mean& a, const Mean& b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }
std::string Describe(const Mean& m) {
    return "(" + std::to_string(m.r) + ", " + std::to_string(m.g) + ", " + std::to_string(m.b) + ")";
}

// The character on the scene stands in the middle of the body page, the
// height gauge left of it: the part of the scene between the gauge and
// the pickers. Its head: the page left of the pickers. The
// player chooses the first sex and the shortest height, so that the head
// is in the picture and each piece shows its own dye; where the head and
// torso are is read from the picture.
constexpr Rect kScene = {292, 60, 456, 600};
constexpr Rect kBodyPage = {0, 60, 456, 600};
// A pixel of the character's cloth in a dye's colour, whose mean a swatch
// or an icon shows: the scene lights the cloth brighter than the pickers
// show it, so the colour's shade (each channel's share) is compared, on a
// pixel bright enough to tell one.
bool ShadeOf(uint32_t p, const Mean& m) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    const int sum = r + g + b, mean = m.r + m.g + m.b;
    if (sum < 250 || mean == 0)
        return false;
    const double apart = std::abs(double(r) / sum - double(m.r) / mean) +
                         std::abs(double(g) / sum - double(m.g) / mean) +
                         std::abs(double(b) / sum - double(m.b) / mean);
    return apart < 0.1;
}
// The pixels of a part of a picture (the scene's unless given) in a dye's
// colour: how many, and the highest row that has one (the part's bottom
// when none).
struct Cloth {
    uint32_t count = 0;
    int top = kScene.y1;
};
Cloth ClothIn(const Shot& shot, const Mean& m, const Rect& where = kScene) {
    Cloth c;
    c.top = where.y1;
    for (int y = where.y0; y < where.y1; ++y)
        for (int x = where.x0; x < where.x1; ++x)
            if (ShadeOf(shot.At(uint32_t(x), uint32_t(y)), m)) {
                ++c.count;
                c.top = std::min(c.top, y);
            }
    return c;
}
// Most of the torso's part left of the pickers, and the cap's visible part.
constexpr uint32_t kTorsoWorn = 3000, kCapWorn = 150, kNone = 20;

// The name page's field, the new character's name, and the leave dialog's
// Character Select (its middle button, under its question).
constexpr int kNameFieldX = 506, kNameFieldY = 340;
constexpr const wchar_t* kMadeName = L"Orla Fenn";
constexpr int kCharacterSelectX = 400, kLeaveButtonsY = 337;
// On the map the player's character stands in the middle of the view; on
// the select screen the chosen one stands in front of the camera.
constexpr Rect kMapMiddle = {300, 200, 500, 450};
constexpr Rect kSelectScene = {200, 60, 600, 440};
constexpr uint32_t kTorsoOnMap = 100, kCapOnMap = 10, kTorsoOnSelect = 5000;
// The stored summary: its item count, where its items begin, and each
// item's bytes (its composite id and colour, 16 bits each, then a byte).
constexpr uint32_t kSummaryCount = 32, kSummaryItems = 37, kSummaryItem = 5;
// Its look word (at 8) and the word's sex (bit 0) and height (4 bits from
// bit 1, signed: the shortest -8).
constexpr uint32_t kSummaryLook = 8, kLookSex = 1, kLookHeight = 15u << 1, kLookShortest = 8u << 1;
// The summary the client last stored for a character (account message 9:
// the character's name, then the size and the bytes at 52).
std::vector<uint8_t> StoredSummary(const std::vector<AuthMessage>& heard, const wchar_t* name) {
    std::vector<uint8_t> last;
    for (const AuthMessage& m : heard)
        if (m.id == 9 && m.Text(8, 20) == name && m.record.size() >= 52 + size_t(m.U32(11)))
            last.assign(m.record.begin() + 52, m.record.begin() + 52 + m.U32(11));
    return last;
}

// The second profession's trim across the top of its pieces' icons.
bool Magenta(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 170 && b > 140 && g < 90;
}

// Each of the five pickers shows its piece's icon: the second profession's
// trim across its top, and below it the cloth in one colour for all five.
bool IconsShown(const Shot& shot) {
    for (uint32_t piece = 0; piece < kTryOutfitPieces; ++piece)
        if (Count(shot, Magenta, TrimOf(piece)) < 60 ||
            Distance(MeanOf(shot, ClothOf(0)), MeanOf(shot, ClothOf(piece))) >= 30)
            return false;
    return true;
}

class TryOutfit : public TryClientTest {
protected:
    TryOutfit() : TryClientTest("TryOutfit") {}

    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    TryServers servers{range | 2, range | 3};

    // The wizard's next page: Next clicked, then the step bar at the top
    // changed.
    bool NextPage(Client& vt, HWND window) {
        const Shot before = Capture(window);
        Click(window, kWizardNextX, kWizardButtonsY);
        return vt.WaitFor([&] { return TryWatch::Changed(before, Capture(window), 240, 40, 560, 76) > 300; });
    }
    // The outfit the game server gave last is the profession's: five
    // pieces of its models.
    bool Wears(uint32_t look) {
        const std::vector<TryOutfitPiece> worn = servers.Outfit().Worn();
        if (worn.size() != kTryOutfitPieces)
            return false;
        for (uint32_t piece = 0; piece < kTryOutfitPieces; ++piece)
            if (worn[piece].model != TryOutfitCompositeId(look, piece) ||
                worn[piece].equipSlot != kTryOutfitEquipSlots[piece])
                return false;
        return true;
    }
    void HoldFiles(bool hold) {
        FileServerScript script = servers.Files().Script();
        script.holdFiles = hold;
        servers.Files().SetScript(script);
    }
};

// From the select screen through creation's pages to the body page: the
// game server gives the first profession's outfit with the chapter page's
// profession, and the fourth's when the player picks it; the files of the
// fourth's are held back at the file server until the appearance page's
// doll shows its download indicator. On the body page each picker shows
// its piece's icon in the colour the wizard dyed the outfit with; a
// swatch clicked in the head's picker reaches the server, which dyes the
// head piece, and the head's icon then shows the new colour while the
// others keep theirs. The character on the scene wears the torso's piece
// in the outfit's colour from the first, and the head's, in the new colour,
// once the pick has shown headgear.
TEST_F(TryOutfit, GivenShownAndDyed) {
    // An archive of an earlier run would hold the pieces' files already.
    DeleteFileW(Archive().c_str());
    servers.SetExtraSlots(1);
    std::unique_ptr<Client> started;
    HWND window = StartAndLogIn(servers, client, portal, log, &started, L"-windowed");
    ASSERT_NE(nullptr, window);
    Client& vt = *started;
    ASSERT_TRUE(vt.WaitFor([&] { return PortraitsUp(Capture(window)); })) << ReadAll(log);
    const Shot two = Capture(window);
    Click(window, kThirdCardX, kThirdCardY);
    vt.WaitFor([&] { return TryWatch::Changed(two, Capture(window), 0, 0, 800, 440) > 2000; });
    Click(window, kSelectCreateX, kSelectButtonsY);
    ASSERT_TRUE(vt.WaitFor([&] { return TryWatch::Count(Capture(window), Bronze, 40, 140, 360, 460) > 3000; }))
        << ReadAll(log);
    Click(window, kRolePlayingCardX, kCardY);
    Click(window, kRolePlayingCardX, kCardY);
    ASSERT_TRUE(vt.WaitForLog("UiGame: child 3 shown", 60)) << Heard(servers.Game()) << ReadAll(log);

    // The chapter's first profession, set with its outfit.
    ASSERT_TRUE(vt.WaitFor([&] { return servers.CreationProfession() == 1 && Wears(0); })) << Heard(servers.Game());
    Picture(window, "chapter");
    ASSERT_TRUE(NextPage(vt, window));
    // The fourth profession picked with its files held back.
    HoldFiles(true);
    for (int i = 0; i < 3; ++i)
        KeyExtended(window, VK_RIGHT);
    ASSERT_TRUE(vt.WaitFor([&] { return servers.CreationProfession() == 4 && Wears(1); })) << Heard(servers.Game());
    Picture(window, "profession-4");
    ASSERT_TRUE(NextPage(vt, window));
    // The first sex's card chosen, once both cards have flipped up.
    ASSERT_TRUE(vt.WaitFor([&] {
        const Shot now = Capture(window);
        return Count(now, Bronze, kSexCards[0]) > 400 && Count(now, Bronze, kSexCards[1]) > 400;
    })) << ReadAll(log);
    Click(window, (kSexCards[0].x0 + kSexCards[0].x1) / 2, (kSexCards[0].y0 + kSexCards[0].y1) / 2);
    Picture(window, "sex");
    ASSERT_TRUE(NextPage(vt, window));
    // The appearance page: the doll waits for the pieces' files, its
    // indicator up at the left.
    const bool indicated = vt.WaitFor([&] { return Count(Capture(window), Pale, kIndicatorCaption) > 20; });
    Picture(window, "downloading");
    ASSERT_TRUE(indicated) << ReadAll(log);
    HoldFiles(false);
    const bool done = vt.WaitFor([&] { return Count(Capture(window), Pale, kIndicatorCaption) < 3; });
    Picture(window, "downloaded");
    EXPECT_TRUE(done) << ReadAll(log);
    // The pieces' files came from the file server once let go.
    const std::vector<uint32_t> sent = servers.ContentSent();
    for (uint32_t piece = 0; piece < kTryOutfitPieces; ++piece)
        EXPECT_NE(sent.end(), std::find(sent.begin(), sent.end(), TryOutfitModelId(1, piece))) << piece;

    ASSERT_TRUE(NextPage(vt, window));
    const bool shown = vt.WaitFor([&] { return IconsShown(Capture(window)); });
    // The shortest height: the gauge's track pressed at its foot and held
    // while its thumb steps down, until the thumb stands there.
    ASSERT_TRUE(vt.WaitFor([&] { return ThumbRow(Capture(window)) >= 0; })) << ReadAll(log);
    Press(window, kGaugeFootX, kGaugeFootY, true);
    const bool shortest = vt.WaitFor([&] { return ThumbRow(Capture(window)) >= kThumbAtFoot; });
    Press(window, kGaugeFootX, kGaugeFootY, false);
    Picture(window, "shortest");
    ASSERT_TRUE(shortest) << ThumbRow(Capture(window)) << "\n" << ReadAll(log);
    // Back over the head's picker, which the pointer brings into view.
    MouseTo(window, (IconOf(0).x0 + IconOf(0).x1) / 2, (IconOf(0).y0 + IconOf(0).y1) / 2);
    // The head's picker fades in as the page comes, its swatches with it:
    // they are read once their middles hold still, the same in two pictures
    // a third of a second apart.
    const bool settled = vt.WaitFor([&] {
        const Shot a = Capture(window);
        Sleep(300);
        const Shot b = Capture(window);
        for (uint32_t i = 0; i < kSwatches; ++i)
            if (Distance(SwatchMean(a, i), SwatchMean(b, i)) != 0)
                return false;
        return true;
    });
    // The character on the scene wears the outfit in the icons' colour.
    const bool dressed = vt.WaitFor([&] {
        const Shot now = Capture(window);
        return ClothIn(now, MeanOf(now, ClothOf(0))).count > kTorsoWorn;
    });
    const Shot body = Picture(window, "body");
    ASSERT_TRUE(shown) << ReadAll(log);
    // Each picker's label stands on its dark band above the icon, and the
    // band stops short of the window's right edge.
    for (uint32_t piece = 0; piece < kTryOutfitPieces; ++piece) {
        SCOPED_TRACE(piece);
        const int y = IconOf(piece).y0 - 14;
        EXPECT_GT(Count(body, Unlit, {700, y, 760, y + 1}), 50u);
        EXPECT_EQ(0u, Count(body, Unlit, {790, y, 800, y + 1}));
    }
    ASSERT_TRUE(settled) << "the head's swatches never held still";
    const Cloth outfit = ClothIn(body, MeanOf(body, ClothOf(0)));
    EXPECT_TRUE(dressed) << outfit.count << " pixels of " << Describe(MeanOf(body, ClothOf(0))) << "\n"
                         << ReadAll(log);
    // The outfit came undyed and the wizard dyed each piece in its one
    // colour: the server has them all in it (and the icons' cloth shows
    // alike).
    const std::vector<TryOutfitPiece> worn = servers.Outfit().Worn();
    ASSERT_EQ(kTryOutfitPieces, worn.size());
    const uint32_t colour = worn[0].colour;
    for (const TryOutfitPiece& p : worn)
        EXPECT_EQ(colour, p.colour) << p.equipSlot;

    // The head's swatches show what each dye makes of the cloth: the one of
    // the outfit's colour looks like the icons. The player picks the one
    // that looks least like them.
    const Mean cloth = MeanOf(body, ClothOf(0));
    uint32_t nearest = 0, farthest = 0;
    for (uint32_t i = 1; i < kSwatches; ++i) {
        if (Distance(SwatchMean(body, i), cloth) < Distance(SwatchMean(body, nearest), cloth))
            nearest = i;
        if (Distance(SwatchMean(body, i), cloth) > Distance(SwatchMean(body, farthest), cloth))
            farthest = i;
    }
    EXPECT_EQ(colour, ConstItemColorDyeId(nearest)) << Describe(cloth);
    EXPECT_LT(Distance(SwatchMean(body, nearest), cloth), 30) << Describe(SwatchMean(body, nearest));
    const uint32_t chosen = ConstItemColorDyeId(farthest);
    const Mean wanted = SwatchMean(body, farthest);
    ASSERT_GT(Distance(wanted, cloth), 60) << Describe(wanted) << " and " << Describe(cloth);
    Click(window, SwatchX(farthest), SwatchY(farthest));
    ASSERT_TRUE(vt.WaitFor([&] {
        const std::vector<std::pair<uint32_t, uint32_t>> dyed = servers.Outfit().Dyed();
        return !dyed.empty() && dyed.back() == std::make_pair(kTryOutfitEquipSlots[0], chosen);
    })) << Heard(servers.Game());
    // The head's icon again, its cloth now in the colour of the swatch.
    const bool redyed = vt.WaitFor([&] {
        const Shot now = Capture(window);
        return Count(now, Magenta, TrimOf(0)) >= 60 && Distance(MeanOf(now, ClothOf(0)), wanted) < 30;
    });
    const Shot dyed = Picture(window, "dyed");
    ASSERT_TRUE(redyed) << Describe(wanted) << " wanted, " << Describe(MeanOf(dyed, ClothOf(0))) << " shown\n"
                        << ReadAll(log);
    EXPECT_GT(Distance(MeanOf(dyed, ClothOf(0)), MeanOf(dyed, ClothOf(1))), 60)
        << Describe(MeanOf(dyed, ClothOf(0))) << " and " << Describe(MeanOf(dyed, ClothOf(1)));
    EXPECT_LT(Distance(MeanOf(body, ClothOf(1)), MeanOf(dyed, ClothOf(1))), 20);
    EXPECT_EQ(0u, servers.CreationDyeRefusals());
    // Picking a head colour shows headgear: the character's head now wears
    // its piece in the swatch's colour, on top of the torso, which keeps the
    // outfit's colour (none of the scene had the swatch's before).
    EXPECT_LT(ClothIn(body, wanted, kBodyPage).count, kNone) << Describe(wanted);
    const bool capped = vt.WaitFor([&] {
        const Shot now = Capture(window);
        const Cloth cap = ClothIn(now, wanted, kBodyPage), torso = ClothIn(now, cloth);
        return cap.count > kCapWorn && torso.count > kTorsoWorn && cap.top + 5 < torso.top;
    });
    const Shot capShot = Picture(window, "cap");
    const Cloth cap = ClothIn(capShot, wanted, kBodyPage), torso = ClothIn(capShot, cloth);
    EXPECT_TRUE(capped) << cap.count << " pixels of " << Describe(wanted) << " from row " << cap.top << ", "
                        << torso.count << " of " << Describe(cloth) << " from row " << torso.top << "\n"
                        << ReadAll(log);


    // Named and made, then played: on the map the game server gives the
    // character the outfit it was made in, each piece in its colour, and
    // the character stands in the middle of the view wearing them.
    ASSERT_TRUE(NextPage(vt, window));
    Click(window, kNameFieldX, kNameFieldY);
    Type(window, kMadeName);
    Picture(window, "name");
    Click(window, kWizardNextX, kWizardButtonsY);
    ASSERT_TRUE(vt.WaitFor([&] { return vt.LogCount("GmView: the map's first frame") >= 1; }, 60))
        << Heard(servers.Auth()) << Heard(servers.Game()) << ReadAll(log);
    vt.WaitFor([&] { return vt.LogCount("LdFrame: the loading screen is gone") >= 1; });
    // Made with the look picked: the first sex, the shortest height.
    const uint32_t look = servers.CreatedAppearance();
    EXPECT_EQ(0u, look & kLookSex) << std::hex << look;
    EXPECT_EQ(kLookShortest, look & kLookHeight) << std::hex << look;
    const std::vector<TryOutfitPiece> given = servers.Outfit().Given();
    ASSERT_EQ(kTryOutfitPieces, given.size());
    for (uint32_t piece = 0; piece < kTryOutfitPieces; ++piece) {
        EXPECT_EQ(TryOutfitCompositeId(1, piece), given[piece].model) << piece;
        EXPECT_EQ(kTryOutfitEquipSlots[piece], given[piece].equipSlot) << piece;
        EXPECT_EQ(piece == 0 ? chosen : colour, given[piece].colour) << piece;
    }
    const bool wearing = vt.WaitFor([&] {
        const Shot now = Capture(window);
        const Cloth hat = ClothIn(now, wanted, kMapMiddle), coat = ClothIn(now, cloth, kMapMiddle);
        return hat.count > kCapOnMap && coat.count > kTorsoOnMap && hat.top < coat.top;
    });
    const Shot map = Picture(window, "map");
    const Cloth hat = ClothIn(map, wanted, kMapMiddle), coat = ClothIn(map, cloth, kMapMiddle);
    EXPECT_TRUE(wearing) << hat.count << " pixels of " << Describe(wanted) << " from row " << hat.top << ", "
                      << coat.count << " of " << Describe(cloth) << " from row " << coat.top << "\n"
                      << ReadAll(log);

    // Back on the select screen: the summary stored on the way out names
    // the pieces the character wore, in their colours, and the scene's
    // character, chosen in front of the camera, wears them there too.
    Key(window, VK_F12);
    ASSERT_TRUE(vt.WaitFor([&] { return TryWatch::Count(Capture(window), Light, 270, 332, 530, 356) > 40; }))
        << ReadAll(log);
    Click(window, kCharacterSelectX, kLeaveButtonsY);
    ASSERT_TRUE(vt.WaitFor([&] { return vt.LogCount("UiPregame: the character select screen") == 2; }))
        << ReadAll(log);
    EXPECT_TRUE(vt.WaitFor([&] { return !StoredSummary(servers.Auth().Messages(), kMadeName).empty(); }));
    const std::vector<uint8_t> summary = StoredSummary(servers.Auth().Messages(), kMadeName);
    ASSERT_GE(summary.size(), kSummaryItems + kSummaryItem * kTryOutfitPieces) << Heard(servers.Auth());
    ASSERT_EQ(kTryOutfitPieces, summary[kSummaryCount]);
    // The character entered the map with the look it was made with, which
    // the summary keeps.
    EXPECT_EQ(look, uint32_t(summary[kSummaryLook] | summary[kSummaryLook + 1] << 8 |
                             summary[kSummaryLook + 2] << 16 | uint32_t(summary[kSummaryLook + 3]) << 24))
        << std::hex << look;
    for (uint32_t piece = 0; piece < kTryOutfitPieces; ++piece) {
        bool named = false;
        for (uint32_t k = 0; k < kTryOutfitPieces; ++k) {
            const uint8_t* item = summary.data() + kSummaryItems + kSummaryItem * k;
            named = named || (uint32_t(item[0] | item[1] << 8) == TryOutfitCompositeId(1, piece) &&
                              uint32_t(item[2] | item[3] << 8) == (piece == 0 ? chosen : colour));
        }
        EXPECT_TRUE(named) << piece;
    }
    // The scene's character fades in and the camera swings to it: it
    // counts once two pictures a third of a second apart both show it.
    const bool selected = vt.WaitFor([&] {
        const Shot a = Capture(window);
        Sleep(300);
        const Shot b = Capture(window);
        return ClothIn(a, cloth, kSelectScene).count > kTorsoOnSelect &&
               ClothIn(b, cloth, kSelectScene).count > kTorsoOnSelect;
    });
    const Shot select = Picture(window, "select");
    EXPECT_TRUE(selected) << ClothIn(select, cloth, kSelectScene).count << " pixels of " << Describe(cloth) << "\n"
                          << ReadAll(log);

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
}

// The game server's side alone: each profession with a body dresses the
// agent anew (new pieces, undyed, the old ones gone), one without a body
// leaves it bare; a dye reaches only a piece worn in its slot.
TEST(TryOutfitWorld, DressesByProfessionAndDyesOnlyWhatIsWorn) {
    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    ServerDoubleScript base;
    base.loopback = range | 9;
    GameServerDouble::RegisterOnce();
    GameServerDouble::RegisterItemRows();
    GameServerCharRowsRegister();
    GameServerDouble game(base);
    TryOutfitWorld world;
    world.Begin(game);
    EXPECT_TRUE(world.Worn().empty());
    EXPECT_FALSE(world.Dye(game, kTryOutfitEquipSlots[0], 9)) << "nothing worn yet";
    world.Dress(game, kTryCharacterProfessions[1]);
    const std::vector<TryOutfitPiece> first = world.Worn();
    ASSERT_EQ(kTryOutfitPieces, first.size());
    for (uint32_t piece = 0; piece < kTryOutfitPieces; ++piece) {
        EXPECT_EQ(kTryOutfitEquipSlots[piece], first[piece].equipSlot);
        EXPECT_EQ(TryOutfitCompositeId(1, piece), first[piece].model);
        EXPECT_EQ(0u, first[piece].colour);
    }
    EXPECT_FALSE(world.Dye(game, 0, 9)) << "the lead hand holds nothing";
    EXPECT_TRUE(world.Dye(game, kTryOutfitEquipSlots[2], 9));
    const std::vector<TryOutfitPiece> dyedOutfit = world.Worn();
    EXPECT_EQ(9u, dyedOutfit[2].colour);
    world.Dress(game, kTryCharacterProfessions[0]);
    const std::vector<TryOutfitPiece> second = world.Worn();
    ASSERT_EQ(kTryOutfitPieces, second.size());
    for (uint32_t piece = 0; piece < kTryOutfitPieces; ++piece) {
        EXPECT_EQ(TryOutfitCompositeId(0, piece), second[piece].model);
        EXPECT_EQ(0u, second[piece].colour) << "a new outfit comes undyed";
        for (const TryOutfitPiece& old : first)
            EXPECT_NE(old.item, second[piece].item) << "a new piece has an id of its own";
    }
    world.Dress(game, 0);  // no profession: no body to dress
    EXPECT_TRUE(world.Worn().empty());
    EXPECT_FALSE(world.Dye(game, kTryOutfitEquipSlots[2], 3));
    const std::vector<std::pair<uint32_t, uint32_t>> dyed = world.Dyed();
    ASSERT_EQ(1u, dyed.size());
    EXPECT_EQ(std::make_pair(kTryOutfitEquipSlots[2], 9u), dyed[0]);
    // A map entry gives the outfit it is handed, the creation's bare agent
    // notwithstanding.
    EXPECT_TRUE(world.Given().empty());
    world.Enter(game, 10, dyedOutfit);
    const std::vector<TryOutfitPiece> given = world.Given();
    ASSERT_EQ(kTryOutfitPieces, given.size());
    for (uint32_t piece = 0; piece < kTryOutfitPieces; ++piece) {
        EXPECT_EQ(first[piece].item, given[piece].item);
        EXPECT_EQ(piece == 2 ? 9u : 0u, given[piece].colour);
    }
}

}  // namespace
