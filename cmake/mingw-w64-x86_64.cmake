# Cross build of kromatix.exe for 64-bit Windows with MinGW-w64 (Debian:
# g++-mingw-w64-x86-64). Tests built with it run under Wine when it is
# found (Debian: wine64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kromatix_mingw x86_64-w64-mingw32)
# The POSIX-threads flavour: GoogleTest needs std::mutex, which the Win32
# flavour of GCC 12 lacks. Linked statically, it adds no DLL.
find_program(CMAKE_CXX_COMPILER NAMES ${kromatix_mingw}-g++-posix ${kromatix_mingw}-g++ REQUIRED)
# GoogleTest's own project also enables C.
find_program(CMAKE_C_COMPILER NAMES ${kromatix_mingw}-gcc-posix ${kromatix_mingw}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${kromatix_mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${kromatix_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(kromatix_wine NAMES wine64 wine)
if(kromatix_wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${kromatix_wine})
endif()
