/*
 * Loads the portal login library from the content archive and carries a portal login through it.
 * PortalLoad removes temporary copies left by earlier runs, writes the archive's bytes beside the
 * executable (or to a temporary file when that write fails without ending the start-up), loads
 * them only when their SHA-256 matches the registry pin, binds every export by name into s_fn and
 * initializes the library; PortalUnload undoes each step that happened. GcPortalLoginStart records
 * the wanted character and registers GcPortalNotify, whose notifications lead from login finished
 * through the game account list to the game token, handed on with the user id to
 * GcPortalLoginRequest. Failures are posted as a login event with a result code and the portal's
 * codes, and s_initialized gates every later call into the library.
 */
#include "GcPortal.h"
#include "Array.h"
#include "CptSha.h"
#include "EdError.h"
#include "ExeAddr.h"
#include "File.h"
#include "GcApi.h"
#include "GcAuth.h"
#include "GcLocal.h"
#include "InInstall.h"
#include "Log.h"
#include "OsLibrary.h"
#include "OsPath.h"
#include "OsReg.h"
#include "OsSystemInfo.h"
#include "Param.h"
#include "PortalApi.h"
#include "Str.h"
#include <cstring>
#include <iterator>

const wchar_t kPortalPinValue[] = L"PortalSha256";

static const wchar_t kGame[] = L"Vt1";
static const wchar_t kLibraryName[] = L"VtLoginClient.dll";
static const wchar_t kTempPrefix[] = L"VtA";
// No command-line switch sets it.
constexpr uint32_t kPortalPortSetting = 52;

// The bound functions, in the order they are looked up.
static struct {
    PortalInitializeFn* initialize;
    PortalInitializeWithParamsFn* initializeWithParams;
    PortalStartCleanupFn* startCleanup;
    PortalDestroyFn* destroy;
    PortalRegisterNotifyFn* registerNotify;
    PortalLoginFn* login;
    PortalLoginSecondaryAuthFn* loginSecondaryAuth;
    PortalGetUserIdFn* getUserId;
    PortalListGameAccountsFn* listGameAccounts;
    PortalRequestGameTokenFn* requestGameToken;
    PortalCancelLoginFn* cancelLogin;
    PortalGetGameAccountListFn* getGameAccountList;
} s_fn;
static const char* const kFunctionNames[] = {
    "PortalInitialize",        "PortalInitializeWithParams", "PortalStartCleanup",     "PortalDestroy",
    "PortalRegisterNotify",    "PortalLogin",                "PortalLoginSecondaryAuth", "PortalGetUserId",
    "PortalListGameAccounts",  "PortalRequestGameToken",     "PortalCancelLogin",      "PortalGetGameAccountList",
};
// Bind fills s_fn as an array of pointers by name index, so each name must sit at its field's
// position; a field added without a name, or a name without a field, fails to compile here.
static_assert(std::size(kFunctionNames) * sizeof(void*) == sizeof(s_fn));

static OsLibrary* s_library;
static wchar_t s_path[kPathMax];
static bool s_temporaryCopy;
static bool s_initialized;
// The login under way.
static uint32_t s_keepCharacter;
// Filled by GcPortalLoginStart and passed on with the token in GcPortalNotify.
static wchar_t s_requestedCharacter[20];
// Kept between logins: a login started without account or password asks for a token for this
// account again.
static wchar_t s_gameAccount[kPortalGameAccountChars];

bool GcPortalWindowsSupported(uint32_t major, uint32_t minor) {
    // For example 5.0 fails, 5.1 passes, and 6.0 passes on major alone.
    return major > 5 || (major == 5 && minor >= 1);
}

uint32_t GcPortalIsInitialized() {
    return s_initialized ? 1 : 0;
}

static int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    // -1 lets MatchesPin reject any character that is not a hex digit.
    return -1;
}

// The library is code from the network: only the bytes whose SHA-256 the
// setting pins are loaded. No pin, no library.
static bool MatchesPin(void*, const void* bytes, uint32_t size) {
    wchar_t text[80];
    OsRegGetSoftwareString(L"Veltrane", kPortalPinValue, text, 80);
    uint8_t pin[CptSha::kSha256DigestSize];
    // Two hex digits per digest byte, so only a value of exactly 64 characters can be valid.
    bool valid = StrLenW(text) == 2 * CptSha::kSha256DigestSize;
    for (uint32_t k = 0; valid && k < CptSha::kSha256DigestSize; ++k) {
        int hi = HexDigit(text[2 * k]), lo = HexDigit(text[2 * k + 1]);
        valid = hi >= 0 && lo >= 0;
        // A pair with a bad digit is written here too, but valid is then false and the pin is
        // discarded; "a3" gives 10 * 16 + 3 = 163.
        pin[k] = uint8_t(hi * 16 + lo);
    }
    if (!valid) {
        LogPrintfA(2, "PortalLoad(): no valid SHA-256 pinned for the portal library (%S)", kPortalPinValue);
        return false;
    }
    uint8_t digest[CptSha::kSha256DigestSize];
    CptSha::CSha256 sha;
    CptSha256Init(&sha);
    CptSha256Update(&sha, bytes, size);
    CptSha256Final(&sha, digest);
    if (memcmp(digest, pin, sizeof digest)) {
        LogPrintfA(2, "PortalLoad(): the portal library does not match its pinned SHA-256; not loaded");
        return false;
    }
    return true;
}

// Matches temp\VtA*.dll, the temporary copies WriteLibrary makes, and deletes at most 1000 of
// them.
static void DeleteLeftovers(const wchar_t* temp) {
    wchar_t pattern[kPathMax];
    StrCopyW(pattern, temp, kPathMax);
    StrCatW(pattern, L"\\", kPathMax);
    StrCatW(pattern, kTempPrefix, kPathMax);
    StrCatW(pattern, L"*.dll", kPathMax);
    Array<OsPath::CFindEntry> entries;
    PathFindFiles(&entries, pattern, 0);
    for (uint32_t k = 0; k < entries.Count() && k < 1000; ++k)
        PathDeleteFile(entries[k].path);
}

static bool WriteLibrary(const wchar_t* temp, const uint8_t* bytes, uint32_t size, uint32_t* fatal) {
    wchar_t exe[kPathMax];
    if (!OsGetExePath(exe, kPathMax))
        return false;
    // The executable's folder, with its separator.
    for (uint32_t k = StrLenW(exe); k && exe[k - 1] != L'\\'; --k)
        exe[k - 1] = 0;
    StrCopyW(s_path, exe, kPathMax);
    StrCatW(s_path, kLibraryName, kPathMax);
    if (OsFileHasBytes(s_path, bytes, size))
        return true;  // unchanged: not rewritten
    uint32_t error = OsFileWriteNew(s_path, bytes, size);
    if (!error)
        return true;
    // Error 5 while InRequireAdmin returns false sets fatal, which makes GcApiStart stop the
    // start-up instead of trying the temporary folder.
    if (error == 5 && !InRequireAdmin()) {
        *fatal = 1;
        return false;
    }
    // A copy of our own in the user's temporary folder, which keeps the
    // folder's owner-only security: other local users cannot write it.
    if (!OsCreateTempFile(temp, kTempPrefix, s_path, kPathMax)) {
        LogPrintfA(2, "PortalLoad(): no temporary file for the portal library");
        return false;
    }
    // Set before the write, so PortalUnload deletes the file even when writing it fails.
    s_temporaryCopy = true;
    error = OsFileWriteNew(s_path, bytes, size);
    if (error)
        LogPrintfA(2, "PortalLoad(): cannot write '%S' err=%u", s_path, error);
    return !error;
}

// Stops at the first missing export; the slots bound before it stay set until PortalUnload zeroes
// s_fn.
static bool Bind() {
    auto** slots = reinterpret_cast<void**>(&s_fn);
    for (uint32_t k = 0; k < std::size(kFunctionNames); ++k) {
        slots[k] = OsLibraryGetProc(s_library, kFunctionNames[k]);
        if (!slots[k]) {
            LogPrintfA(2, "Portal function %s not found in DLL", kFunctionNames[k]);
            return false;
        }
    }
    return true;
}

uint32_t PortalLoad(const wchar_t* host, uint32_t* fatal) {
    // One library at a time: PortalUnload must run before another load.
    ASSERT(fatal && !s_library);
    *fatal = 0;
    uint32_t major = 0, minor = 0;
    OsSystemVersion(&major, &minor);
    if (!GcPortalWindowsSupported(major, minor)) {
        LogPrintfA(2, "Portal not supported on this version of Windows (%u)", major);
        return 0;
    }
    wchar_t temp[kPathMax];
    GetTempDir(temp, kPathMax);
    uint32_t n = StrLenW(temp);
    // A trailing separator is removed because DeleteLeftovers adds its own.
    if (n && temp[n - 1] == L'\\')
        temp[n - 1] = 0;
    DeleteLeftovers(temp);

    HFile f = FileOpenId(kPortalFileId, kFileRead, nullptr);
    if (!f)
        return 0;
    uint32_t size = 0;
    const void* bytes = FileReadAll(f, &size);
    // WriteLibrary runs only when the archive read returned bytes; the bytes are freed before the
    // library is loaded from disk.
    bool written = bytes && WriteLibrary(temp, static_cast<const uint8_t*>(bytes), size, fatal);
    FileFreeData(f, bytes);
    HandleClose(f);
    if (!written)
        return 0;

    uint32_t error = 0;
    // MatchesPin is the check given to the load, so a library without a valid pin is never bound.
    s_library = OsLibraryLoadChecked(s_path, MatchesPin, nullptr, &error);
    if (!s_library) {
        LogPrintfA(2, "Failed to load Portal .dll '%S' err=%u", s_path, error);
        return 0;
    }
    if (!Bind()) {
        PortalUnload();
        return 0;
    }
    // Setting 0 means the default: 6600 with a portal host, 6112 without.
    uint32_t port = ParamGetNumber(kPortalPortSetting);
    if (host && host[0]) {
        LogPrintfA(1, "Using Portal DLL %S with %u, %u, %S", s_path, 1u, 0u, host);
        if (!port)
            port = 6600;
        ExeNetAddr address = {};
        if (!ExeAddrParse(&address, host, port)) {
            LogPrintfA(2, "PortalLoad(): portal host '%S' is not an address", host);
            PortalUnload();
            return 0;
        }
        s_fn.initializeWithParams(1, 0, &address, port, kGame);
    } else {
        s_fn.initialize(port ? port : 6112);
    }
    // Set only after an initialize call, so startCleanup and destroy are called only for an
    // initialized library.
    s_initialized = true;
    return 1;
}

void PortalStartCleanup() {
    if (s_initialized)
        s_fn.startCleanup();
}

// Runs at any point of a load: destroy only when initialized, free only when loaded, then all
// state is reset so the next PortalLoad's assertion holds.
void PortalUnload() {
    if (s_library) {
        if (s_initialized)
            s_fn.destroy();
        uint32_t error = OsLibraryFree(s_library);
        if (error) {
            char text[kPathMax + 64];
            StrPrintfA(text, sizeof text, "Failed to unload Portal .dll '%S' err=%u\n", s_path, error);
            OsDebugOutput(text);
            LogPrintfA(2, "Failed to unload Portal .dll '%S' err=%u", s_path, error);
        }
    }
    if (s_temporaryCopy)
        PathDeleteFile(s_path);
    s_library = nullptr;
    s_initialized = false;
    s_temporaryCopy = false;
    memset(&s_fn, 0, sizeof s_fn);
}

// Posts login event 14 with result code and the portal's four codes.
static void Fail(uint32_t code, const PortalNotifyRecord* record, bool withAccountName = false) {
    // Zero-filled, so without a record the portal codes stay 0.
    GcLoginResult block = {};
    block.result = code;
    if (record) {
        block.portalCodes[0] = record->error;
        // The first code is the record's error, the rest its detail array.
        memcpy(block.portalCodes + 1, record->detail, sizeof record->detail);
    }
    if (withAccountName)
        GcGetAccountName(block.accountName, 64);
    GcPostLoginEvent(kGcEvtLogin, &block, sizeof block);
}

static const char* NotifyName(uint32_t code) {
    static const char* const kNames[] = {
        "PORTAL_NOTIFY_MIGRATE_ACCOUNT",       "PORTAL_NOTIFY_UNKNOWN_CODE",         "PORTAL_NOTIFY_AUTH_ASSOCIATE_DEVICE",
        "PORTAL_NOTIFY_AUTH_DISASSOCIATE_DEVICE", "PORTAL_NOTIFY_AUTH_PORTAL_ID",    "PORTAL_NOTIFY_REGISTER_PHONE",
        "PORTAL_NOTIFY_AUTHZ_REQUEST",         "PORTAL_NOTIFY_GRANT_AUTHZ",          "PORTAL_NOTIFY_DENY_AUTHZ",
        "PORTAL_NOTIFY_WHITELIST_IP",          "PORTAL_NOTIFY_PRESENCE_WHISPER",     "PORTAL_NOTIFY_PRESENCE_CHANNEL_TALK",
    };
    // Codes 5 to 16 index the table from 0: code 7 names index 2.
    return code >= 5 && code <= 16 ? kNames[code - 5] : "PORTAL_NOTIFY_UNKNOWN_CODE";
}

// Called by the library on the main thread.
static void __cdecl GcPortalNotify(uint32_t code, const PortalNotifyRecord* record) {
    // A notification without a record is posted as result 243.
    if (!record) {
        LogPrintfA(2, "GcPortalNotify(): code %u without a record", code);
        Fail(243, nullptr);
        return;
    }
    switch (code) {
    case kPortalNotifyLoginFinished:
        // On success the game account list is asked for; it arrives as the game accounts
        // notification.
        if (record->error)
            Fail(record->error == 42 ? 242 : record->error, record);
        else
            s_fn.listGameAccounts(kGame);
        return;
    case kPortalNotifySecondStep:
        if (record->error) {
            Fail(record->error, record);
        } else {
            uint32_t value = record->u.value;
            GcPostLoginEvent(kGcEvtPortalSecondStep, &value, sizeof value);
        }
        return;
    case kPortalNotifyGameToken:
        if (record->error) {
            Fail(record->error, record);
            LogPrintfA(1, "Portal login failure");
        } else {
            const uint8_t* userId = s_fn.getUserId();
            uint8_t id[16] = {};
            if (userId)
                memcpy(id, userId, 16);
            GcPortalLoginRequest(id, record->u.token, s_keepCharacter, s_requestedCharacter);
            LogPrintfA(1, "Portal login success");
        }
        // Runs after either outcome, so the request queue goes on whether or not a login request
        // was made.
        GcRequestRunAll();
        return;
    case kPortalNotifyGameAccounts: {
        uint32_t count = record->u.accounts.count;
        // No account gives 249 when the record has an error, else 244; more than one gives 245.
        if (count == 0) {
            LogPrintfA(2, "No Vt1 account associated with this portal account");
            Fail(record->error ? 249 : 244, record, true);
        } else if (count == 1) {
            if (!record->u.accounts.names) {
                LogPrintfA(2, "GcPortalNotify(): game account list without names");
                Fail(243, record);
                return;
            }
            // Outside text: copied within its 64 characters.
            uint32_t k = 0;
            // k + 1 keeps room for the terminator: at most kPortalGameAccountChars - 1 characters
            // are copied.
            for (; k + 1 < kPortalGameAccountChars && record->u.accounts.names[k]; ++k)
                s_gameAccount[k] = record->u.accounts.names[k];
            s_gameAccount[k] = 0;
            s_fn.requestGameToken(kGame, s_gameAccount);
        } else {
            LogPrintfA(2, "Too many Vt1 accounts associated with this portal account (n=%u)", count);
            Fail(245, record);
        }
        return;
    }
    case kPortalNotifyIgnored:
        return;
    default:
        LogPrintfA(2, "Unknown PortalNotify code = %s", NotifyName(code));
        Fail(243, record);
        return;
    }
}

int32_t GcPortalLoginStart(const wchar_t* account, const wchar_t* password, const wchar_t* character,
                        const wchar_t* extra) {
    // By GcRequestCancel's test, any request whose high kind bits meet 0xDFFF0000 or whose low
    // bits are 0xFFFF ends with result 1; bit 0x20000000 is left out, so the game connection stays
    // up.
    GcRequestCancel(0xDFFFFFFF);
    if (!s_initialized) {
        Fail(248, nullptr);
        return 0;
    }
    // With no character given, the current character's name is taken and s_keepCharacter tells the
    // login request to keep it.
    s_keepCharacter = character ? 0 : 1;
    if (character)
        StrCopyW(s_requestedCharacter, character, 20);
    else
        GcGetCharacterName(s_requestedCharacter, 20);
    // Asks for a token for s_gameAccount without registering the notify callback again.
    if (!account || !password) {
        s_fn.requestGameToken(kGame, s_gameAccount);
        return 0;
    }
    GcAccountSetCredentials(account, password, s_requestedCharacter, extra);
    static const wchar_t* const kLanguages[] = {L"en", L"ko", L"fr",      L"de",      L"it", L"es",
                                                L"zh-Hant", L"zh-Hans", L"ja", L"pl", L"ru"};
    uint32_t language = GcGetLanguage();
    s_fn.registerNotify(GcPortalNotify, 0);
    // An index past the eleven tags falls back to index 0; index 3 gives "de".
    return s_fn.login(account, password, kLanguages[language < std::size(kLanguages) ? language : 0]);
}

void GcPortalChooseAccount(const wchar_t* gameAccount) {
    ASSERT(gameAccount);
    // Stored so that a later login without account or password asks for this account's token
    // again.
    StrCopyW(s_gameAccount, gameAccount, kPortalGameAccountChars);
    if (s_initialized)
        s_fn.requestGameToken(kGame, s_gameAccount);
}

void GcPortalSecondaryAuth(const wchar_t* a, const wchar_t* b) {
    if (s_initialized)
        s_fn.loginSecondaryAuth(a, b);
}

void GcPortalGetAccountList(PortalAccountList* out) {
    ASSERT(out);
    // Zeroed first, so the caller sees an empty list when the library is not initialized.
    memset(out, 0, sizeof *out);
    if (s_initialized)
        s_fn.getGameAccountList(out);
}

void GcPortalCancelLogin() {
    if (s_initialized)
        s_fn.cancelLogin(1);
}
