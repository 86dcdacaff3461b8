#pragma once
#include "Guild.h"
#include "GuildCodes.h"
#include "FrImgList.h"
#include "FrRect.h"
#include <cstdint>

namespace GuildClient {
struct AllianceEntry;
struct Invitation;
struct Member;
}  // namespace GuildClient

// What the guild pages share beside Guild.h: the rules that decide what
// each control shows, kept apart from the frames so that they read plainly.

// The 16-byte travel records the screen manager's travel event carries:
// the own guild hall's, a guest invitation's and an alliance guild's.
const uint8_t* GuildHallTravel();
const uint8_t* GuildInvitationTravel(uint32_t index);
const uint8_t* GuildAllianceHallTravel(uint32_t guildIndex);

// ---- Invitations --------------------------------------------------------
enum : uint32_t {
    kGuildInviteAlliance = 0,
    kGuildInviteGuest = 1,
    kGuildInviteMembership = 2,
};
struct GuildRemaining {
    uint32_t hours, minutes;
};
// A guest invitation lasts 480 minutes from its sending; whole hours are
// rounded up from an hour on.
GuildRemaining GuildInvitationGetExpiry(uint32_t elapsedAtArrival, uint32_t clockAtArrival, uint32_t now);
const uint16_t* GuildInvitationExpiryText(GuildRemaining remaining);

struct GuildInvitationButtons {
    bool acceptShown, acceptEnabled, declineShown, declineEnabled;
    const wchar_t* layout;
};
// selected: the chosen invitation (0 none); marker: the transaction running
// for it; pending: an accept of the list is running.
GuildInvitationButtons GuildInvitationListRule(uint32_t kind, uint32_t ownRank, uint32_t mapAllowsTravel,
                                               uint32_t selected, uint32_t marker, uint32_t pending);

struct GuildInviteEditRow {
    uint32_t goldCost;
    uint32_t noGoldText;
    uint32_t maxLength;
    uint32_t hintText;
    uint32_t transaction;
    uint32_t confirmText;
};
const GuildInviteEditRow* GuildInviteEditGetRow(uint32_t row);  // row <= 2
// The invite button may be pressed once the name holds more than spaces.
bool GuildInviteNameUsable(const wchar_t* text);
// What pressing the button does with the carried gold: an error text (the
// row's not-enough text), a confirmation text, or null to send at once.
enum GuildInviteStep : uint32_t { kGuildInviteStepRefuse, kGuildInviteStepAsk, kGuildInviteStepSend };
GuildInviteStep GuildInviteEditDecide(uint32_t row, uint32_t carriedGold, const wchar_t* name,
                                      const uint16_t** text);

// ---- Members ------------------------------------------------------------
// The guild client's member as the rows read it.
struct GuildMemberRec {
    const wchar_t* memberName;     // what the actions send
    const wchar_t* characterName;  // shown, whispered, sorted by
    const wchar_t* secondName;
    const wchar_t* freeText;
    uint32_t minutesOffline;       // 0: not known
    uint32_t clockAtReceipt;
    uint32_t joinDate;             // packed days and minutes
    uint32_t rank;
    uint32_t status;               // 0 offline
    uint32_t memberId;
};
// From the name the guild client's events and reads hand out; false (and
// nothing set) for null.
bool GuildMemberFromName(const wchar_t* name, GuildMemberRec* out);
bool GuildMemberGet(uint32_t memberId, GuildMemberRec* out);

struct GuildDuration {
    uint32_t unit;   // 0 seconds .. 6 years
    uint32_t count;
    bool operator==(const GuildDuration&) const = default;
};
GuildDuration GuildDurationSplit(uint32_t seconds);
uint32_t GuildMemberOfflineSeconds(const GuildMemberRec& member, uint32_t clock);
// {1, 0} when the time is not known.
GuildDuration GuildMemberOfflineDuration(const GuildMemberRec& member, uint32_t clock);
// 1 when p sorts after q.
int GuildMemberCompare(const GuildMemberRec& p, const GuildMemberRec& q, uint32_t clock);
uint32_t GuildMemberCategoryKey(uint32_t rank);
uint32_t GuildMemberCategoryTitleId(uint32_t rank);
const uint16_t* GuildMemberCategoryHeaderText(uint32_t rank, uint32_t members, uint32_t online);
// The status line of the invited and guest categories (100298 for none)
// and whether their invite editor is offered.
bool GuildMemberCategoryInviteRule(uint32_t rank, uint32_t* text);
uint32_t GuildMemberStatusTextId(uint32_t status);
const uint16_t* GuildMemberStatusText(uint32_t status, GuildDuration duration);

struct GuildMenuEntry {
    uint32_t group;
    uint32_t entry;  // transaction type; 19 whisper
    uint32_t text;
    const wchar_t* argument;  // argument 7 or null
    bool disabled;
};
enum : uint32_t { kGuildMenuWhisper = 19, kGuildMenuMax = 8 };
// The member menu as the local player may use it on this member.
uint32_t GuildMemberMenuEntries(const GuildMemberRec& member, GuildMenuEntry out[kGuildMenuMax]);
bool GuildMemberMenuEnabled(const GuildMemberRec& member);
bool GuildMemberIsSelf(const GuildMemberRec& member);
uint32_t GuildMemberConfirmTextId(uint32_t type);  // 0 for none

// ---- Alliance -----------------------------------------------------------
uint32_t GuildAllianceCategoryKey(uint32_t role);
const uint16_t* GuildAllianceCategoryHeaderText(uint32_t role, uint32_t guilds);
bool GuildAllianceInviteRule(uint32_t* text);

struct GuildAllianceState {
    uint32_t selected;      // guild index, 0 none (the own guild has its own index)
    uint32_t pending;       // a transaction runs
    bool leaveHallButton;   // button 5 exists
    bool travelButton;      // button 7 exists
};
struct GuildAllianceButton {
    bool shown, enabled;
};
// Buttons 3 to 7 (index = child id).
void GuildAllianceButtonRule(const GuildAllianceState& state, GuildAllianceButton out[8]);

// ---- Message of the day -------------------------------------------------
const uint16_t* GuildMotdAuthorText(const wchar_t* name);

// ---- Frames shared by the pages -------------------------------------------
enum : uint32_t {
    kGuildColourHighlight = 0xFFFFEAB8,
    kGuildColourText = 0xFFF0F0F0,
    kGuildColourDimmed = 0xFFA0A0A0,
    kGuildTextNone = 100298,
};
// A label with an encoded text (or none), a font (0 keeps the style's) and
// a colour (0 keeps the style's).
HFrame GuildLabel(HFrame parent, uint32_t style, int32_t id, const uint16_t* text, uint32_t font, uint32_t colour,
                  const wchar_t* name);
void GuildSetColour(HFrame label, uint32_t colour);
HFrame GuildButton(HFrame parent, uint32_t style, int32_t id, uint32_t textId, const wchar_t* name);
// A row's hover and selection highlight behind its other children, taking
// no mouse input: kGmSelectionSetFlagA the hover, B the selection.
HFrame GuildHighlight(HFrame parent, int32_t id, const wchar_t* name);
// A product scrolling view, with the panel look when asked, whose content
// is a list of the given procedure; returns the list.
HFrame GuildScrollList(HFrame parent, int32_t id, uint32_t listStyle, FrProc list, const wchar_t* name, bool panel);
// The confirmation box of the pages: confirm (notification 11) and cancel
// (notification 9) buttons.
HFrame GuildConfirmBox(HFrame parent, uint32_t style, int32_t id, const uint16_t* text);
void GuildEnableShow(HFrame frame, bool enabled, bool shown);
// Reads an edit box's text, cut to length characters.
void GuildReadEdit(HFrame edit, wchar_t* out, uint32_t length);

// Page procedures and controls of the other Guild files.
uintptr_t GuildNavProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GuildUnguildedPageProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GuildStatusPageProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GuildMotdProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GuildHistoryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GuildInvitationListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GuildInvitationProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GuildInviteEditProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GuildRosterProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GuildMemberListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GuildMemberCategoryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GuildMemberProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GuildMemberTipProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GuildAllianceProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GuildAllianceListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GuildAllianceCategoryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GuildAllianceMemberProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The lists' codes and notifications: GuildCodes.h.

// Child ids the tests and the pages share.
enum : int32_t {
    kGuildChildContent = 0,  // of the window: the navigation or the unguilded page
    kGuildNavTitle = 0,
    kGuildNavStatus = 1,
    kGuildNavTravel = 2,
    kGuildNavPages = 3,
};
enum : int32_t {
    kGuildPageRoster = 0,
    kGuildPageStatus = 1,
    kGuildPageInvites = 2,
    kGuildPageAlliance = 3,
};

// The window's rebuild and the navigation's status line text.
const uint16_t* GuildNavStatusText();
// The travel button's caption, fixed when the navigation is made.
uint32_t GuildNavTravelCaptionId();
uintptr_t GuildMemberMenuFace(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The faces' shared image list, made with the first face and released with
// the last one (made twice asserts); null while no face lives.
// Where a member row's details open: 3 (above, the row's centre lies below
// the root frame's middle, y up) or 5 (below).
uint32_t GuildMemberTipPlacement(HFrame row);
void GuildMemberFaceImagesCreate();
void GuildMemberFaceImagesRelease();
HFrameImageList GuildMemberFaceImages();

// A list row's hover: the mouse coming (1) or going (0) reaches the row's
// selection highlight, its child 3.
void GuildRowHoverForward(HFrame row, uintptr_t entered);
