#pragma once
#include <cstddef>
#include <cstdint>

struct EvtContext;

// The asynchronous interface of the user interface to the authentication
// server. Each operation that needs a reply is a request: it waits for a
// connection, sends, waits for the reply and ends by posting one login
// event (a kind-35 event, target 0, code = the event number) to the main
// event context whose payload starts with the u32 result. Results: 0
// success, 1 cancelled, 7 connection lost or changed, 26 no server
// address, 58 no server answered; others come from the server.
// Everything here runs on the main thread.

enum GcLoginEvent : uint32_t {
    kGcEvtServerValue = 10,        // u32 B
    kGcEvtCreateAccount = 13,      // result
    kGcEvtLogin = 14,              // GcLoginResult
    kGcEvtAccountStatus = 15,      // u32
    kGcEvtChangeAccountName = 16,  // result, wide new name[64], wide text[64]
    kGcEvtValidation = 17,         // result
    kGcEvtLookUpAccount = 18,      // result, wide text[64]
    kGcEvtChangePassword = 19,     // result, wide text[64]
    kGcEvtStorePreferences = 21,   // result
    kGcEvtSetAccountDetails = 23,  // result
    kGcEvtAccountDetails = 24,     // result, the seven strings (28, 28, 32, 32, 12, 28, 28 characters)
    kGcEvtContentPairs = 25,       // result, u32 value, u32 count, 8 x {u32, u32}
    kGcEvtAccountBits = 26,        // none
    kGcEvtDistrictCounts = 27,     // result, A, B, C, total, 11 counts
    kGcEvtTravel = 29,             // result, GcTravelReply
    kGcEvtGameConnect = 30,        // result, A, B, address[24], C, D, E
    kGcEvtGameClosed = 31,         // u32 game result code
    kGcEvtDeleteCharacter = 33,    // result, wide name[20]
    kGcEvtPlayCharacter = 35,      // result, wide name[20], game key 2, 28 bytes unused
    kGcEvtStoreCharacter = 36,     // result, wide name[20], data[64], u32 size
    kGcEvtRenameCharacter = 37,    // result, wide old name[20], wide new name[20]
    kGcEvtFriendList = 38,         // result, u32 list type, member id, wide name[20], wide second name[20]
    kGcEvtFriendRename = 39,       // result, member id, wide name[20]
    kGcEvtFriendStatus = 40,
    kGcEvtFriendStatus2 = 41,
    kGcEvtLoggedIn = 43,           // u32 1/0
    kGcEvtFriendEntry = 44,
    kGcEvtFriendMessage = 45,
    kGcEvtServerNotice = 46,
    kGcEvtNewStoredMessage = 48,   // 16-byte key
    kGcEvtStoredMessagesDone = 50, // u32 count
    kGcEvtDataFile = 51,           // none
    kGcEvtLatency = 162,           // none
    kGcEvtLoginCode = 191,         // result
    kGcEvtAccountValue = 193,      // result, u32 value
    kGcEvtRenameCharacter2 = 203,  // as 37
    kGcEvtPortalSecondStep = 205,  // u32 value
};

// Copies a login event's payload into its record. A payload shorter than
// the record is refused with one line naming the reader and the event.
bool GcLoginEventRead(const char* reader, uint32_t code, const uint8_t* data, uint32_t size, void* out,
                      uint32_t recordSize);
template <class T>
bool GcLoginEventRead(const char* reader, uint32_t code, const uint8_t* data, uint32_t size, T* out) {
    return GcLoginEventRead(reader, code, data, size, out, uint32_t(sizeof(T)));
}

// The login event's block. The fields after the account name are filled
// only for a successful login: the character the account played last, the
// agreement version it accepted (the account reply's W), and the matrix
// card step the server asks for (flag set when the login's 12-byte value
// arrived; that value is the step's three cells).
struct GcLoginResult {
    uint32_t result;
    wchar_t accountName[64];
    wchar_t characterName[20];  // bytes 132 to 171
    uint32_t eulaVersion;       // byte 172
    uint32_t cardFlag;          // byte 176
    uint32_t cardChallenge[3];  // bytes 180 to 191
    uint8_t reserved[48];
    uint16_t portalCodes[4];  // bytes 240 to 247
    uint8_t tail[96];
};
static_assert(sizeof(GcLoginResult) == 344);
static_assert(offsetof(GcLoginResult, characterName) == 132 && offsetof(GcLoginResult, cardChallenge) == 180);
static_assert(offsetof(GcLoginResult, portalCodes) == 240);

// The server layer. Start registers the channel and the connections and
// starts the first connection (port in host order); shutdown deletes every
// queued request without an event.
uint32_t GcApiStart(uint32_t port);
void GcApiShutdown();
// Flushes the queued output of every server connection once the period
// has run out (the two periods set the flush group's period).
void GcApiFlush(uint32_t periodMs, uint32_t maxPeriodMs);
void GcRequestRunAll();
void GcRequestCancel(uint32_t mask);
void GcCancelRequests(uint32_t kind);
// 0 with the connection's id when one is up; else the code a request gets.
int32_t GcConnectionStatus(uint32_t connectionKind, uint32_t* id);
uint32_t GcGetLoggedInState();

// The login with a portal game token. The credentials are kept until the
// login ends (the password then is wiped); character and extra may be null.
void GcAccountSetCredentials(const wchar_t* accountName, const wchar_t* password, const wchar_t* character,
                             const wchar_t* extra);
void GcPortalLoginRequest(const uint8_t portalUserId[16], const uint8_t token[16], uint32_t keepCharacter,
                          const wchar_t* character);

// Requests.
// A new account: the e-mail (64 characters) and the credential digest of
// the password with the e-mail as the account name, in the registered form
// of message 4 with no proof word; login event 13 answers. The server
// takes the unsalted digest as the account's credential, so that is what
// goes; the password itself is neither kept nor logged, and the digest is
// wiped once sent. Cancelled by kind 0.
void GcCreateAccount(const wchar_t* email, const wchar_t* password);
void GcChangeAccountName(const wchar_t* newName, const wchar_t* password);
void GcRequestValidation();
void GcLookUpAccount(const wchar_t* name);
void GcChangePassword(const wchar_t* oldPassword, const wchar_t* newPassword);
// 0 before the login delivered the stored copy; 1 otherwise (nothing is
// sent when the data equal the stored copy). size at most 2048.
uint32_t GcStorePreferences(uint32_t size, const void* data);
void GcSetAccountDetails(const wchar_t* const strings[7]);
void GcGetAccountDetails();
void GcGetContentPairs();
void GcDeleteCharacter(const wchar_t* name);
void GcPlayCharacter(const wchar_t* name);
// size at most 64.
void GcStoreCharacter(const wchar_t* name, const uint8_t id[16], uint32_t size, const void* data);
void GcRenameCharacter(const wchar_t* oldName, const wchar_t* newName);
void GcRenameCharacter2(const wchar_t* oldName, const wchar_t* newName);
void GcFriendSetList(const uint8_t memberId[16], const wchar_t* name, uint32_t listType);
void GcFriendAdd(const wchar_t* name, const wchar_t* secondName, uint32_t listType);
void GcFriendRename(const uint8_t memberId[16], const wchar_t* name);
// The player's own status on the friend lists (0 to 4), as message 14;
// 0 when no connection is up.
uint32_t GcSetFriendStatus(uint32_t status);
void GcGetAccountValue();
void GcSendLoginCode(const wchar_t* code);
// Message 38 with one byte (the accepted agreement version); 0 when no
// connection is current.
uint32_t GcSendLoginByte(uint32_t value);
// The length of the password the player typed, which may be longer than
// the copy the login keeps.
void GcSetPasswordLength(uint32_t length);
uint32_t GcGetPasswordLength();
void GcGetDistrictCounts(uint32_t a, uint32_t b, uint32_t c);
// territory -3 keeps the current one; extra may be null.
void GcTravel(uint32_t a, uint32_t b, uint32_t c, int32_t territory, const wchar_t* character,
              const uint8_t key[16], const uint8_t extra[16], uint32_t d);
void GcTravelDefault();

// The hand-off to the game server whose address the travel reply gave (its
// port is replaced by the client's). A, B, C, D and E go in the hello.
// Completes with 0 once the key exchange succeeded: the connection then
// belongs to the agent module and the game-protocol units.
void GcGameConnect(uint32_t a, uint32_t b, const uint8_t address[24], uint32_t c, uint32_t d, uint32_t e);
// Says goodbye once and closes the connection 4 seconds later.
void GcGameDisconnect();
class CMsgConn;
// Null when no game connection exists.
CMsgConn* GcGetGameConnection();
// The newest latency sample and the mean of the recorded ones (ms; 0 when
// none); returns the mean.
uint32_t GcGetPing(uint32_t* newest, uint32_t* average);
// The game server's last reported CPU share, 0 to 1. No message of the
// protocol carries it yet, so it stays 0 unless set.
float GcGetServerCpuLoad();
void GcSetServerCpuLoad(float share);

// Travel reply area of login event 29 (after the result).
struct GcTravelReply {
    uint32_t a, b, c;
    int32_t territory;
    uint32_t d;
    uint8_t extra[16];
    uint32_t x, y, z;
    uint8_t address[24];
    int32_t receivedTerritory;
    uint32_t reserved;
};
static_assert(sizeof(GcTravelReply) == 80);

// The account state.
void GcSessionReset();
void GcAccountClear();
int32_t GcGetAccountTerritory();
int32_t GcGetTerritory();
void GcSetTerritory(int32_t territory);
uint32_t GcGetAccountType();
uint32_t GcGetAccountStatus();
uint32_t GcGetAccountValueV();
void GcIncrementAccountValueV();
uint64_t GcGetAccountContentBits(uint32_t current);
uint64_t GcGetAccountFeatureBits(uint32_t current);
uint16_t GcGetAccountTableValue(uint16_t key);
const uint8_t* GcGetGameKey(uint32_t which);  // 1 or 2

namespace GcApi {
struct CCharacter {
    uint32_t state;
    uint32_t dataSize;
    uint8_t id[16];
    wchar_t name[20];
    uint8_t data[64];
    uint32_t value;
};
static_assert(sizeof(CCharacter) == 132);
struct CStoredMessage {
    uint8_t key[16];
    uint32_t value;
    wchar_t name1[20];
    wchar_t name2[20];
    uint64_t fileTime;
    wchar_t text[256];
};
static_assert(sizeof(CStoredMessage) == 624);
}  // namespace GcApi

uint32_t GcGetCharacterCount();
uint32_t GcGetCharacterByIndex(uint32_t index, GcApi::CCharacter* out);
// name null: the current character.
void GcGetCharacterSummary(const wchar_t* name, GcApi::CCharacter* out);
uint32_t GcGetStoredMessage(const uint8_t key[16], GcApi::CStoredMessage* out);
uint32_t GcGetStoredMessageCount();
// Asserts that the login delivered them. Returns the size copied (at most
// capacity); the state is -1 before the login, 0 in step, else an error.
uint32_t GcGetStoredPreferences(void* out, uint32_t capacity);
int32_t GcGetPreferenceState();
void GcGetAccountName(wchar_t* out, uint32_t capacity);
void GcGetCharacterName(wchar_t* out, uint32_t capacity);
void GcSetSharedValue(uint32_t value);
uint32_t GcGetSharedValue();
