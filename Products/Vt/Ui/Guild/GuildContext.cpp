/*
 * Holds the guild window's single context record, which GuildContextCreate and GuildContextDestroy
 * bracket and GuildContextReset returns to its defaults. It also holds the outputs table through
 * which the window shows errors, chat lines and sounds. The travel helpers read the map state to
 * decide whether hall travel is offered and which travel event a click sends.
 */
#include "Guild.h"
#include "GuildLocal.h"
#include "CommCli.h"
#include "ConstMission.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "GuCli.h"
#include "MsCli.h"
#include "UiApi.h"
#include "UiError.h"

static GuildContextRec* s_context;

void GuildContextCreate() {
    // A second Create without a Destroy in between trips the assertion.
    ASSERT(!s_context);
    s_context = new GuildContextRec{};
}

void GuildContextDestroy() {
    delete s_context;
    s_context = nullptr;
}

// A district change forgets the page and the closed categories.
void GuildContextReset() {
    if (s_context)
        *s_context = {};
}

GuildContextRec* GuildContextGet() {
    // Every caller needs GuildContextCreate to have run first.
    ASSERT(s_context);
    return s_context;
}

void GuildContextSetPage(uint32_t page) { GuildContextGet()->selectedPage = page; }

namespace {

void ShowError(const uint16_t* text) { UiShowErrorDialog(0, 0, text, 0, 0); }
void ChatLine(uint32_t channel, const uint16_t* text) { CommCliShowMessage(channel, text); }
void PlaySound(uint32_t fileId) {
    wchar_t name[16];
    FileIdToName(fileId, name);
    UiPlaySound(name, 0);
}

const GuildOutputs kRealOutputs = {ShowError, ChatLine, PlaySound};
GuildOutputs s_outputs = kRealOutputs;

}  // namespace

GuildOutputs* GuildGetOutputs() { return &s_outputs; }
const GuildOutputs& GuildRealOutputs() { return kRealOutputs; }

uint32_t GuildMapAllowsHallTravel() {
    // While the map entry flag is set, the previous map is the one judged.
    uint32_t map = MsCliGetMapEntryFlag() ? MsCliGetPreviousMapId() : MsCliGetMapId();
    // Maps come from the server: one the table does not know is no chapter.
    if (map >= ConstMissionTable().Count())
        return 1;
    // Only a known map whose chapter is 1 refuses hall travel.
    return ConstMissionGet(map)->chapter != 1 ? 1 : 0;
}

uint32_t GuildShouldLeaveHall() { return MsCliGetMapType() == 4 && GuCliGetGuildFlag2(0) == 0 ? 1 : 0; }

void GuildTravelToHall() {
    if (GuildShouldLeaveHall()) {
        FrBroadcast(kUiEvtTravelBack);
        return;
    }
    FrBroadcast(kUiEvtTravelTarget, GuildHallTravel());
}

const uint8_t* GuildHallTravel() { return GuCliGetOwnGuildId(); }
