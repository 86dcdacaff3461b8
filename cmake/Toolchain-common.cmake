# Shared by both Windows targets: Debian's mingw-w64, posix thread model
# (std::thread and std::mutex need it), everything linked statically.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER   ${VT_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VT_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${VT_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VT_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Tests and benchmarks run under Wine through this wrapper.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-exec)
