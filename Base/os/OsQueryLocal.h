#pragma once
#include <windows.h>

// For the layer's own tests (some systems, Wine among them, accept a file's
// new access list without keeping it): the list OsFileGrantEveryone sets.
// Every entry of oldAcl (null: none) plus one allow entry for the built-in
// Users group, inheritable when the path is a folder. Null on failure;
// otherwise LocalFree the result.
PACL OsGrantUsersAcl(PACL oldAcl, bool folder);
