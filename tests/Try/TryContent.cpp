#include "TryContent.h"
#include "TryCharacterArt.h"
#include "TryCreationArt.h"
#include "TryHeroFlag.h"
#include "TryItems.h"
#include "TryOutfit.h"
#include "TryScreenArt.h"
#include "TryServers.h"
#include "ConstFont.h"
#include "ConstMission.h"
#include "TryParty.h"
#include "TryTrade.h"
#include "TryWindowArt.h"
#include "ConstWorld.h"
#include "File.h"
#include "FntRle.h"
#include "AmetFileWriter.h"
#include "DdsFileWriter.h"
#include "FontGlyphWriter.h"
#include "EnvChunkWriter.h"
#include "FileCloseWait.h"
#include "MapData.h"
#include "MapFileWriter.h"
#include "MdlDecompBloat.h"
#include "MdlFvf.h"
#include "MdlRiffWriter.h"
#include "PathChunkWriter.h"
#include "PropsChunkWriter.h"
#include "TrnChunkWriter.h"
#include "StringFileWriter.h"
#include <windows.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

#include "TrySounds.inc"

// The screens' layout (the UI form file): design sizes of 1024 x 768, y
// running down, as form files give them.
const wchar_t kForms[] =
    L"[UiRoot]\r\n"
    L"DefSize=1024,768\r\n"
    L"Game=0,0,1024,768,LRTB\r\n"
    L"BtnExit=994,4,26,22,RT\r\n"
    L"BtnRestore=964,4,26,22,RT\r\n"
    L"BtnMin=934,4,26,22,RT\r\n"
    // The root's dialogs stand on the product dialog's panel, whose border
    // takes 14 units at either side, 16 below and 10 above: their sizes
    // hold it beside what the message box lays out.
    L"UrlConfirm=298,271,428,226,T\r\n"
    L"LeaveGame=348,287,328,176,T\r\n"
    L"[ActFrLogin]\r\n"
    L"DefSize=1024,768\r\n"
    L"BottomBar=0,704,1024,64,LRB\r\n"
    L"Login=352,280,320,330,LT\r\n"
    L"OptionsBtn=880,660,120,30,RB\r\n"
    L"HideUi=20,660,120,30,LB\r\n"
    L"Motd=8,8,362,264,LT\r\n"
    L"RatingKorea=900,20,85,128,RT\r\n"
    L"RatingKoreaReason=700,20,167,128,RT\r\n"
    L"RatingKoreaTxt=700,150,285,40,RT\r\n"
    // The message-of-the-day panel inside its border: its title over the
    // list of entries.
    L"[Motd]\r\n"
    L"DefSize=330,232\r\n"
    L"Announce=0,0,330,24,LTR\r\n"
    L"List=0,26,330,206,LTRB\r\n"
    // The login dialog's panel: its frame takes about 15 units at the left
    // and 4 at the right of the 320 that the screen gives it, so that what
    // stands in it keeps its right edge at 288 (the page's at 278); above
    // and below it takes some 25 of the height, so that the last row of
    // links (down to 296) needs a panel of 330.
    L"[ActDlgLogin]\r\n"
    L"DefSize=320,330\r\n"
    L"Login=10,10,278,190,LT\r\n"
    L"TxtTerritory=10,204,100,20,LT\r\n"
    L"DrpTerritory=110,204,178,22,LT\r\n"
    L"BtnLogin=188,236,100,30,LT\r\n"
    L"BtnCreate=10,232,170,20,LT\r\n"
    L"BtnForgot=10,254,170,20,LT\r\n"
    L"BtnNetDiag=10,276,170,20,LT\r\n"
    L"UrlSupport=188,276,100,20,LT\r\n"
    // The login page: each field right of its label, the character field's
    // label (the security title) as the others', its note under it.
    L"[ActCtlLogin]\r\n"
    L"DefSize=278,190\r\n"
    L"TxtAccount=0,0,100,20,LT\r\n"
    L"EditAccount=100,0,176,24,LT\r\n"
    L"BtnRemember=100,28,176,20,LT\r\n"
    L"TxtPassword=0,60,100,20,LT\r\n"
    L"EditPassword=100,60,176,24,LT\r\n"
    L"TxtSecurityTitle=0,104,100,20,LT\r\n"
    L"EditSecurity=100,104,176,24,LT\r\n"
    L"TxtSecurityDesc=0,132,276,36,LT\r\n"
    L"[UiCharSelect]\r\n"
    L"DefSize=1024,768\r\n"
    // The title at the upper left, the status choice under it: the
    // chosen character stands in the middle, its head near the top.
    L"Title=20,20,300,40,LT\r\n"
    L"Selector=112,560,800,140,LRB\r\n"
    L"Info=700,120,300,200,RT\r\n"
    L"Play=852,712,150,36,RB\r\n"
    L"PlayNoChar=852,712,150,36,RB\r\n"
    L"CharCreate=690,712,150,36,RB\r\n"
    L"CharCreateNoChar=690,712,150,36,RB\r\n"
    L"CharDelete=528,712,150,36,RB\r\n"
    L"Logout=20,712,150,36,LB\r\n"
    L"EditAcct=182,712,150,36,LB\r\n"
    L"StatusOverride=20,70,200,36,LT\r\n"
    L"Sort=20,508,240,36,LB\r\n"
    L"SlotCount=812,520,200,24,RB\r\n"
    // The game view's HUD: each window at its place, so that none of them
    // lies over the world and takes its clicks.
    L"[GmView]\r\n"
    L"DefSize=1024,768\r\n"
    L"Effects=10,10,300,40,LT\r\n"
    L"DamageMonitor=10,60,220,150,LT\r\n"
    L"SkillMonitor=10,220,220,150,LT\r\n"
    L"MissionStatus=312,10,400,60,T\r\n"
    L"Target=362,76,300,44,T\r\n"
    L"Blurb=312,130,400,60,T\r\n"
    L"NotifyText=312,200,400,60,T\r\n"
    L"Hint=712,200,300,80,RT\r\n"
    L"NpcDialogue1=10,380,300,200,LT\r\n"
    L"NpcDialogue2=714,380,300,200,RT\r\n"
    L"Compass=864,10,150,150,RT\r\n"
    L"Perf=864,170,150,40,RT\r\n"
    L"DnStat=864,214,150,20,RT\r\n"
    L"MissionProgress=864,240,150,60,RT\r\n"
    // The chat ends above the bars at the bottom's middle, whose row its
    // input line would otherwise lie over; the start button has its own
    // size, which its picture covers.
    // It is wide enough that each of its six channel filters, a sixth of
    // its width, holds its whole label.
    L"Chat=10,372,560,224,LB\r\n"
    L"StartMenuBar=10,737,84,21,LB\r\n"
    // The district choice (in a district only) at the right, above the
    // trade button and the bundle.
    L"District=774,640,240,36,RB\r\n"
    L"SkillUpkeep=312,600,400,30,B\r\n"
    L"SkillWarmup=412,634,200,20,B\r\n"
    L"StatHealth=312,658,196,16,B\r\n"
    L"StatEnergy=516,658,196,16,B\r\n"
    L"SkillBar=312,680,400,56,B\r\n"
    L"WeaponBar=232,680,76,56,B\r\n"
    L"BtnTrade=716,680,60,24,B\r\n"
    L"LevelProgress=312,740,400,12,B\r\n"
    L"Bundle=784,680,56,56,B\r\n"
    L"StClock=944,740,70,20,RB\r\n"
    // The chat window's parts in its three states: the tab strip as high
    // as the product's tab row.
    L"[GmChat]\r\nDefSize=420,240\r\n"
    L"BtnStateSwitch=0,0,32,32,LT\r\nTabs=36,0,384,32,LTR\r\nFilters=0,36,420,24,LTR\r\n"
    L"Log=0,64,420,144,LTRB\r\nEditMessage=0,212,420,26,LRB\r\nEditName=0,212,120,26,LB\r\n"
    L"[GmChat-MessageOnly]\r\nDefSize=420,240\r\n"
    L"BtnStateSwitch=0,0,32,32,LT\r\nTabs=36,0,384,32,LTR\r\nFilters=0,36,420,24,LTR\r\n"
    L"Log=0,64,420,144,LTRB\r\nEditMessage=0,212,420,26,LRB\r\nEditName=0,212,120,26,LB\r\n"
    L"[GmChat-NameAndMessage]\r\nDefSize=420,240\r\n"
    L"BtnStateSwitch=0,0,32,32,LT\r\nTabs=36,0,384,32,LTR\r\nFilters=0,36,420,24,LTR\r\n"
    L"Log=0,64,420,144,LTRB\r\nEditMessage=124,212,296,26,LRB\r\nEditName=0,212,120,26,LB\r\n"
    // The options window over the screen's middle (no anchors: it keeps its
    // distance to the middle), on every screen that opens it.
    L"[UiOptions]\r\nDefSize=1024,768\r\n"
    L"Options=232,124,560,520\r\n"
    // The game view's windows that the start menu opens, each centred over
    // the view at a size that holds its parts. The inventory keeps its size
    // when a bag opens, so it holds the tallest bag's pane (two rows of
    // slots under its caption) below the bag bar, and ends above the skill
    // bar.
    L"[GmView-Dialog]\r\nDefSize=1024,768\r\n"
    L"Attributes=332,134,360,480\r\n"
    L"InvAggregate=252,124,520,520\r\n"
    L"Inventory=302,44,420,620\r\n"
    L"DeckBuilder=192,114,640,540\r\n"
    L"Quest=272,144,480,460\r\n"
    L"MapWindow=152,84,720,600\r\n"
    L"ObserveSelect=252,144,520,460\r\n"
    L"Friends=362,144,300,460\r\n"
    L"Guild=212,124,600,500\r\n"
    L"PartySearch=252,144,520,460\r\n"
    L"ScoreChart=252,164,520,400\r\n"
    L"HelpGuide=232,124,560,500\r\n"
    L"SelectMission=272,144,480,460\r\n"
    L"InvEquipSet=702,134,290,180\r\n"
    // The friends window's head: the own name over the status choice,
    // whose box is as high as the screens' drop lists, so that its arrow
    // and its text stand within it.
    L"[FriendsListStatus]\r\nDefSize=280,70\r\n"
    L"CharName=0,2,280,26,LRT\r\nStatusLabel=0,38,100,24,LT\r\nStatusList=100,32,180,36,LRT\r\n"
    // The score chart: the plotted column's choice above the graph, as
    // high as the screens' drop lists, the scroll bar under the graph.
    L"[ScoreChart]\r\nDefSize=536,320\r\n"
    L"ScoreDroplist=12,4,220,36,LT\r\nHistory=12,44,512,250,LRTB\r\nScrollbar=12,298,512,16,LRB\r\n"
    // The party window at the right, below the compass and the lines
    // beneath it, clear of the world's middle.
    L"[GmView-Party]\r\nDefSize=1024,768\r\n"
    L"Party=804,312,210,130,RT\r\n"
    // The inventory's equipment pane (the figure in the middle, weapons
    // and costumes left, armour right, the cape and the toggles between)
    // and its bar of bags with the trash at its end.
    L"[Inventory-Equipment]\r\nDefSize=320,300\r\n"
    L"Background=0,0,320,300,LT\r\nConfigEquipSets=10,270,90,24,LT\r\nDoll=110,10,100,250,LT\r\n"
    L"PrimaryHand=10,10,40,48,LT\r\nSecondaryHand=10,62,40,48,LT\r\nCostume1=10,166,40,48,LT\r\n"
    L"Costume2=10,218,40,48,LT\r\nChestArmor=270,10,40,48,LT\r\nLegArmor=270,62,40,48,LT\r\n"
    L"Helm=270,114,40,48,LT\r\nBoots=270,166,40,48,LT\r\nGloves=270,218,40,48,LT\r\n"
    L"Cape=60,218,40,48,LT\r\nGold=200,270,110,20,LT\r\nSaveLoad=110,270,24,24,LT\r\n"
    L"VisCape=60,10,24,24,LT\r\nVisHelm=60,40,24,24,LT\r\nVisCostume1=60,70,24,24,LT\r\n"
    L"VisCostume2=60,100,24,24,LT\r\n"
    L"[Inventory-Bags]\r\nDefSize=270,48\r\n"
    L"Slot1=0,0,40,48,LT\r\nSlot2=44,0,40,48,LT\r\nSlot3=88,0,40,48,LT\r\nSlot4=132,0,40,48,LT\r\n"
    L"Slot5=176,0,40,48,LT\r\nTrash=230,8,32,32,LT\r\n";

// The world map's info panel (beside a place's tag): its title over the
// place's picture in its border and the description beside it, the
// district choice below, then Travel and Cancel.
const wchar_t kTravelForms[] =
    L"[GmMapInfo]\r\nDefSize=300,250\r\n"
    L"TxtTitle=10,8,280,22,LRT\r\nBorderThumb=8,34,84,84,LT\r\nImgThumb=12,38,76,76,LT\r\n"
    L"TabardAlliance=236,34,56,56,RT\r\nTxtDesc=100,34,190,84,LRT\r\nDistrict=10,130,280,36,LRT\r\n"
    L"BtnTravel=20,206,120,30,LB\r\nBtnCancel=160,206,120,30,RB\r\n";

// The texts of travel on the world map: its title and buttons, the info
// panel's and the district choice's.
void AddTravelTexts(std::map<uint32_t, std::wstring>* texts) {
    static const std::pair<uint32_t, const wchar_t*> kTexts[] = {
        {2, L" "},
        {7, L" "},
        {24, L"Cancel"},
        {40, L"Close"},
        {687, L"Travel"},
        {688, L"%str1%"},
        {689, L"The World"},
        {698, L"(click a place to travel)"},
        {68155, L"Any district"},
        {68157, L"District %num1%"},
        {68159, L"%str1%: %str2%"},
        {68160, L"%str1% (%str2%)"},
        {68161, L"America"},
        {68162, L"Europe"},
        {68163, L"Asia"},
        {68164, L"International"},
        {68165, L"More choices"},
        // The district languages' names, which the district choice puts
        // beside the region.
        {2563, L"English"},
        {2564, L"Korean"},
        {2565, L"French"},
        {2566, L"German"},
        {2567, L"Italian"},
        {2568, L"Spanish"},
        {2570, L"Chinese"},
    };
    for (const auto& [id, text] : kTexts)
        texts->emplace(id, text);
}

// The names and descriptions of the servers' maps, by their rows' text
// ids (the first map's name comes with the screens' texts).
void AddMapTexts(std::map<uint32_t, std::wstring>* texts) {
    static const struct {
        uint32_t map;
        const wchar_t* name;
        const wchar_t* description;
    } kMaps[] = {
        {kTryMap, nullptr, L"An outpost on a meadow by a still lake."},
        {kTrySecondMap, L"Ochre Uplands", L"A dry upland of dust, three districts strong."},
        {kTryTownMap, L"Holt Town", L"A town on the lake's meadow."},
    };
    for (const auto& m : kMaps) {
        if (m.map >= ConstMissionTable().Count())
            continue;
        const ConstMission::CMap* row = ConstMissionGet(m.map);
        if (!row->nameId)
            continue;  // a row with no texts of its own
        if (m.name)
            texts->emplace(row->nameId, m.name);
        texts->emplace(row->descriptionId, m.description);
    }
}

// The screens' texts by their parts of the set, each adding its own.
using TextAdder = void (*)(std::map<uint32_t, std::wstring>*);
constexpr TextAdder kTextAdders[] = {TryAddScreenTexts, AddMapTexts,         TryAddCreationTexts,
                                     AddTravelTexts,    TryAddPartyTexts,    TryAddItemTexts,
                                     TryAddHeroFlagTexts, TryAddTradeTexts, TryAddWindowTexts};
void AddWayTexts(std::map<uint32_t, std::wstring>* texts);

// The texts given here with those of the screens around the play.
std::map<uint32_t, std::wstring> WithScreenTexts(std::map<uint32_t, std::wstring> texts) {
    for (TextAdder add : kTextAdders)
        add(&texts);
    return texts;
}

// The texts of the way from the start to the map, by string id, in
// English; the screens' parts add theirs (Texts()).
void AddWayTexts(std::map<uint32_t, std::wstring>* texts) {
    texts->insert({
        {3, L"No profession"},
        {25, L"Yes"},
        {26, L"No"},
        {842, L"Menu"},
        {843, L"Equipment"},
        {844, L"Attributes"},
        {846, L"Leave Game"},
        {847, L"Friends"},
        {848, L"Guild"},
        {849, L"Inventory"},
        {850, L"World Map"},
        {851, L"Mission Map"},
        {854, L"Options"},
        {855, L"Party"},
        {856, L"Quest Log"},
        {1145, L"Quit the game?"},
        {35893, L"Skills"},
        {69098, L"Help"},
        {58772, L"Character Select"},
        {8, L"%str1%"},
        // A player's chat line: the speaker's name, then the line.
        {1643, L"%str1%: %str2%"},
        {171, L"Account"},
        {172, L"Password"},
        {173, L"Log In"},
        {174, L"Create Account"},
        {177, L"Forgot your password?"},
        {447, L"Create"},
        {448, L"Delete"},
        {449, L"Account"},
        {450, L"Log Out"},
        {451, L"Play"},
        {452, L"Select a Character"},
        {455, L"%str1%"},
        {456, L"Roleplaying character"},
        {457, L"Battle character"},
        {458, L"Level %num1%"},
        {767, L"%str1%/%str2%"},
        {1345, L"Options"},
        {36213, L"Sort"},
        {41843, L"%num2% of %num1% slots"},
        {47364, L"Territory"},
        {47368, L"Europe"},
        {47369, L"America"},
        {47759, L"Asia"},
        {82770, L"Network check"},
        // The login dialog's support link: the link table's caption of the
        // account pages.
        {59044, L"Support"},
        // The login's third field names the character to play (the
        // servers play the account's first when it is left empty).
        {89049, L"Character"},
        {89050, L"The character to play; empty for the account's first."},
        {89051, L"Remember account"},
    });
}

// The texts the screens on the way show, by string id, in English.
const std::map<uint32_t, std::wstring>& Texts() {
    static const std::map<uint32_t, std::wstring> texts = [] {
        std::map<uint32_t, std::wstring> t;
        AddWayTexts(&t);
        return WithScreenTexts(t);
    }();
    return texts;
}

// The archive id of language row 0's string file of index i (1,024 strings
// each): the first two are the content's own ids, the rest the client's
// placeholder block.
uint32_t StringFileId(uint32_t index) {
    if (index == 0)
        return 13230;
    if (index == 1)
        return 185424;
    return 0x00F00000 + index;
}

constexpr uint32_t kStringsPerFile = 1024;
constexpr uint32_t kFormFileId = 96337;

std::string Utf16WithMark(const wchar_t* text) {
    std::string bytes = "\xFF\xFE";
    for (const wchar_t* c = text; *c; ++c) {
        bytes += char(*c & 0xFF);
        bytes += char(*c >> 8 & 0xFF);
    }
    return bytes;
}

// The glyphs of the interface's Latin range (first range, '!' to '~') for
// every font of the languages without rows of their own: the engine's
// built-in glyph block redrawn for each font's cell, so that every size
// draws its letters whole, descenders included, and measures them at its
// own width.
void AddGlyphFiles(std::vector<TryContentFile>* files) {
    const FntRleBuiltin& builtin = FntRleGetBuiltin();
    const ConstFont::CRange& latin = ConstFontRanges()[0];
    if (builtin.firstCode != latin.first)
        return;  // the block no longer starts where the range does
    for (uint32_t row = 0; row < ConstFontTable().Count(); ++row) {
        const ConstFont::CFontRow* font = ConstFontGet(row);
        if (font->language != 0 || !font->glyphFiles[0])
            continue;
        if (uint32_t id = FileNameToId(font->glyphFiles[0]))
            files->push_back({id, FontGlyphBlockForCell(font->size[1], latin.end - latin.first), true});
    }
}

// The ground's texture: a meadow of two greens in 16-pixel squares with
// lighter specks, so that a drawn ground is never one flat colour.
constexpr uint32_t kGroundTextureId = kTryGroundTextureId;

std::string GroundTexture() {
    return DdsSolidBlocksDxt3(256, 256, [](uint32_t column, uint32_t row) -> uint32_t {
        if ((column * 7 + row * 13) % 11 == 0)
            return 0x9CC070;
        return ((column / 4 + row / 4) % 2) ? 0x4E7A32 : 0x5F8F3C;
    });
}

// The ground's second texture: pale sand with darker grains, laid over the
// meadow on the lake's shore. Warm, far from the meadow's greens.
std::string SandTexture() {
    return DdsSolidBlocksDxt3(256, 256, [](uint32_t column, uint32_t row) -> uint32_t {
        if ((column * 5 + row * 11) % 7 == 0)
            return 0xA88A5C;
        return ((column / 2 + row / 2) % 2) ? 0xD2B982 : 0xC8AE78;
    });
}

// The world map's backdrop (level 1) of the world the try map lies in: a
// sea with a coast of meadows, one small picture per tile, stretched over
// the tile's square by the map.
void AddWorldMapTiles(std::vector<TryContentFile>* files) {
    const uint32_t world = 0;
    const ConstWorld::CGrid& grid = ConstWorldGet(world)->level1;
    for (uint32_t y = 0; y < grid.rows; ++y)
        for (uint32_t x = 0; x < grid.columns; ++x) {
            const wchar_t* name = ConstWorldMapTile(world, {x, y}, 1);
            if (!name)
                continue;
            const uint32_t id = FileNameToId(name);
            files->push_back({id, DdsSolidBlocksDxt1(64, 64, [x, y](uint32_t column, uint32_t row) -> uint32_t {
                                  // Land where the sum of the tile's and the block's places is low.
                                  const uint32_t reach = (x * 16 + column) + (y * 16 + row) / 2;
                                  if (reach < 40)
                                      return (column + row) % 5 ? 0x5F8F3C : 0x7FA85A;
                                  return reach < 44 ? 0xD8C890 : 0x2F5F9F;
                              }),
                              false});
        }
}

// The map's sky: one picture, a hazy blue overhead shading to a paler haze
// at the horizon (the dome's texture rows run from the top down to the
// horizon), named by the environment's sky entry. Pale enough that no part
// of it passes for the world map's sea.
constexpr uint32_t kSkyTextureId = kTrySkyTextureId;

std::string SkyTexture() {
    return DdsSolidBlocksDxt1(64, 64, [](uint32_t, uint32_t row) -> uint32_t {
        const uint32_t t = row * 255 / 15;  // 16 block rows, top to horizon
        const uint32_t r = 0x90 + (0xC8 - 0x90) * t / 255, g = 0xA8 + (0xD4 - 0xA8) * t / 255,
                       b = 0xC8 + (0xDC - 0xC8) * t / 255;
        return r << 16 | g << 8 | b;
    });
}

// The environment: the writer's default light, a fog that begins past the
// sky, and a sky entry that names the sky picture (index 0 of the chunk's
// own names).
std::string TryEnvironment() {
    EnvChunkWriter env;
    const uint16_t textures[3] = {0, 0xffff, 0xffff};
    env.tables[5][0] = EnvChunkWriter::Sky(255, textures, 0xffff, 0, 32768, 32768, 0, 0);
    // The dome stands 33941 units out: a fog that is whole before it (as
    // the writer's default, 5000 to 15000, is) leaves a sky of fog colour.
    const uint8_t grey[3] = {128, 128, 128};
    env.tables[2][0] = EnvChunkWriter::Fog(grey, 40000, 80000, -1000, -1000);
    // The lake's water at altitude 0: still (no waves, no scrolling
    // ripples, so that a picture of the view is the same a moment later),
    // a deep blue below a faint mirror of the sky.
    const float water[10] = {0, 0, 1, 1, 0, 1, 0, 0.5f, 0, 0.3f};
    const uint8_t deep[4] = {40, 90, 150, 128}, pattern[4] = {128, 128, 128, 128};
    env.tables[6][0] = EnvChunkWriter::Water(1, 7, water, deep, pattern, 0xffff, 0xffff);
    return env.Write();
}

// The map as shipped: header, parameters, a terrain of two tiles (6144 by
// 3072 units around the origin) whose 4 x 4 blocks rise and fall in gentle
// waves, its two textures, and three boulders on the shore (the props of
// kTryProps). A lake lies ahead of where the
// characters enter (the ground dips below the environment's water
// altitude, 0) with a shore of sand round it. The client grows it when it
// loads it.
constexpr int32_t kLakeX = 11, kLakeY = 4;  // the block in the lake's middle

// How far (in blocks, the larger of the two axes) a block lies from the
// lake's middle.
int32_t LakeReach(int32_t x, int32_t y) {
    return std::max(std::abs(x - kLakeX), std::abs(y - kLakeY));
}

// A block's height on a map without the lake: the gentle waves alone.
int32_t WaveHeight(int32_t x, int32_t y) {
    return -100 + ((x * 37 + y * 23) % 9) * 12 - ((x + y) % 4) * 20;
}

// A block's height: the lake's two middle rings lie below the water (z
// runs down), the rest rises and falls in gentle waves.
int32_t BlockHeight(int32_t x, int32_t y) {
    const int32_t reach = LakeReach(x, y);
    if (reach <= 1)
        return reach == 0 ? 160 : 60;
    return WaveHeight(x, y);
}

// A block's height on the second map: the mesa's middle rings rise far
// above the waves around them.
int32_t MesaHeight(int32_t x, int32_t y) {
    const int32_t reach = LakeReach(x, y);
    if (reach <= 1)
        return reach == 0 ? -700 : -500;
    return WaveHeight(x, y);
}

// The stored ground's height (z, running down) under x, y: its block's.
// The props stand in the middle of their blocks, clear of the slopes
// between them.
float GroundZ(float x, float y) {
    const int32_t bx = int32_t((x + 3072) / 384), by = int32_t((y + 1536) / 384);
    return float(BlockHeight(bx, by));
}

// The map file's chunk kinds of the props and the path maps.
constexpr uint32_t kTryPropsKind = 4, kTryPathKind = 8;

// The boulders' stone: a cool grey, mottled in lighter and darker blocks
// with dark cracks, far from the meadow's greens and the sand's browns.
std::string StoneTexture() {
    return DdsSolidBlocksDxt1(128, 128, [](uint32_t column, uint32_t row) -> uint32_t {
        if ((column * 3 + row * 7) % 13 == 0 || (column + 2 * row) % 17 == 0)
            return 0x4C5056;
        switch ((column / 3 + row / 2 + (column * row) % 3) % 3) {
        case 0:
            return 0x7C8088;
        case 1:
            return 0x8E9298;
        default:
            return 0x6C7076;
        }
    });
}

// A boulder's model file as the file server ships it (the client grows it
// when it first loads it): a box of stone, its bounds, and its foot as the
// outline of the walls round it.
std::string BoulderFile(const TryProp& p) {
    MdlBox box;
    memcpy(box.lo, p.lo, sizeof box.lo);
    memcpy(box.hi, p.hi, sizeof box.hi);
    wchar_t stone[4] = {};
    FileIdToName(kTryStoneTextureId, stone);
    const float radius = std::max(std::hypot(p.lo[0], p.lo[1]), std::hypot(p.hi[0], p.hi[1]));
    const MdlBytes bytes = MdlShippedBoxesFile({box}, {stone}, {{0, radius, -p.lo[2], p.hi[2]}},
                                               MdlBoxFootOutline(p.lo, p.hi));
    return std::string(bytes.bytes.begin(), bytes.bytes.end());
}

// What tells the maps apart: the first map's meadow round its lake with
// the boulders on the shore, the second map's dust over waves with a mesa
// of sand rising steeply where the first has its lake (the path maps go
// round its sides).
struct MapLook {
    uint32_t guid[4];
    uint32_t ground, hollows;  // the textures: 0 and 1 of the surface table
    bool lake;
};
constexpr MapLook kFirstLook = {{0x7E11, 0xA1E, 3, 4}, kGroundTextureId, kTrySandTextureId, true};
constexpr MapLook kSecondLook = {{0x7E11, 0xA1E, 3, 5}, kTryDustTextureId, kTrySandTextureId, false};

std::string ShippedMap(const MapLook& look) {
    static const float rect[4] = {-kTryGroundHalfWidth, -kTryGroundHalfHeight, kTryGroundHalfWidth,
                                  kTryGroundHalfHeight};
    TrnTestStored stored;
    stored.hasShadows = false;
    // Heights run down (z): the lake's two middle rings lie below the water.
    for (uint32_t t = 0; t < stored.tiles.size(); ++t)
        for (uint32_t b = 0; b < 64; ++b) {
            const int32_t x = int32_t(t * 8 + b % 8), y = int32_t(b / 8);
            stored.tiles[t].blocks[b][0] = look.lake ? BlockHeight(x, y) : MesaHeight(x, y);
        }
    // Surfaces by sample: 0 the ground, 1 the sand, on the lake's shore
    // and in its bed, or over the mesa and round its foot (samples 4 to a
    // block, 32 to a tile's side).
    stored.textures = TrnTestPackedTable({0, 1}, 1);
    stored.flags = TrnTestPackedTable({0, 0}, 1);
    for (uint32_t t = 0; t < stored.tiles.size(); ++t)
        for (uint32_t k = 0; k < 1024; ++k) {
            const int32_t i = int32_t(t * 32 + k % 32), j = int32_t(k / 32);
            const bool sand = LakeReach(i / 4, j / 4) <= 2;
            stored.surface[t * 1024 + k] = char(sand ? 1 : 0);
        }
    wchar_t name[4] = {}, sand[4] = {};
    FileIdToName(look.ground, name);
    FileIdToName(look.hollows, sand);
    MapFileWriter file(3);  // the client's kind: the file server never sends a server map
    file.Add(MapTestId(0, 1), MapHeaderChunk()).Add(MapTestId(12, 1), MapParamsChunk(rect, 3u << 24, look.guid));
    file.Add(MapTestId(2, 1), stored.Bytes());
    file.Add(MapTestId(2, 1, true), MapDependenciesChunk({std::wstring(name), std::wstring(sand)}));
    // Its environment: the writer's default light, which lights the ground
    // as a map's own environment does, under a sky of its own.
    wchar_t sky[4] = {};
    FileIdToName(kSkyTextureId, sky);
    file.Add(MapTestId(9, 1), TryEnvironment());
    file.Add(MapTestId(9, 1, true), MapDependenciesChunk({std::wstring(sky)}));
    // Props: the boulders on the lake's shore; the second map has none.
    PropsStripped props;
    std::vector<std::wstring> models;
    for (const TryProp& p : kTryProps) {
        if (!look.lake)
            break;
        PropsStrippedProp placed;
        placed.name = uint16_t(models.size());
        placed.x = p.x;
        placed.y = p.y;
        placed.z = GroundZ(p.x, p.y);
        props.props.push_back(placed);
        wchar_t model[4] = {};
        FileIdToName(p.model, model);
        models.push_back(model);
    }
    file.Add(MapTestId(kTryPropsKind, 1), PropsStrippedBytes(props));
    file.Add(MapTestId(kTryPropsKind, 1, true), MapDependenciesChunk(models));
    // The path maps' seed where the characters enter: the client floods
    // the ground from it, past the props' outlines, into the path maps while
    // it converts the map, and checks what it grew against the checksum that
    // the chunk carries (summed once the set is made).
    file.Add(MapTestId(kTryPathKind, 1), PathStrippedBytes({{0, 0}}));
    return file.Bytes();
}

// The first map's own map image, as its mission map and the compass draw
// it: one texel for 96 units of the ground, north at the top, so that
// each 4 by 4 block of texels is one block of the terrain. The lake in
// its middle rings, the sand round it, the meadow in two greens
// elsewhere; none of it the colour of the compass's bezel or flags.
std::string MapImage() {
    const uint32_t blocksDown = uint32_t(2 * kTryGroundHalfHeight / 384);
    return DdsSolidBlocksDxt1(uint32_t(2 * kTryGroundHalfWidth / 96), uint32_t(2 * kTryGroundHalfHeight / 96),
                              [blocksDown](uint32_t column, uint32_t row) -> uint32_t {
                                  const int32_t reach = LakeReach(int32_t(column), int32_t(blocksDown - 1 - row));
                                  if (reach <= 1)
                                      return 0x3A6EA8;
                                  if (reach <= 2)
                                      return 0xD2B982;
                                  return (column + row) % 2 ? 0x4F8A3A : 0x5E9A48;
                              });
}

// The second map's ground: dry, warm dust in blocks of two shades, with
// darker grit; far from the meadow's greens and from the sand.
std::string DustTexture() {
    return DdsSolidBlocksDxt3(256, 256, [](uint32_t column, uint32_t row) -> uint32_t {
        if ((column * 3 + row * 5) % 9 == 0)
            return 0x7A4A2A;
        return ((column / 4 + row / 4) % 2) ? 0xA8643A : 0x9A5A34;
    });
}

// The pre-game scene: the screen manager's first screen draws its nine
// models behind login and character select. A floor of sand carrying the
// anchors (where the characters stand, and the point they face), a dais,
// stone pillars round about and a far wall of dusk. The model files go in
// as the model layer keeps them once grown, so they need no converting.
constexpr uint32_t kSandTextureId = 0x00E80020, kStoneTextureId = 0x00E80021, kDuskTextureId = 0x00E80022;
constexpr uint32_t kSceneAnchorLink = 36543;

std::string SceneBox(const float (&lo)[3], const float (&hi)[3], uint32_t texture, bool anchors) {
    MdlBytes geometry = MdlBoxGeometry(lo, hi);
    MdlModelData d;
    d.flags = kMdlDataTracks | (anchors ? uint32_t(kMdlDataLinks) : 0u);
    MdlBoneTrack bone;
    if (anchors) {
        bone.flags = 2u << 8;  // two link locations: the look-at point, then the eye point
        for (const float y : {0.0f, 100.0f}) {
            std::vector<uint8_t> link(24, 0);
            const uint32_t key = kSceneAnchorLink;
            const float at[3] = {0, y, 0};
            memcpy(link.data(), &key, 4);
            memcpy(link.data() + 4, at, 12);
            d.links.push_back(link);
        }
    }
    d.tracks = {bone};
    d.sequences = {{0, 1, 0, 100000}};
    const float radius = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    d.bounds = {{0, radius, radius, 0.0f}};
    wchar_t name[8] = {};
    FileIdToName(texture, name);
    MdlBytes bytes =
        MdlRiffContainer({{4000, geometry}, {4001, MdlWorkingData(d)}, {4005, MdlRiffNames({std::wstring(name)})}});
    return std::string(bytes.bytes.begin(), bytes.bytes.end());
}

void AddPregameScene(std::vector<TryContentFile>* files) {
    struct Row {
        uint32_t id;
        float lo[3], hi[3];
        uint32_t texture;
    };
    // z grows downward; the login camera looks along -y from 100 units
    // in front of the anchor.
    static const Row kRows[] = {
        {301007, {-1500, -2500, 0}, {1500, 400, 10}, kSandTextureId},      // floor with the anchors
        {301072, {-340, -560, -420}, {-280, -500, 0}, kStoneTextureId},    // pillar, left
        {300852, {-70, -70, -6}, {70, 70, 0}, kStoneTextureId},            // dais (rich devices)
        {300851, {-70, -70, -6}, {70, 70, 0}, kStoneTextureId},            // dais (plain devices)
        {229360, {-900, -1900, -40}, {-860, -1860, 0}, kStoneTextureId},   // a stone far off
        {164377, {240, -700, -480}, {310, -630, 0}, kStoneTextureId},      // pillar, right
        {301016, {-760, -1000, -300}, {-700, -940, 0}, kStoneTextureId},   // pillar, far left
        {301026, {520, -1400, -380}, {590, -1330, 0}, kStoneTextureId},    // pillar, far right
        {301069, {-6000, -3040, -700}, {6000, -3000, 0}, kDuskTextureId},  // far wall, drawn from the anchor
    };
    for (const Row& r : kRows)
        files->push_back({r.id, SceneBox(r.lo, r.hi, r.texture, r.id == 301007), true, kMdlStreamBloatedModel});
    const std::pair<uint32_t, uint32_t> kTextures[] = {
        {kSandTextureId, 0xB89A6A}, {kStoneTextureId, 0x8A8478}, {kDuskTextureId, 0x3A3448}};
    for (const auto& [id, colour] : kTextures)
        // Flat colours: the login dialog's fields stand on the scene, and
        // the path's pictures tell an empty field by its few colours.
        files->push_back({id, DdsSolidBlocksDxt1(16, 16, [colour](uint32_t, uint32_t) { return colour; }), true});
}

// The game view's art: the compass (a turning face, a fixed bezel and a
// mid-grey shade that doubles what lies below, over a disc of the picture
// that stands where there is no map picture), the start menu's button and
// the nine-grid of its list, the thin line between the list's groups and
// the buttons' hover light.
// Pictures are in 32-bit colour, with alpha where they are cut out; x and
// y run from -1 to 1 across them.
constexpr uint32_t kCompassFace = 0x22EA8, kCompassBezel = 0x22EA7, kCompassShade = 0x22EA9;
constexpr uint32_t kCompassGround = 0x23C1;
constexpr uint32_t kStartButton = 143780, kStartList = 143778, kListLine = 143760, kButtonHover = 134700;

template <typename Pixel>
std::string Picture(uint32_t width, uint32_t height, Pixel pixel) {
    std::vector<uint32_t> pixels(width * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels[y * width + x] = pixel(x, y, (x + 0.5f) * 2 / float(width) - 1, (y + 0.5f) * 2 / float(height) - 1);
    return DdsArgb8888(width, height, pixels.data());
}

// Once a category file has loaded, a category it leaves out gets no voices,
// so both categories the client names by itself are here: "default", for
// every sound that names none (the footstep), and "music", for the music
// streams, in the music volume category (3) and outside the room's reverb.
constexpr wchar_t kSoundCategories[] =
    L"[default]\r\nVolume=0\r\nEffects=0\r\nMinSounds=4\r\nMaxSounds=12\r\nSoundType=0\r\n"
    L"[music]\r\nVolume=0\r\nEffects=-10000\r\nMinSounds=2\r\nMaxSounds=2\r\nSoundType=3\r\n";
// One preset, a plain room, for the sounds whose zone signals preset 0.
constexpr wchar_t kSoundReverb[] = L"[room]\r\nRoomEffect=-1000\r\nRoomEffectHF=-100\r\nDecayTime=1.49\r\n";

void AddHudArt(std::vector<TryContentFile>* files) {
    // The face: a needle, red to the north, and a faint cross.
    files->push_back({kCompassFace, Picture(128, 128, [](uint32_t, uint32_t, float x, float y) -> uint32_t {
                          if (std::fabs(x) / 0.14f + std::fabs(y) / 0.7f <= 1)
                              return y < 0 ? 0xFFC8402Cu : 0xFFE8E0D0u;
                          if ((std::fabs(x) < 0.012f || std::fabs(y) < 0.012f) && x * x + y * y < 0.64f)
                              return 0x80E8E0D0u;
                          return 0;
                      }),
                      false});
    // The bezel: a bronze ring round the disc, open inside and out.
    files->push_back({kCompassBezel, Picture(128, 128, [](uint32_t, uint32_t, float x, float y) -> uint32_t {
                          const float r = std::sqrt(x * x + y * y);
                          if (r < 0.80f || r > 0.98f)
                              return 0;
                          return r < 0.84f ? 0xFFC8A86Au : 0xFF6B5530u;
                      }),
                      false});
    // The product buttons' hover light doubles what lies below: a grey a
    // little above the middle lifts it a little.
    files->push_back({kButtonHover, Picture(32, 32, [](uint32_t, uint32_t, float, float) { return 0xFFA0A0A0u; }),
                      true});
    files->push_back({kCompassShade, Picture(128, 128, [](uint32_t, uint32_t, float, float) { return 0xFF808080u; }),
                      false});
    // Where there is no map picture: a dark field of faint squares.
    files->push_back({kCompassGround, DdsSolidBlocksDxt1(64, 64, [](uint32_t column, uint32_t row) -> uint32_t {
                          return (column % 4 == 0 || row % 4 == 0) ? 0x4A5A3E : 0x34422C;
                      }),
                      false});
    // The start menu's button, four states of 128 x 27 down the sheet
    // (normal, lit, pressed, pressed and lit): a dark tab with a light top
    // edge, gold-edged while pressed. The client stretches a cell over the
    // button's height and 3 units past it above and below, 128 units wide
    // from the button's left edge; the button is 84 units wide, so the tab
    // is the cell's first 84 columns and rows 3 to 23, clear round about.
    files->push_back({kStartButton, Picture(128, 128, [](uint32_t x, uint32_t y, float, float) -> uint32_t {
                          const uint32_t state = y / 27, row = y % 27;
                          if (state > 3 || x >= 84 || row < 3 || row >= 24)
                              return 0;
                          const bool lit = state & 1, pressed = state & 2;
                          if (row == 3 || x == 83)
                              return pressed ? 0xFFD8B060u : 0xFF8090A0u;
                          return lit ? 0xE8404C5Cu : pressed ? 0xE8181C24u : 0xE8283038u;
                      }),
                      false});
    // The list: a dark, slightly clear panel with a bronze edge.
    files->push_back({kStartList, Picture(128, 128, [](uint32_t x, uint32_t y, float, float) -> uint32_t {
                          const uint32_t edge = std::min({x, y, 127 - x, 127 - y});
                          if (edge < 2)
                              return 0xFF6B5530u;
                          return edge < 4 ? 0xFF2A2A2Eu : 0xD8181C22u;
                      }),
                      false});
    files->push_back({kListLine, Picture(32, 4, [](uint32_t, uint32_t, float, float) { return 0x90C8B890u; }), false});
}

// The login screen's small controls: the check boxes' marks (the
// "Remember account" box and the interface toggle), the expand buttons of
// the message-of-the-day entries and the border of that panel. Marks and
// expand buttons are drawn whole, without blending, so every texel of a
// cell is the box itself: a bronze edge round a dark field.
constexpr uint32_t kCheckMarks = 134699, kExpandButton = 193142, kMotdBorder = 192406;
constexpr uint32_t kLoginEdge = 0xFFC8A86Au, kLoginEdgeDim = 0xFF707070u, kLoginField = 0xFF20262Eu;

void AddLoginArt(std::vector<TryContentFile>* files) {
    // Six 21 by 21 cells along the top: normal, pressed, checked, checked
    // and pressed, then checked and not checked while disabled.
    files->push_back({kCheckMarks, Picture(128, 32, [](uint32_t x, uint32_t y, float, float) -> uint32_t {
                          const uint32_t cell = x / 21, cx = x % 21;
                          if (cell > 5 || y >= 21)
                              return 0;
                          const bool disabled = cell >= 4, checked = cell == 2 || cell == 3 || cell == 4;
                          if (std::min({cx, y, 20 - cx, 20 - y}) < 2)
                              return disabled ? kLoginEdgeDim : kLoginEdge;
                          // The tick: two strokes, down to the lower left
                          // third and up to the upper right.
                          const float px = float(cx), py = float(y);
                          const bool tick = (px >= 5 && px <= 9 && std::fabs((py - 10) - (px - 5)) < 1.5f) ||
                                            (px >= 9 && px <= 16 && std::fabs((py - 14) + (px - 9) * 8 / 7) < 1.5f);
                          if (checked && tick)
                              return disabled ? 0xFF909090u : 0xFFF0E0B0u;
                          return cell == 1 || cell == 3 ? 0xFF343C48u : kLoginField;
                      }),
                      true});
    // Four 16 by 16 cells: closed, closed under the mouse, open, open under
    // the mouse. A plus while closed, a minus while open.
    files->push_back({kExpandButton, Picture(32, 32, [](uint32_t x, uint32_t y, float, float) -> uint32_t {
                          const uint32_t cx = x % 16, cy = y % 16;
                          const bool open = y >= 16, hover = x >= 16;
                          if (std::min({cx, cy, 15 - cx, 15 - cy}) < 2)
                              return kLoginEdge;
                          const bool across = cy >= 7 && cy <= 8 && cx >= 4 && cx <= 11;
                          const bool down = !open && cx >= 7 && cx <= 8 && cy >= 4 && cy <= 11;
                          if (across || down)
                              return 0xFFF0E0B0u;
                          return hover ? 0xFF343C48u : kLoginField;
                      }),
                      true});
    // The panel's border: a bronze line round a dark, slightly clear field.
    files->push_back({kMotdBorder, Picture(128, 128, [](uint32_t x, uint32_t y, float, float) -> uint32_t {
                          const uint32_t edge = std::min({x, y, 127 - x, 127 - y});
                          if (edge < 6)
                              return 0;
                          if (edge < 8)
                              return kLoginEdge;
                          return 0xC0141A20u;
                      }),
                      true});
}

// The character select strip's band, which lies behind the portraits and
// the buttons below them: a bronze rim along its top over a slate panel
// that darkens downwards, its ends shaded. Opaque, as the strip draws it.
constexpr uint32_t kSelectorBand = 200570;

void AddSelectorBand(std::vector<TryContentFile>* files) {
    constexpr uint32_t kColumns = 1024 / 4, kRows = 256 / 4;
    files->push_back({kSelectorBand, DdsSolidBlocksDxt1(1024, 256, [](uint32_t column, uint32_t row) -> uint32_t {
                          if (row == 0)
                              return 0xA07A40;
                          if (row == 1)
                              return 0x4A3A24;
                          const uint32_t end = std::min(column, kColumns - 1 - column);
                          const uint32_t shade = 60 - row * 36 / kRows - (end < 8 ? (8 - end) * 2 : 0);
                          return shade << 16 | (shade - 4) << 8 | (shade + 6);
                      }),
                      true});
}

// The effect file, by file ids (it names no material and no texture): one
// added stage of a solid colour for the outline. Stored texture op 1 is the
// graphics layer's additive op.
std::string ModelEffects() {
    AmetFile f;
    f.byId = true;
    AmetStage light;
    light.op = 1;
    light.source = 0;
    light.index = 0;
    f.effects.push_back({kTryOutlineEffect, 0, {light}});
    f.colours.push_back(kTryOutlineLight);
    return AmetWrite(f);
}

// The checksum that the map's path chunk carries: what the client's own
// conversion of the map makes of its path maps and obstacles, as the tools
// that ship a map compute it. The map keeps the checksum none (and a line
// goes to the standard error) when it does not convert.
void SumPathMaps(std::vector<TryContentFile>* files, uint32_t mapFile) {
    auto map = std::find_if(files->begin(), files->end(), [mapFile](const TryContentFile& f) { return f.id == mapFile; });
    if (map == files->end())
        return;
    const std::string converted = TryConvertedMap(*files, mapFile);
    uint32_t checksum = 0, size = 0;
    constexpr uint32_t kGrown = MapChunkId(kTryPathKind, kMapFormBloated);
    HRiff grown = converted.empty() ? nullptr : RiffOpen(kRiffBorrowed, uint32_t(converted.size()), converted.data());
    const void* chunk = grown ? RiffFindChunk(grown, kGrown, &size) : nullptr;
    const bool summed = chunk && PathBloatedChecksum(static_cast<const uint8_t*>(chunk), size, &checksum);
    if (chunk)
        RiffReleaseChunk(grown, kGrown);
    if (grown)
        HandleClose(grown);
    if (!summed) {
        fprintf(stderr, "The try map %08x does not convert: its path maps ship without a checksum\n", mapFile);
        return;
    }
    // The shipped chunk again, with the checksum in its place.
    constexpr uint32_t kShipped = MapChunkId(kTryPathKind, kMapFormStripped);
    HRiff shipped = RiffOpen(kRiffWritable, uint32_t(map->bytes.size()), map->bytes.data());
    const void* stripped = RiffFindChunk(shipped, kShipped, &size);
    std::string bytes = stripped ? std::string(static_cast<const char*>(stripped), size) : std::string();
    if (stripped)
        RiffReleaseChunk(shipped, kShipped);
    if (!PathStrippedSetChecksum(&bytes, checksum)) {
        fprintf(stderr, "The try map %08x's path chunk has no checksum to set\n", mapFile);
        HandleClose(shipped);
        return;
    }
    Array<uint8_t>* out = RiffBeginChunk(shipped, kShipped);
    out->AddRange(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
    RiffEndChunk(shipped, kShipped);
    Array<uint8_t> file;
    RiffWrite(shipped, &file);
    HandleClose(shipped);
    map->bytes.assign(reinterpret_cast<const char*>(file.Data()), file.Count());
}

// The world map's places, as the map draws them close up: the tag of a
// town, two 64 by 64 cells side by side (as shown, and under the pointer),
// each a bronze disc with a white house in it, clear round the disc (the
// tag's margins keep 12 pixels of each side out of its measure); the tag
// of the other places the servers run (the meadow's instance and the
// outpost), the same two cells with a vermilion disc round a white tower,
// centred on the cells' point that stands on the place (30, 40); the dots
// that stand for the places on the whole world zoomed out, sixteen 32 by
// 32 cells in rows of four, each a dot hanging below the cell's point (16,
// 2) on a short stem, in the colour of its kind (missions red, battles
// cyan, towns and outposts yellow, the guild hall violet); and the overlay
// and the decoration laid over the close-up view, each darkening what lies
// below by its own colour: black, which leaves the backdrop's colours as
// they are. The mission map window draws the world through the same view,
// with the same overlay.
constexpr uint32_t kTownTag = 329776, kWorldMapOverlay = 72168, kWorldMapDecoration = 72304;
constexpr uint32_t kPlaceTag = 175147, kPlaceDots = 79517;

void AddWorldMapPlaces(std::vector<TryContentFile>* files) {
    for (uint32_t id : {kWorldMapOverlay, kWorldMapDecoration})
        files->push_back({id, Picture(32, 32, [](uint32_t, uint32_t, float, float) { return 0xFF000000u; }), false});
    files->push_back({kTownTag, Picture(128, 64, [](uint32_t x, uint32_t y, float, float) -> uint32_t {
                          const bool hover = x >= 64;
                          const float cx = float(x % 64) + 0.5f - 32, cy = float(y) + 0.5f - 32;
                          if (cx * cx + cy * cy > 20 * 20)
                              return 0;
                          const bool roof = cy >= -10 && cy < -2 && std::fabs(cx) <= cy + 12;
                          const bool wall = cy >= -2 && cy <= 9 && std::fabs(cx) <= 7;
                          if (roof || wall)
                              return 0xFFF4F0E4u;
                          return hover ? 0xFFE0B060u : 0xFFB0803Cu;
                      }),
                      false});
    files->push_back({kPlaceTag, Picture(128, 64, [](uint32_t x, uint32_t y, float, float) -> uint32_t {
                          const bool hover = x >= 64;
                          const float cx = float(x % 64) + 0.5f - 30, cy = float(y) + 0.5f - 40;
                          if (cx * cx + cy * cy > 20 * 20)
                              return 0;
                          const bool tower = std::fabs(cx) <= 5 && cy >= -12 && cy <= 10;
                          const bool battlement = cy >= -15 && cy < -12 && std::fabs(cx) <= 8 && int(cx + 8) % 4 < 2;
                          if (tower || battlement)
                              return 0xFFF4F0E4u;
                          return hover ? 0xFFFF7A3Cu : 0xFFE0501Eu;
                      }),
                      false});
    files->push_back({kPlaceDots, Picture(128, 128, [](uint32_t x, uint32_t y, float, float) -> uint32_t {
                          const uint32_t cell = (y / 32) * 4 + x / 32;
                          const float cx = float(x % 32) + 0.5f - 16, cy = float(y % 32) + 0.5f - 13;
                          const float d = cx * cx + cy * cy;
                          const bool stem = std::fabs(cx) <= 1 && cy >= -11 && cy < 0;
                          if (d > 9 * 9 && !stem)
                              return 0;
                          if (stem || d > 7 * 7)
                              return 0xFF301808u;  // the dark rim
                          if (cell < 5)
                              return 0xFFE83030u;
                          if (cell < 10)
                              return 0xFF30C0E0u;
                          return cell < 15 ? 0xFFF8D818u : 0xFFC060F0u;
                      }),
                      false});
}

// The servers' maps' loading art, the files their rows name (the world
// map's info panel and the mission choice show it): a landscape under a
// dusk sky of one colour (kTryMapArtSky), which no other picture of the
// set has, over the map's own ground: the meadow's green with its lake,
// the upland's ochre, the town's roofs on grass. 256 by 256, as the
// pictures are shown whole.
void AddMapArt(std::vector<TryContentFile>* files) {
    enum Look { kMeadow, kUpland, kTown };
    const std::pair<uint32_t, Look> kMaps[] = {{kTryMap, kMeadow}, {kTrySecondMap, kUpland}, {kTryTownMap, kTown}};
    for (const auto& [map, look] : kMaps) {
        const uint32_t file = map < ConstMissionTable().Count() ? ConstMissionGet(map)->fileId : 0;
        if (!file)
            continue;
        const Look l = look;
        files->push_back({file, Picture(256, 256, [l](uint32_t x, uint32_t y, float, float) -> uint32_t {
                              if (y < 112)
                                  return 0xFF000000u | kTryMapArtSky;
                              if (l == kMeadow) {
                                  const float dx = (float(x) - 150) / 70, dy = (float(y) - 190) / 30;
                                  return dx * dx + dy * dy <= 1 ? 0xFF2A5C9Au : 0xFF4E9A3Cu;
                              }
                              if (l == kUpland)
                                  return y < 150 && (x / 32) % 2 ? 0xFFB0843Cu : 0xFFC89A50u;
                              const bool roof = y >= 130 && y < 170 && x % 64 >= 12 && x % 64 < 52;
                              return roof ? 0xFF9A3A2Au : 0xFF4E9A3Cu;
                          }),
                          true});
    }
    // The art of a mission left to chance (map 0, a file the client names
    // itself): a night sky over a dark land with a pale mark in its middle;
    // none of the maps' sky, so a test tells the two apart.
    files->push_back({kTryRandomMapArt, Picture(256, 256, [](uint32_t x, uint32_t y, float, float) -> uint32_t {
                          const int dx = int(x) - 128, dy = int(y) - 120;
                          if (dx * dx + dy * dy <= 40 * 40 && dx * dx + dy * dy >= 28 * 28 && dy <= 10)
                              return 0xFFE8E0C8u;
                          if (std::abs(dx) <= 6 && ((dy > 10 && dy <= 50) || (dy >= 62 && dy <= 74)))
                              return 0xFFE8E0C8u;
                          return y < 160 ? 0xFF000000u | kTryRandomMapArtSky : 0xFF2E3A2Au;
                      }),
                      true});
}

std::vector<TryContentFile> Make() {
    std::vector<TryContentFile> files;
    // The screens' layouts, character creation's, travel's and the item
    // windows' after the others'.
    files.push_back(
        {kFormFileId,
         Utf16WithMark((std::wstring(kForms) + TryCreationForms() + kTravelForms + kTryItemForms + kTryTradeForms).c_str()), true});
    // Read by the interface's start, before the file server is asked.
    files.push_back({kTryModelEffectsFileId, ModelEffects(), true});
    // Every string file that holds a text of the way, whole.
    std::map<uint32_t, bool> indexes;
    for (const auto& t : Texts())
        indexes[t.first / kStringsPerFile] = true;
    for (const auto& i : indexes) {
        StringFileWriter writer;
        for (uint32_t k = 0; k < kStringsPerFile; ++k) {
            auto it = Texts().find(i.first * kStringsPerFile + k);
            if (it != Texts().end())
                writer.Packed(it->second);
            else
                writer.Empty();
        }
        files.push_back({StringFileId(i.first), writer.Bytes(), true});
    }
    AddGlyphFiles(&files);
    files.push_back({kGroundTextureId, GroundTexture(), false, 0, kTryMapFileId});
    files.push_back({kTrySandTextureId, SandTexture(), false});
    AddWorldMapTiles(&files);
    AddWorldMapPlaces(&files);
    AddMapArt(&files);
    files.push_back({kTryMapFileId, ShippedMap(kFirstLook), false, 0, kTryMapFileId});
    files.push_back({kTrySecondMapFileId, ShippedMap(kSecondLook), false, 0, kTrySecondMapFileId});
    if (kTryMap < ConstMissionTable().Count() && ConstMissionGet(kTryMap)->words28[0])
        files.push_back({ConstMissionGet(kTryMap)->words28[0], MapImage(), false});
    files.push_back({kTryDustTextureId, DustTexture(), false, 0, kTrySecondMapFileId});
    AddPregameScene(&files);
    for (const TryProp& p : kTryProps)
        files.push_back({p.model, BoulderFile(p), false, 0, kTryMapFileId});
    files.push_back({kTryStoneTextureId, StoneTexture(), false, 0, kTryMapFileId});
    TryAddCharacterArt(&files);
    files.push_back({kSkyTextureId, SkyTexture(), false});
    AddHudArt(&files);
    AddLoginArt(&files);
    AddSelectorBand(&files);
    TryAddScreenArt(&files);
    TryAddWindowArt(&files);
    TryAddCreationArt(&files);
    TryAddItemArt(&files);
    TryAddOutfitArt(&files);
    TryAddHeroFlagArt(&files);
    // The music is in place from the start, as the screens that play it
    // ask for no file; the footstep comes with the map's files.
    files.push_back({kTryMusicFileId, std::string(std::begin(kTryMusicMp3), std::end(kTryMusicMp3)), true});
    files.push_back(
        {kTryFootstepFileId, std::string(std::begin(kTryFootstepMp3), std::end(kTryFootstepMp3)), false});
    // Read at the start, before any file can be fetched.
    files.push_back({kTrySoundCategoryFileId, Utf16WithMark(kSoundCategories), true});
    files.push_back({kTrySoundReverbFileId, Utf16WithMark(kSoundReverb), true});
    SumPathMaps(&files, kTryMapFileId);
    SumPathMaps(&files, kTrySecondMapFileId);
    return files;
}

}  // namespace

std::vector<uint32_t> TryContentTextConflicts() {
    std::vector<uint32_t> conflicts;
    std::map<uint32_t, std::wstring> all;
    AddWayTexts(&all);
    for (TextAdder add : kTextAdders) {
        std::map<uint32_t, std::wstring> own;
        add(&own);
        for (const auto& [id, words] : own) {
            const auto [it, fresh] = all.emplace(id, words);
            if (!fresh && it->second != words)
                conflicts.push_back(id);
        }
    }
    return conflicts;
}


std::string TryConvertedMap(const std::vector<TryContentFile>& files, uint32_t mapFile) {
    auto map = std::find_if(files.begin(), files.end(), [mapFile](const TryContentFile& f) { return f.id == mapFile; });
    if (map == files.end())
        return {};
    HArchive scratch = nullptr;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring path = std::wstring(temp) + L"VtTryMap" + std::to_wstring(GetCurrentProcessId()) + L".dat";
    if (!FileArchiveHasDefault()) {
        DeleteFileW(path.c_str());
        scratch = FileArchiveOpen(path.c_str(), kFileWrite, nullptr, nullptr);
        for (const TryContentFile& f : files)
            if (scratch && f.id != mapFile)
                if (HFile file = FileOpenArchiveId(scratch, f.id, f.stream, kFileWrite, nullptr)) {
                    FileWrite(file, f.bytes.data(), uint32_t(f.bytes.size()));
                    HandleClose(file);
                }
        FileArchiveSetDefault(scratch);
    }
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    Array<uint8_t> bloated;
    const uint32_t converted =
        MapFileBloat(L"try.map", uint32_t(map->bytes.size()), reinterpret_cast<const uint8_t*>(map->bytes.data()),
                     kMapContextClient, kMapFormBloated, &progress, &bloated, nullptr, nullptr);
    if (scratch) {
        FileArchiveSetDefault(nullptr);
        CloseFileAndWait(scratch);
        DeleteFileW(path.c_str());
    }
    if (!converted)
        return {};
    return std::string(reinterpret_cast<const char*>(bloated.Data()), bloated.Count());
}

// A set read by TryContentKeep, taken by the first TryContentSet.
static std::vector<TryContentFile>* s_kept;

const std::vector<TryContentFile>& TryContentSet() {
    static const std::vector<TryContentFile> set = [] {
        if (!s_kept)
            return Make();
        std::vector<TryContentFile> kept = std::move(*s_kept);
        delete s_kept;
        s_kept = nullptr;
        return kept;
    }();
    return set;
}

// The kept set's file: "VTCS", a format number and the stamp, the count of
// files, then each file's id, start flag, stream, map file and length
// before its bytes; all little-endian.
static constexpr char kKeptMagic[4] = {'V', 'T', 'C', 'S'};
static constexpr uint32_t kKeptFormat = 1;

static void PutU32(std::string* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(char(uint8_t(v >> (8 * i))));
}

static bool TakeU32(const std::string& in, size_t* at, uint32_t* v) {
    if (in.size() - *at < 4)
        return false;
    *v = 0;
    for (int i = 0; i < 4; ++i)
        *v |= uint32_t(uint8_t(in[*at + i])) << (8 * i);
    *at += 4;
    return true;
}

static std::string WriteKept(const std::vector<TryContentFile>& files, uint64_t stamp) {
    std::string out(kKeptMagic, sizeof kKeptMagic);
    PutU32(&out, kKeptFormat);
    PutU32(&out, uint32_t(stamp));
    PutU32(&out, uint32_t(stamp >> 32));
    PutU32(&out, uint32_t(files.size()));
    for (const TryContentFile& f : files) {
        PutU32(&out, f.id);
        PutU32(&out, f.atStart ? 1 : 0);
        PutU32(&out, f.stream);
        PutU32(&out, f.mapFile);
        PutU32(&out, uint32_t(f.bytes.size()));
        out += f.bytes;
    }
    return out;
}

// False for a file of another format or stamp, or one cut short: every
// length is checked against what is left before anything is taken.
static bool ReadKept(const std::string& in, uint64_t stamp, std::vector<TryContentFile>* files) {
    if (in.size() < sizeof kKeptMagic || memcmp(in.data(), kKeptMagic, sizeof kKeptMagic) != 0)
        return false;
    size_t at = sizeof kKeptMagic;
    uint32_t format, low, high, count;
    if (!TakeU32(in, &at, &format) || format != kKeptFormat || !TakeU32(in, &at, &low) ||
        !TakeU32(in, &at, &high) || (uint64_t(high) << 32 | low) != stamp || !TakeU32(in, &at, &count))
        return false;
    files->clear();
    for (uint32_t i = 0; i < count; ++i) {
        TryContentFile f{};
        uint32_t atStart, length;
        if (!TakeU32(in, &at, &f.id) || !TakeU32(in, &at, &atStart) || atStart > 1 || !TakeU32(in, &at, &f.stream) ||
            !TakeU32(in, &at, &f.mapFile) || !TakeU32(in, &at, &length) || in.size() - at < length)
            return false;
        f.atStart = atStart != 0;
        f.bytes.assign(in, at, length);
        at += length;
        files->push_back(std::move(f));
    }
    return at == in.size();
}

bool TryContentRead(const std::wstring& path, uint64_t stamp, std::vector<TryContentFile>* files) {
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    DWORD read = 0;
    if (GetFileSizeEx(file, &size) && size.QuadPart < (1ll << 30)) {
        bytes.resize(size_t(size.QuadPart));
        if (!ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr) || read != bytes.size())
            bytes.clear();
    }
    CloseHandle(file);
    return stamp && ReadKept(bytes, stamp, files);
}

bool TryContentWrite(const std::wstring& path, uint64_t stamp, const std::vector<TryContentFile>& files) {
    const std::string out = WriteKept(files, stamp);
    const std::wstring fresh = path + L".new";
    HANDLE file = CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool whole = WriteFile(file, out.data(), DWORD(out.size()), &written, nullptr) && written == out.size();
    CloseHandle(file);
    if (whole && MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    DeleteFileW(fresh.c_str());
    return false;
}

bool TryContentKeep(const std::wstring& path, uint64_t stamp) {
    if (!stamp)
        return false;
    auto kept = std::make_unique<std::vector<TryContentFile>>();
    if (TryContentRead(path, stamp, kept.get())) {
        delete s_kept;
        s_kept = kept.release();
        return true;
    }
    TryContentWrite(path, stamp, TryContentSet());
    return false;
}

uint64_t TryContentGeneratorStamp() {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (!length || length >= MAX_PATH)
        return 0;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(self, GetFileExInfoStandard, &data))
        return 0;
    const uint64_t time = uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
    const uint64_t size = uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    return time ^ (size * 0x9E3779B97F4A7C15ull);
}
