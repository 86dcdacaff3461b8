// Closes StbWarningsOff.h: our warnings apply again after the stb headers.
#pragma GCC diagnostic pop
