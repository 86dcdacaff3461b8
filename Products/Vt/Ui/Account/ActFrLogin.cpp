/*
 * Runs the login screen: a hide-UI check box, the login dialog, an options button, a bottom bar, a
 * rating notice for region 1 and the message panel. Each dialog gets the child id
 * kActFrLoginFirstDialog plus its row in the dialog table, and ActFrLoginOpenDialog is the only
 * place that creates them. A successful login takes a fixed order: the validation dialog if the
 * status asks for it, then the agreement, then the matrix card, and finally the done notification
 * with the stored reply. The screen's state is allocated on creation, kept in the frame's user
 * data and freed on destruction. Posted events update the region and the rating notice, create the
 * message panel and answer the card step.
 */
#include "ActFrLogin.h"
#include "UiShellCodes.h"
#include "ActDlgLogin.h"
#include "ActDlgValidation.h"
#include "ActLocal.h"
#include "ConstEula.h"
#include "CtlButton.h"
#include "CtlDef.h"
#include "CtlImage.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrForm.h"
#include "FrImgList.h"
#include "FrModel.h"
#include "Log.h"
#include "Mem.h"
#include "PrApi.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlTip.h"
#include "UiError.h"
#include "UiArt.h"
#include "UiGame.h"
#include "FrKey.h"
#include "FrMouse.h"
#include "FrNonclient.h"
#include "FrText.h"
#include "FrTime.h"
#include <cstring>

// The source name that this file's assertions report.
static constexpr const char* kSource = "../Ui/ActFrLogin";

namespace {

// The preference flag that the hide-UI check box reads at creation and writes whenever it is
// toggled.
constexpr uint32_t kPrefHideUi = 20;

// File ids of the notice texture and of its border, turned into short names by FileIdToName.
constexpr uint32_t kRatingFileId = 106033;
constexpr uint32_t kRatingBorderFileId = 296233;
// The reason image (op 7) clamps its u coordinate (0x80, beside the frame
// models' 0x12): it is cut from the right end of the notice's texture,
// and filtering at that edge must not wrap round into the notice's first
// cell. The frame models' material flags (992) go with it.
constexpr uint32_t kRatingReasonOp = 7;
constexpr uint32_t kRatingReasonStageFlags = 0x92;
// Text ids: the notice text, the options button caption, the address-changed message and the
// validation mail message.
constexpr uint32_t kRatingText = 73187;
constexpr uint32_t kOptionsText = 1345;
constexpr uint32_t kRenameDoneText = 315;
constexpr uint32_t kValidationInfoText = 338;
// The result shown for a card step the screen refuses itself: the error
// texts' "unknown error".
constexpr uint32_t kActCardRefused = 0xFFFFFFFFu;

// One logo per index from ActFrLoginLogoIndex: file id, width, height, and a vertical offset that
// ActFrLoginLogoRect adds to both edges.
constexpr ActLoginLogo kLogos[3] = {
    {134737, 512, 128, -18.0f},
    {164309, 512, 256, 0.0f},
    {199311, 512, 256, 26.0f},
};

// Layout names and captions of LoginDialogTable; the procedures come from
// the services, where the dialogs not built yet hold stand-ins.
struct RowText {
    const wchar_t* layout;
    uint32_t captionId;
};
// Indexed by dialog row and read by ActFrLoginGetRow. The last row has no layout name.
constexpr RowText kRows[kActRowCount] = {
    {L"Eula", 292},       {L"Login", 173},           {L"MatrixCard", 58760}, {L"Rename", 311},
    {L"ValidationError", 333}, {L"ChooseAccount", 1}, {nullptr, 1},
};

// replyPointer gives the done notification a pointer that lives inside the state, so it stays
// valid after ActFrLoginFinish returns.
struct CState {
    LoginScreenState s;
    LoginReply* replyPointer;  // the notification's pointer to the copy
};

// A child that is being destroyed counts as absent.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

void DestroyChild(HFrame parent, int32_t id) {
    if (HFrame child = Live(parent, id))
        FrDestroy(child);
}

const ActLoginServices& S() { return *ActGetServices(); }

// The login dialog is row kActRowLogin of the table, opened once in ActFrLoginCreate.
HFrame LoginDialog(HFrame frame) { return Live(frame, kActFrLoginFirstDialog + kActRowLogin); }

// The routines that put another dialog in front need the login dialog.
HFrame RequireLogin(HFrame frame) {
    // Asserts if the login dialog is missing or being destroyed.
    HFrame login = LoginDialog(frame);
    if (!login)
        AssertFail("the login dialog exists", kSource, __LINE__);
    return login;
}

// Hides the login dialog and the message panel before another dialog is put in front.
void HideLoginAndPanel(HFrame frame) {
    FrShow(RequireLogin(frame), 0);
    if (HFrame motd = Live(frame, kActFrLoginChildMotd))
        FrShow(motd, 0);
}

// The server's region, once known, overrides the local one; the server region is -1 until it is
// known.
int32_t Region(const CState* st) { return st->s.serverRegion != -1 ? st->s.serverRegion : st->s.localRegion; }

// The reason image: the right part of the notice's texture, with a
// nine-part border around it drawn by the procedure below.
uintptr_t ActFrLoginRatingReasonPaint(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Draws the border only when layer 1 is painted. The rectangle is the frame's own rectangle,
    // widened by 3 on each side, 12 at y0 and 5 at y1.
    if (m->code == kFrCodePaint.code) {
        const FrPaintInfo* paint = FrWParam(kFrCodePaint, w);
        if (paint->layers & 1) {
            // Round the whole frame: its insets border the image inside.
            FrRect r = UiArtFrameRect(m->frame, paint->own);
            r = {r.x0 - 3, r.y0 - 12, r.x1 + 3, r.y1 + 5};
            wchar_t name[4];
            FileIdToName(kRatingBorderFileId, name);
            FrAddNineGridDefault(m->frame, r, name, {128, 128}, 7, 0x10, 0, nullptr);
        }
    } else if (m->code == kFrCodeInsets.code) {
        float* insets = FrLParam(kFrCodeInsets, l);
        insets[0] = 9;
        insets[1] = 10;
        insets[2] = 9;
        insets[3] = 3;
        return 1;
    }
    return FrDefProc(m, w, l);
}

// Builds the reason image from the notice texture, with the clamping material described above, and
// adds the border painter.
void ActFrLoginBuildRatingReason(HFrame frame) {
    HFrame reason = FrCreate(frame, 0, kActFrLoginChildRatingReason, CtlImgProc, 0, L"RatingKoreaReason");
    wchar_t name[4];
    FileIdToName(kRatingFileId, name);
    if (HGrMaterial material = FrModelGetTextureMaterial(name, kRatingReasonOp, kRatingReasonStageFlags)) {
        // Takes the right 167 of the texture's 256 columns, shown at 167 by 128.
        CtlImgImage image = {material, {1.0f - 167.0f / 256.0f, 1.0f}, {167.0f / 256.0f, 0.0f}, {167, 128}};
        CtlImgSetImage(reason, &image);
        // The material handle is closed once it has been handed to the image.
        HandleClose(material);
    }
    FrAddHandler(reason, ActFrLoginRatingReasonPaint, 0);
}

// Rebuilds the notice only when the region changes. The user data of the notice remembers the
// region it was built for.
void ActFrLoginBuildRating(HFrame frame, CState* st) {
    const int32_t region = Region(st);
    HFrame notice = Live(frame, kActFrLoginChildRating);
    // For example, a region update that repeats region 1 leaves the existing notice as it is.
    if (notice && int32_t(FrGetUserData(notice)) == region)
        return;
    DestroyChild(frame, kActFrLoginChildRating);
    DestroyChild(frame, kActFrLoginChildRatingReason);
    DestroyChild(frame, kActFrLoginChildRatingText);
    // Only region 1 shows a notice. Any other region leaves the three notice children destroyed.
    if (region == 1) {
        wchar_t name[4];
        FileIdToName(kRatingFileId, name);
        // The image list's handle is closed after creation; a failed list creates the notice with
        // no creation value.
        HFrameImageList list = FrImageListCreateFromTexture(19, 7, 0x12, {85, 128}, {256, 128}, name, 3);
        FrCodePair pair = {uintptr_t(list), 2};
        notice = FrCreate(frame, 0, kActFrLoginChildRating, CtlImageListProc, list ? uintptr_t(&pair) : 0,
                          L"RatingKorea");
        // Marks the notice as built for region 1, which is the value the early return compares
        // with.
        FrSetUserData(notice, uintptr_t(1));
        HandleCloseIfSet(list);
        ActFrLoginBuildRatingReason(frame);
        HFrame text = FrCreate(frame, 0x4000, kActFrLoginChildRatingText, CtlTextProc,
                               uintptr_t(TextEncodeString(kRatingText)), L"RatingKoreaTxt");
        FrSend(text, kCtlTextSetEffects, 8);
        FrSetFont(text, 7);
    }
    // The layout is set again so the notice children get placed.
    FrSetLayoutName(frame, L"ActFrLogin");
}

// Creates the message panel at most once, from creation or from a data-file event. It starts
// hidden while the code-entry dialog is open, because that dialog hides the panel.
void ActFrLoginEnsureMotd(HFrame frame) {
    if (Live(frame, kActFrLoginChildMotd))
        return;
    HFrame motd = FrCreate(frame, 0, kActFrLoginChildMotd, S().motd, 0, L"Motd");
    FrSetLayoutName(frame, L"ActFrLogin");
    if (Live(frame, kActFrLoginFirstDialog + kActRowCodeEntry))
        FrShow(motd, 0);
}

// Disables the screen and hands the parent a pointer to the pointer to the stored reply.
void ActFrLoginFinish(HFrame frame, CState* st) {
    FrEnable(frame, 0);
    st->replyPointer = &st->s.reply;
    FrNotify(frame, kActFrLoginNotifyDone, &st->replyPointer);
}

// Last step before finishing. It opens the matrix card when the reply asks for one and every
// challenge cell is in range.
void ActFrLoginCheckCard(HFrame frame, CState* st) {
    if (!st->s.reply.cardFlag) {
        ActFrLoginFinish(frame, st);
        return;
    }
    // The cells come from the server; the card dialog takes only 0 to 80.
    for (uint32_t cell : st->s.reply.cardChallenge) {
        // A single cell past 80 drops the whole attempt: the session is reset, the login dialog
        // returns, and the error dialog shows a copy of the reply with the refused result.
        if (cell > 80) {
            LogPrintfA(2, "ActFrLoginProc(): matrix card cell %u is past the card's 81", cell);
            S().sessionReset();
            ActFrLoginShowLogin(frame);
            DestroyChild(frame, kActFrLoginChildError);
            LoginReply refused = st->s.reply;
            refused.result = kActCardRefused;
            S().showEventError(frame, kActFrLoginChildError, kGcEvtLoginCode, &refused);
            return;
        }
    }
    // The card dialog's creation value is the address of the challenge array inside the stored
    // reply.
    HideLoginAndPanel(frame);
    ActFrLoginOpenDialog(frame, kActRowMatrixCard, 0, uintptr_t(st->s.reply.cardChallenge));
}

// Asks for the agreement only when the territory is known, its row exists, the row's version is
// nonzero and it differs from the version in the reply. Otherwise it goes on to the card.
void ActFrLoginCheckEula(HFrame frame, CState* st) {
    const int32_t territory = S().accountTerritory();
    if (territory != -1) {
        // A territory without a row (it came from the server) is logged by
        // the lookup and counts as no agreement to ask for.
        const ConstEula::CEula* row = ConstEulaGet(uint32_t(territory));
        if (row && row->version && row->version != st->s.reply.eulaVersion) {
            HideLoginAndPanel(frame);
            ActFrLoginOpenDialog(frame, kActRowEula, 0, uintptr_t(territory));
            return;
        }
    }
    ActFrLoginCheckCard(frame, st);
}

// Stores the reply first, because every later step (agreement, card, finish, mail-sent message)
// reads it from the state.
void ActFrLoginOnLogin(HFrame frame, CState* st, const ActLoginSuccess* success) {
    memcpy(&st->s.reply, success->reply, sizeof st->s.reply);
    st->s.validationStatus = success->validationStatus;
    // A code-entry dialog still open from before the login is closed here.
    DestroyChild(frame, kActFrLoginFirstDialog + kActRowCodeEntry);
    if (st->s.validationStatus == 2 || st->s.validationStatus == 3) {
        FrShow(RequireLogin(frame), 0);
        // The creation record is on the stack and lives only for this call, so the validation
        // dialog must read it while it is being created.
        const ActValidationCreate create = {&st->s.reply, st->s.validationStatus};
        ActFrLoginOpenDialog(frame, kActRowValidationError, 0, uintptr_t(&create));
        return;
    }
    ActFrLoginCheckEula(frame, st);
}

// Back to the login dialog with the attempt forgotten.
void Abandon(HFrame frame, int32_t child) {
    DestroyChild(frame, child);
    S().sessionReset();
    ActFrLoginShowLogin(frame);
}

// Unlike Abandon, this keeps the session and cancels request 1.
void CancelBack(HFrame frame, int32_t child) {
    DestroyChild(frame, child);
    S().cancelRequests(1);
    ActFrLoginShowLogin(frame);
}

// Replaces any dialog already at that id with an error-style dialog showing the text.
void ShowInfo(HFrame frame, int32_t child, const uint16_t* text) {
    DestroyChild(frame, child);
    UiShowErrorDialog(frame, child, text, 1, 0);
}

// Handles notifications from the screen's children by child id. Dialogs are matched as
// kActFrLoginFirstDialog plus their row.
void ActFrLoginOnChild(HFrame frame, CState* st, const FrNotifyRecord* n) {
    constexpr int32_t kFirst = kActFrLoginFirstDialog;
    switch (n->childId) {
        case kActFrLoginChildHideUi:
            if (n->code == kCtlBtnNotifyChecked.code || n->code == kCtlBtnNotifyUnchecked.code)
                PrSetFlag(kPrefHideUi, n->code == kCtlBtnNotifyChecked.code ? 1 : 0);
            return;
        case kActFrLoginChildOptions:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrBroadcast(kUiEvtOptions);
            return;
        // OK on this dialog, which the mail-sent message uses, goes on with the agreement; cancel
        // does nothing.
        case kActFrLoginChildInfo:
            if (n->code == kUiErrNotifyOk.code)
                ActFrLoginCheckEula(frame, st);
            return;
        case kActFrLoginChildAddressChanged:
            if (n->code == kUiErrNotifyOk.code || n->code == kUiErrNotifyCancel.code)
                DestroyChild(frame, n->childId);
            return;
        // Closing the card error with OK also gives up the card step and resets the session.
        // Destroying the card dialog is skipped when it is not open.
        case kActFrLoginChildError:
            if (n->code == kUiErrNotifyOk.code) {
                DestroyChild(frame, kActFrLoginChildError);
                Abandon(frame, kFirst + kActRowMatrixCard);
            }
            return;
        // Accepting passes the agreement's value to the services and goes on to the card;
        // declining abandons the login.
        case kFirst + kActRowEula:
            if (n->code == kActEulaNotifyAccept.code) {
                S().eulaAccept(FrWParam(kActEulaNotifyAccept, n));
                DestroyChild(frame, n->childId);
                ActFrLoginCheckCard(frame, st);
            } else if (n->code == kActEulaNotifyDecline.code) {
                Abandon(frame, n->childId);
            }
            return;
        case kFirst + kActRowLogin:
            switch (n->code) {
                case kActDlgLoginNotifyDone.code:
                    ActFrLoginOnLogin(frame, st, FrWParam(kActDlgLoginNotifyDone, n));
                    return;
                // Sends a copy of the current region with the create notification.
                case kActDlgLoginNotifyCreate.code: {
                    int32_t region = Region(st);
                    FrNotify(frame, kActFrLoginNotifyCreate, &region);
                    return;
                }
                case kActDlgLoginNotifyManage.code: FrNotify(frame, kActFrLoginNotifyManage); return;
                case kActDlgLoginNotifyChooseAccount.code:
                    // The code-entry dialog is closed before the account chooser opens.
                    HideLoginAndPanel(frame);
                    DestroyChild(frame, kFirst + kActRowCodeEntry);
                    ActFrLoginOpenDialog(frame, kActRowChooseAccount, 0, 0);
                    return;
                case kActDlgLoginNotifyCodeEntry.code:
                    HideLoginAndPanel(frame);
                    // The code-entry dialog's creation value is passed through from the login
                    // dialog's notification.
                    ActFrLoginOpenDialog(frame, kActRowCodeEntry, 0, FrWParam(kActDlgLoginNotifyCodeEntry, n));
                    return;
                default: return;
            }
        case kFirst + kActRowMatrixCard:
            if (n->code == kActCardNotifyAnswer.code) {
                S().cardAnswer(FrWParam(kActCardNotifyAnswer, n));
                // The card stays disabled until the login-code event arrives, which enables it
                // again.
                FrEnable(n->frame, 0);
            } else if (n->code == kActCardNotifyCancel.code) {
                Abandon(frame, n->childId);
            }
            return;
        case kFirst + kActRowChangeEmail:
            if (n->code == kActChangeEmailNotifyDone.code) {
                // The form's result record: the two strings of the change.
                const ActChangeEmailResult* result = FrWParam(kActChangeEmailNotifyDone, n);
                // Zero-filled and copied with a limit of 63, so both strings end in 0 even when
                // the result is null or full-length.
                wchar_t first[64] = {}, second[64] = {};
                if (result) {
                    wcsncpy(first, result->name, 63);
                    wcsncpy(second, result->text, 63);
                }
                // The change dialog is closed and the session reset before the login dialog is
                // cleared, so the player logs in again with the new address.
                Abandon(frame, n->childId);
                if (HFrame login = LoginDialog(frame))
                    FrSend(login, kActDlgLoginClear);
                // A child id of its own: the bottom bar keeps child 0, and
                // the screen's other information dialog goes on with the
                // agreement when closed.
                ShowInfo(frame, kActFrLoginChildAddressChanged,
                         TextEncodeStringArgs(kRenameDoneText, 7, first, 7, second, 0));
            } else if (n->code == kActChangeEmailNotifyCancel.code) {
                Abandon(frame, n->childId);
            }
            return;
        case kFirst + kActRowValidationError:
            switch (n->code) {
                // Changing the address hides the login dialog again and opens the change form in
                // place of the validation dialog.
                case kActValidNotifyChange.code:
                    DestroyChild(frame, n->childId);
                    FrShow(RequireLogin(frame), 0);
                    ActFrLoginOpenDialog(frame, kActRowChangeEmail, 0, 0);
                    return;
                case kActValidNotifyCancel.code: Abandon(frame, n->childId); return;
                // Continuing skips validation and goes on to the agreement with the stored reply.
                case kActValidNotifyContinue.code:
                    DestroyChild(frame, n->childId);
                    ActFrLoginCheckEula(frame, st);
                    return;
                case kActValidNotifyMailSent.code: {
                    DestroyChild(frame, n->childId);
                    ActFrLoginShowLogin(frame);
                    wchar_t name[64];
                    // Copies the stored account name and terminates it at index 63 before it is
                    // used as a text argument.
                    memcpy(name, st->s.reply.accountName, sizeof name);
                    name[63] = 0;
                    ShowInfo(frame, kActFrLoginChildInfo, TextEncodeStringArgs(kValidationInfoText, 7, name, 0));
                    return;
                }
                default: return;
            }
        case kFirst + kActRowChooseAccount:
            // The choice goes to the services and the login dialog returns; cancelling also
            // cancels request 1.
            if (n->code == kActChooseAcctNotifyChosen.code) {
                S().chooseGameAccount(FrWParam(kActChooseAcctNotifyChosen, n));
                DestroyChild(frame, n->childId);
                ActFrLoginShowLogin(frame);
            } else if (n->code == kActChooseAcctNotifyCancel.code) {
                CancelBack(frame, n->childId);
            }
            return;
        case kFirst + kActRowCodeEntry:
            if (n->code == kActCodeEntryNotifyDone.code)
                CancelBack(frame, n->childId);
            return;
        default:
            return;
    }
}

// Reads each handled event with GcLoginEventRead and returns without changes when it fails.
void ActFrLoginOnPostedEvent(HFrame frame, CState* st, const FrPostedRecord* posted) {
    switch (posted->code) {
        case kGcEvtServerValue: {
            uint32_t region = 0;
            if (!GcLoginEventRead("ActFrLoginProc()", posted->code, static_cast<const uint8_t*>(posted->data),
                                  posted->size, &region))
                return;
            // A region from the server replaces the known one, and the notice is rebuilt only if
            // the region changed.
            st->s.serverRegion = int32_t(region);
            ActFrLoginBuildRating(frame, st);
            return;
        }
        case kGcEvtDataFile:
            ActFrLoginEnsureMotd(frame);
            return;
        // The event is dropped when no card dialog is open; nothing else ties it to the card step.
        case kGcEvtLoginCode: {
            HFrame card = Live(frame, kActFrLoginFirstDialog + kActRowMatrixCard);
            if (!card)
                return;  // an answer for a card step that was given up
            uint32_t result = 0;
            if (!GcLoginEventRead("ActFrLoginProc()", posted->code, static_cast<const uint8_t*>(posted->data),
                                  posted->size, &result))
                return;
            FrEnable(card, 1);
            // A failed answer keeps the card open, enabled again, and shows the error over it; a
            // correct answer closes the card and finishes.
            if (result) {
                LoginReply reply = {};
                reply.result = result;
                DestroyChild(frame, kActFrLoginChildError);
                S().showEventError(frame, kActFrLoginChildError, kGcEvtLoginCode, &reply);
            } else {
                FrDestroy(card);
                ActFrLoginFinish(frame, st);
            }
            return;
        }
        default:
            return;
    }
}

// Builds the screen. The login dialog has to exist before ActFrLoginShowLogin and the notice code
// run, because both use it.
void ActFrLoginCreate(HFrame frame, CState* st, uintptr_t userData) {
    HFrame hide = FrCreate(frame, kCtlBtnCheckBox, kActFrLoginChildHideUi, UiCtlButtonProc, 0, L"HideUi");
    FrAddHandler(hide, UiCtlPanelProc, 4);
    if (PrGetFlag(kPrefHideUi))
        FrSend(hide, kCtlBtnSetChecked, 1);

    // The screen's creation value goes on to the login dialog.
    ActFrLoginOpenDialog(frame, kActRowLogin, 0, userData);

    FrCreate(frame, kUiBtnBackground, kActFrLoginChildOptions, UiCtlButtonProc,
             uintptr_t(TextEncodeString(kOptionsText)), L"OptionsBtn");
    HFrame bar = FrCreate(frame, 0, kActFrLoginChildBottomBar, ActFrLoginBottomBarProc, 0, L"BottomBar");
    // Priority -1 for the bottom bar, the same as the editor's bottom bar row.
    FrSetPriority(bar, -1);

    // The server region starts unknown. A local region of -1 becomes 0, so Region always has a
    // value to fall back on.
    st->s.serverRegion = -1;
    int32_t local = S().localeRegion();
    st->s.localRegion = local == -1 ? 0 : local;

    // The posted broadcast is registered before the region query, and a query that returns 0 sets
    // the region at once.
    FrRegisterBroadcast(frame, kFrCodePosted);
    int32_t region = -1;
    if (S().queryRegion(&region) == 0)
        st->s.serverRegion = region;

    // The validation status is set to 0 after the rating notice is built; the state was already
    // zeroed by the allocation.
    ActFrLoginBuildRating(frame, st);
    st->s.validationStatus = 0;

    ActFrLoginShowLogin(frame);
    ActFrLoginEnsureMotd(frame);
    FrSetLayoutName(frame, L"ActFrLogin");
    FrRegisterBroadcast(frame, kFrCodeLanguage);
}

// The logo follows the text and user languages and is placed by ActFrLoginLogoRect within the
// paint area.
void ActFrLoginPaintLogo(HFrame frame, const FrPaintInfo* paint) {
    const ActLoginLogo logo = ActFrLoginGetLogo(ActFrLoginLogoIndex(S().textLanguage(), S().userLanguage()));
    wchar_t name[4];
    FileIdToName(logo.fileId, name);
    FrAddTexture(frame, ActFrLoginLogoRect(logo, paint->width, paint->height), name, {logo.width, logo.height},
                 {0, 0}, {logo.width, logo.height}, 7, 0x10, 0, nullptr);
}

}  // namespace

// The procedure comes from the services' rows, and handler data is always 0. An index of
// kActRowCount or more asserts.
ActLoginDialogRow ActFrLoginGetRow(uint32_t index) {
    if (index >= kActRowCount)
        AssertFail("index <= 6", kSource, __LINE__);
    return {S().rows[index], kRows[index].layout, 0, kRows[index].captionId};
}

// Language 6 in either argument wins over 7. For example, text language 7 with user language 6
// gives index 1.
uint32_t ActFrLoginLogoIndex(uint32_t textLanguage, uint32_t userLanguage) {
    if (textLanguage == 6 || userLanguage == 6)
        return 1;
    if (textLanguage == 7 || userLanguage == 7)
        return 2;
    return 0;
}

ActLoginLogo ActFrLoginGetLogo(uint32_t index) {
    if (index >= 3)
        AssertFail("logo index <= 2", kSource, __LINE__);
    return kLogos[index];
}

// Centred horizontally with its bottom edge offset from the bottom. For example, logo 0 in a 1024
// by 768 area gives x 256 to 768 and y 622 to 750.
FrRect ActFrLoginLogoRect(const ActLoginLogo& logo, float width, float height) {
    const float w = float(logo.width), h = float(logo.height);
    return {width / 2 - w / 2, height - h + logo.offset, width / 2 + w / 2, height + logo.offset};
}

// Unlike ActFrLoginGetRow, an index out of range returns 0 instead of asserting.
HFrame ActFrLoginGetDialog(HFrame frame, uint32_t index) {
    if (index >= kActRowCount)
        return 0;
    return Live(frame, kActFrLoginFirstDialog + int32_t(index));
}

// Asserts when the dialog is already open. Every dialog gets the dialog handler, a caption when
// its id is below kActNoCaption, and a fresh layout pass on the screen.
HFrame ActFrLoginOpenDialog(HFrame frame, uint32_t index, uint32_t style, uintptr_t userData) {
    const ActLoginDialogRow row = ActFrLoginGetRow(index);
    const int32_t id = kActFrLoginFirstDialog + int32_t(index);
    if (Live(frame, id))
        AssertFail("the dialog is not open yet", kSource, __LINE__);
    HFrame dialog = FrCreate(frame, style, id, row.proc, userData, row.layout);
    FrAddHandler(dialog, UiCtlDialogProc, row.handlerData);
    if (row.captionId < kActNoCaption)
        FrSetCaption(dialog, TextEncodeString(row.captionId));
    FrSetLayoutName(frame, L"ActFrLogin");
    return dialog;
}

// Does nothing when the login dialog is not open.
void ActFrLoginSendToLogin(HFrame frame, const wchar_t* password) {
    if (HFrame login = LoginDialog(frame))
        FrSend(login, kActDlgLoginWithPassword, password);
}

// Brings the login dialog back to the front, enabled and focused, together with the message panel.
void ActFrLoginShowLogin(HFrame frame) {
    HFrame login = RequireLogin(frame);
    FrShow(login, 1);
    FrEnable(login, 1);
    FrSetFocus(login);
    if (HFrame motd = Live(frame, kActFrLoginChildMotd))
        FrShow(motd, 1);
}

// Returns null for a frame that is not a login screen.
const LoginScreenState* ActFrLoginGetState(HFrame frame) {
    if (!frame || !FrIsValid(frame) || !FrHasHandler(frame, ActFrLoginProc))
        return nullptr;
    return FrAsk(frame, kActFrLoginGetState);
}

uintptr_t ActFrLoginProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // The state pointer sits in the frame's user data, and it is null before creation and after
    // destruction.
    CState* st = m->userData ? reinterpret_cast<CState*>(*m->userData) : nullptr;
    switch (m->code) {
        // Makes the dialog procedure the frame's base procedure before creation.
        case kFrCodePreCreate.code:
            *FrWParam(kFrCodePreCreate, w)->base = CtlDefDialogProc;
            return 0;
        case kActFrLoginGetState.code:
            *FrLParam(kActFrLoginGetState, l) = st ? &st->s : nullptr;
            return 0;
        // The logo is added first, then the default painting runs.
        case kFrCodePaint.code:
            ActFrLoginPaintLogo(m->frame, FrWParam(kFrCodePaint, w));
            break;
        case kFrCodeCreate.code: {
            if (st)
                AssertFail("the login screen has no state yet", kSource, __LINE__);
            // Allocated zeroed, so every state field starts at 0 before ActFrLoginCreate sets the
            // regions.
            st = static_cast<CState*>(MemAlloc(sizeof(CState), kMemZero, kSource, __LINE__));
            *m->userData = uintptr_t(st);
            ActFrLoginCreate(m->frame, st, *FrWParam(kFrCodeCreate, w));
            break;
        }
        case kFrCodeDestroy.code:
            if (!st)
                AssertFail("the login screen has its state", kSource, __LINE__);
            *m->userData = 0;
            MemFree(st);
            break;
        case kFrCodeChildNotify.code:
            if (st)
                ActFrLoginOnChild(m->frame, st, FrWParam(kFrCodeChildNotify, w));
            break;
        case kFrCodeShow.code:
            // Showing the screen also shows the login dialog again, once the state and the dialog
            // exist.
            if (w && st && LoginDialog(m->frame))
                ActFrLoginShowLogin(m->frame);
            break;
        case kFrCodeLanguage:
            // A language change clears the frame's content.
            FrClearContent(m->frame);
            break;
        case kFrCodePosted:
            if (st)
                ActFrLoginOnPostedEvent(m->frame, st, FrWParam(kFrEvtPosted, w));
            break;
        default:
            // Control codes get 0 and never reach FrDefProc.
            if (m->code >= kFrFirstControlCode)
                return 0;
            break;
    }
    return FrDefProc(m, w, l);
}

// The bottom bar sets all of its mouse flags at creation and draws the banner when layer 1 is
// painted.
uintptr_t ActFrLoginBottomBarProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeCreate.code) {
        FrMouseSetFlags(m->frame, 0, 0xFFFFFFFFu);
    } else if (m->code == kFrCodePaint.code) {
        const FrPaintInfo* paint = FrWParam(kFrCodePaint, w);
        if (paint->layers & 1)
            UiGameDrawBanner(m->frame, paint, 0);
    } else if (m->code >= kFrFirstControlCode) {
        return 0;
    }
    return FrDefProc(m, w, l);
}
