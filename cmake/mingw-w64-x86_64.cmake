# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the posix
# threads variant, g++-mingw-w64-x86-64-posix) and runs what it builds under
# Wine (wine64), through scripts/wine-run.sh.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# One self-contained .exe: the C++ runtime, libgcc and winpthreads linked
# in, so it imports only system DLLs (KERNEL32, msvcrt).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The header-only JSON library from nlohmann-json3-dev. The host's
# /usr/include must never reach the cross compiler (its C library headers
# would shadow MinGW's), so a folder in the build tree holds only a link to
# /usr/include/nlohmann and copies of the package's CMake files, which find
# their headers relative to themselves.
set(_host_headers "${CMAKE_BINARY_DIR}/host-headers")
set(_json_config /usr/share/cmake/nlohmann_json)
if(NOT EXISTS "${_host_headers}/include/nlohmann" AND EXISTS /usr/include/nlohmann)
  file(MAKE_DIRECTORY "${_host_headers}/include")
  file(CREATE_LINK /usr/include/nlohmann "${_host_headers}/include/nlohmann" SYMBOLIC)
  file(COPY
    ${_json_config}/nlohmann_jsonConfig.cmake
    ${_json_config}/nlohmann_jsonConfigVersion.cmake
    ${_json_config}/nlohmann_jsonTargets.cmake
    DESTINATION "${_host_headers}/share/cmake/nlohmann_json")
endif()

# Programs from the host; libraries, headers and packages only from the
# MinGW sysroot and that folder.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${_host_headers}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and test discovery run the .exe files under Wine, which shows the
# host's "/" as drive Z:.
get_filename_component(_source_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_source_root}/scripts/wine-run.sh")
set(HOTKEY_LISTER_HOST_ROOT "Z:" CACHE STRING "Prefix of host paths as the target sees them")
