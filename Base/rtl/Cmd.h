#pragma once
#include "Handle.h"
#include <cstdint>

// A table-driven parser for wide command lines: rows name the switches and
// positional arguments with their value types; the parser splits the text
// into tokens, matches switch names, converts values, reads response files
// named after an at sign ("@file", UTF-16 with a byte-order mark) and
// reports errors through a callback. It lives behind a handle of type
// "HCmdParser", closed with HandleClose.

// A row's kind: bits 0-7 the class, bits 8-15 the value type, and flags.
enum : uint32_t {
    kCmdSwitch = 0x00,    // named
    kCmdRequired = 0x02,  // required positional argument; any other non-zero class is optional
    kCmdClassMask = 0xFF,

    kCmdFlag = 0x000,
    kCmdFloat = 0x100,
    kCmdInt = 0x200,
    kCmdString = 0x300,
    kCmdUint = 0x400,
    kCmdTypeMask = 0xFF00,

    kCmdDefaultOn = 0x20000,    // the flag's default is 1
    kCmdMatchCase = 0x1000000,  // the name is matched with case; else A-Z fold
};

// A switch or positional row. name is null for positional rows and is not
// copied: the table outlives the parser.
struct ParamSwitch {
    uint32_t kind;
    const wchar_t* name;
    uint32_t index;
};

enum CmdError : uint32_t {
    kCmdErrorArgument = 0,  // "Invalid argument: %s"
    kCmdErrorFile = 1,      // "Invalid file: %s"
    kCmdErrorValue = 2,     // "Argument %s invalid value: %s"
    kCmdErrorTooFew = 3,    // "Too few arguments"
    kCmdErrorTooMany = 4,   // "Too many arguments: %s"
};

using HCmdParser = HHandle;
constexpr uint32_t kCmdAccess = HandleKey(0, 'c', 'm', 'd');

// message is the formatted text; text and text2 are what it was made from
// (empty when unused).
using CmdErrorProc = void (*)(const wchar_t* message, uint32_t error, const wchar_t* text, const wchar_t* text2,
                              void* user);
// Offered the positional arguments beyond the table's; non-zero accepts.
using CmdExtraArgProc = int32_t (*)(const wchar_t* text, void* user);

HCmdParser CmdParserCreate(const ParamSwitch* rows, uint32_t count);
// text null parses the process command line, its first token (the program)
// skipped. Without an error callback errors are not reported, but the parse
// still stops where an error ends it. Response files nest at most
// kCmdMaxFileDepth deep; deeper is error 1.
constexpr uint32_t kCmdMaxFileDepth = 8;
bool CmdParse(HCmdParser parser, CmdExtraArgProc extra, CmdErrorProc onError, const wchar_t* text, void* user);
// An index without a row is a bug in the caller. Strings stay owned by the
// parser (an empty text when never given).
uint32_t CmdGetFlag(HCmdParser parser, uint32_t index);
const wchar_t* CmdGetString(HCmdParser parser, uint32_t index);
// The raw 32 bits: an integer, or a float's bits for a float row.
uint32_t CmdGetNumber(HCmdParser parser, uint32_t index);
// Whether the command line gave the row a value.
bool CmdIsGiven(HCmdParser parser, uint32_t index);
