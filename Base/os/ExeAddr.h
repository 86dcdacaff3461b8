#pragma once
#include <cstdint>

// The client's one network address: IPv4 and a port, laid out as the
// system's 16-byte socket address followed by 8 spare zero bytes, so a
// socket can take it as it is. Port and address are in network order.
struct ExeNetAddr {
    uint16_t family;   // 2
    uint16_t port;     // network order
    uint32_t address;  // network order
    uint8_t zero[16];
};
static_assert(sizeof(ExeNetAddr) == 24);

// Parses "a.b.c.d" or "a.b.c.d:port" (numbers in C notation: 0x hex, a
// leading 0 octal; missing trailing bytes are 0). 0 when the text is no
// address, the address is 0.0.0.0 or the port is 0 or above 65535; the
// address is then cleared.
uint32_t ExeAddrParse(ExeNetAddr* out, const wchar_t* text, uint32_t defaultPort);
// The address (host order) at *cursor after white space, or 0; on success
// the cursor is left at the character that ended it.
uint32_t ExeAddrParseIp(const wchar_t** cursor);
// Form 0 "a.b.c.d", form 1 "a.b.c.d:port". Returns the length written.
uint32_t ExeAddrToString(const ExeNetAddr* address, wchar_t* buffer, uint32_t capacity, uint32_t form);
// Orders by the IPv4 word as an unsigned number, then by the stored ports'
// difference.
int32_t ExeAddrCompare(const ExeNetAddr* a, const ExeNetAddr* b);
uint32_t ExeAddrEqualIp(const ExeNetAddr* a, const ExeNetAddr* b);
uint32_t ExeAddrGetPort(const ExeNetAddr* address);  // host order
void ExeAddrSetPort(uint32_t port, ExeNetAddr* address);

// Called once per lookup on the "ExeLookup" thread with no lock held: the
// name exactly as given (port suffix included) and the addresses, or 0
// and null when the lookup failed or was cancelled. It may start lookups.
using ExeLookupCallback = void (*)(void* user, const wchar_t* name, uint32_t count, const ExeNetAddr* addresses);

// Starts resolving a host name, which may end in ":port" (a non-zero port
// there replaces the default). The lookup's id (odd, never 0) is stored in
// *id before any result can arrive.
void ExeAddrLookup(uint32_t* id, ExeLookupCallback callback, const wchar_t* name, uint32_t defaultPort,
                   void* user);
// Lookups still pending of that callback (id 0: all of them) complete at
// once with no addresses.
void ExeAddrCancelLookup(ExeLookupCallback callback, uint32_t id);
// The exit step: ends the lookup thread; pending lookups complete as
// failed first.
void ExeAddrStop(uint32_t timeoutMs);
