#pragma once
#include "AuthServerDouble.h"
#include "FileServerDouble.h"
#include "GameServerDouble.h"
#include "TryParty.h"
#include "TryHeroFlag.h"
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct TryEdgeCase;
class TryItemWorld;
class TryOutfitWorld;
class TryTradeWorld;

// The game's servers on this machine, as a small live game: the tests'
// server doubles scripted for one account.
//   file server            127.0.0.2:6112, the generated content set
//   authentication server  127.0.0.1 (a free port, given to the client
//                          with "-authsrv")
//   game server            127.0.0.3:6112, where the travel reply sends
//                          the client
// (tests give addresses of their own in place of .2 and .3).
// The account is kTryAccount with the password kTryPassword; it holds two
// characters of two professions, and those made in creation (kept in a
// file of the caller's choice across runs: KeepAccount). Playing one sends it into its last map
// with a few others standing and one walking a loop; the game server
// answers movement with its own position updates, echoes chat, forms a
// party and sends it on a mission (TryParty.h) and ends the session on
// logout. Scripts run on the doubles' threads.
//
// The servers check what the client sends as the game's own do: the
// travel names a map they run (or 0, their choice: the start map) and a
// district it has (the district list of a map is its count in every
// language); the game connection's hello must carry as game key 2 the key
// the authentication server gave (the character's id): with the login for
// the session's current character (the one the login names, else the
// account's first), which the client plays without asking, or with the
// play (account message 10) of any other; the game server enters only that
// character, on the map and in the district the travel named. Each character's summary is
// stored as the client sends it and given back with the next login, so
// its last map is where it left.
// Character creation: a game connection whose hello names no character
// (game key 2 zero: the entry without one) gets the creation instance's
// map info (0x19E, which gives the client its player number there) and
// the creation's (0x18E) and, once the client answers it (0x8F), the
// instance's player record (its agent stands for the new character) and
// the start of creation (0x18F). A profession asked for (0x66) is set on
// that agent and reported (0xB8). A new character (0x91) is refused with
// code 29 when its name is taken (the account's characters and the players
// on the map: kTryTakenName) and 31 when it has no name, or a profession
// other than the one last set or one the content has no body for;
// otherwise the account has it, last on kTryMap, and the client gets it
// (0x18D), and it is the session's character to play; the creation's
// connection then ends. The creation's agent has an inventory and is given
// its profession's outfit with each profession (TryOutfit.h). The outfit's
// dyes (0x8A) are taken on the creation's connection within the item
// area's ranges and recorded, and the piece worn in the slot comes back
// dyed; others are refused. A character made keeps the outfit as
// creation left it: its map entry gives it an inventory that wears those
// pieces in their colours, and its agent on the map wears them
// (TryOutfitWorld::Enter). Deleting a character (the account server's 7)
// takes it from the account.
// The maps: kTryMap (the meadow round its lake, an instance entered in its
// second district, where the first character last was and new characters
// start), kTrySecondMap (an outpost in kTrySecondMapDistricts districts,
// with a map file of its own that only its manifest names) and kTryTownMap
// (a town on the meadow's ground, the second character's last map).
constexpr const wchar_t* kTryAccount = L"tester@veltrane.test";
constexpr const wchar_t* kTryPassword = L"veltrane";
constexpr const wchar_t* kTryCharacters[2] = {L"Aren Vale", L"Mira Holt"};
// A name a new character cannot have: one of the players on the map.
constexpr const wchar_t* kTryTakenName = L"Tomas Reed";
constexpr uint32_t kTryMap = 40;
constexpr uint32_t kTrySecondMap = 41;
constexpr uint32_t kTryTownMap = 42;
constexpr uint32_t kTrySecondMapDistricts = 3;
// The appearance word that the game server gives the first character when
// it is played (primary profession 1; the second enters with its own).
constexpr uint32_t kTryPlayedAppearance = 1u << 20;
// The characters' level, stored and reported by the game server alike.
constexpr uint32_t kTryLevel = 20;
// The characters' health as the game server reports it, full.
constexpr uint32_t kTryHealth = 480;

// Where the game server has the player's character.
struct TryWhere {
    uint32_t connection = 0;  // the game connection it entered on, 0: none yet
    uint32_t map = 0;
    uint32_t district = 0;
    std::wstring character;
};

class TryServers {
public:
    // The file and game servers' addresses: 127.0.0.0 plus these.
    explicit TryServers(uint32_t fileAddress = 2, uint32_t gameAddress = 3);
    ~TryServers();
    TryServers(const TryServers&) = delete;
    TryServers& operator=(const TryServers&) = delete;

    // Readies the client at this path: records it as the install, puts the
    // start files (composite data, the portal library and its pin, a first
    // run's framed window) into the archive beside it. False with a line on
    // the standard error when the archive or the library cannot be written.
    bool PrepareClient(const std::wstring& client, const std::wstring& portalLibrary);
    // The client's command line: the program, "-authsrv" and more.
    std::wstring Command(const std::wstring& client, const std::wstring& more) const;
    // The environment the client needs (the file server's address).
    void SetClientEnvironment() const;
    std::wstring FileServerAddress() const;
    std::wstring GameServerAddress() const;

    uint32_t AuthPort() const;
    FileServerDouble& Files() { return *m_files; }
    AuthServerDouble& Auth() { return *m_auth; }
    GameServerDouble& Game() { return *m_game; }
    uint32_t ContentFiles() const { return m_contentFiles; }
    // The content files the file server has sent whole, by archive id, in
    // the order sent (the dependency list is not one of them).
    std::vector<uint32_t> ContentSent();

    // The fetch phase of the last game connection that completed one: the
    // seconds from the end of the map's file list (sent with its version)
    // to the client's report that the files are in its archive (0x8E), on
    // the server's steady clock. Negative while the last connection given a
    // list has not reported.
    double LastFetchSeconds();

    // Ids of the game messages the client sent, in order.
    std::vector<uint32_t> GameIds() { return m_game->Ids(); }
    // The chat lines the game server heard and echoed.
    std::vector<std::wstring> ChatHeard();
    // Where the game server has the player's character now.
    void PlayerPosition(float* x, float* y);
    TryWhere Where();
    // While held, the game server does nothing of its own (no map entry for
    // a client that connects, no steps of the walker), so that the loading
    // screen stays up; any thread.
    void HoldEntry(bool hold);
    // Game connections whose hello did not carry the key the account server
    // gave with the play (game key 2).
    uint32_t HellosWithoutKey();
    // While required (the default), such a connection is closed
    // unanswered, as the game's server does; not required, it is only
    // counted and named on the standard error. Any thread.
    void RequireGameKey(bool require);
    // The account's characters, in the order the authentication server
    // lists them.
    std::vector<std::wstring> Characters();
    // Character slots the account has beyond its two (at most 8), given
    // with the next login: with one, the select screen can create.
    void SetExtraSlots(uint32_t slots);
    // While kept, each login gives the account one free character slot
    // beyond the characters it has (at most eight beyond two), so that a
    // character can always be made.
    void KeepFreeSlot(bool keep);
    // Keeps the account in the file at path, so that its characters (those
    // made, their summaries and outfits, none deleted) outlive the servers:
    // takes them from the file when it holds an account, and from then on
    // writes every change of them to it. False when there is no such file
    // yet, or the file is refused (a line on the standard error): the
    // account is then as it starts, and the file is written at its first
    // change.
    bool KeepAccount(const std::wstring& path);
    // The summary the authentication server gives the character of that
    // name with a login (empty: the account has no such character).
    std::vector<uint8_t> StoredSummary(const std::wstring& name);
    // The game server drops the game connection, as a server that loses its
    // client does; any thread.
    void DropGame();
    // The profession the game server last set on the creation's agent (0:
    // none since the creation began), and the new characters it refused.
    uint32_t CreationProfession();
    // The chapter that profession was asked for in: 0 for a
    // player-versus-player character.
    uint32_t CreationChapter();
    uint32_t CreationRefusals();
    // The appearance word of the last character the game server made (0:
    // none yet).
    uint32_t CreatedAppearance();
    // The dyes of the outfit the client asked for during creation
    // (message 0x8A: {equipment slot, colour}), in order, and those the
    // server refused: off the creation's connection, a slot above 8 or a
    // colour above 13.
    std::vector<std::pair<uint32_t, uint32_t>> CreationDyes();
    uint32_t CreationDyeRefusals();
    // The character's last map, given with the next login (the character
    // by its index in the account).
    void SetLastMap(uint32_t character, uint32_t map);
    // What the game server made of the party's requests (TryParty.h).
    TryPartyState Party();
    // The character's items as the game server keeps them (TryItems.h).
    TryItemWorld& Items();
    // While given, the character enters the instance with a hero, whose
    // flags the game server places (TryHeroFlag.h); any thread.
    void GiveHero(bool give);
    TryHeroState Heroes();
    // The trade with another player on the map (TryTrade.h).
    TryTradeWorld& Trade();
    // The creation agent's outfit (TryOutfit.h).
    TryOutfitWorld& Outfit();
    // The edge case of the index, taken modulo their count (TryEdge.h),
    // sent on the game connection while the character stands on a map
    // there: the case, or null when no character was on a map. Any thread.
    const TryEdgeCase* SendEdge(uint32_t index);

    struct State;  // the scripts' shared record

private:
    std::unique_ptr<State> m_state;
    std::unique_ptr<FileServerDouble> m_files;
    std::unique_ptr<AuthServerDouble> m_auth;
    std::unique_ptr<GameServerDouble> m_game;
    uint32_t m_contentFiles = 0;
    std::map<uint32_t, uint32_t> m_archiveIds;  // by the version id the server serves
    uint32_t m_fileAddress, m_gameAddress;
};
