# Cross-building for 64-bit Windows on Debian with mingw-w64 (posix thread
# model, so std::thread and std::mutex work), linked -static so the programs
# need no DLL beside them, and run under Wine where CMake runs a target
# program (tests, test discovery).
#
# The libraries that Debian has no mingw package for live in a cache folder
# kept outside the checkout, built by scripts/deps-windows. It writes
# prefixes.cmake into that folder, listing the prefix of each library at its
# current version; this file reads it.
#
#   scripts/deps-windows
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TWK_MINGW_TRIPLET x86_64-w64-mingw32)
set(TWK_MINGW_SYSROOT /usr/${TWK_MINGW_TRIPLET})

# The cache folder: a -D setting first, then the environment, then the
# default that scripts/deps-windows uses too.
if(NOT TWK_WIN_CACHE)
  if(DEFINED ENV{TWK_WIN_CACHE} AND NOT "$ENV{TWK_WIN_CACHE}" STREQUAL "")
    set(TWK_WIN_CACHE "$ENV{TWK_WIN_CACHE}")
  else()
    set(TWK_WIN_CACHE /var/cache/tidewick-win)
  endif()
endif()
set(TWK_WIN_CACHE "${TWK_WIN_CACHE}" CACHE PATH "Folder of the cross-built Windows dependencies (scripts/deps-windows)")

# try_compile projects load this file again without the cache; these reach
# them too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TWK_WIN_CACHE TWK_WIN_BUILDING_DEPS)

set(CMAKE_C_COMPILER ${TWK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TWK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TWK_MINGW_TRIPLET}-windres)

# The C and C++ runtimes and winpthread go into each program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Debian's wine wrapper prefers a 32-bit Wine and complains when it is
# missing; the 64-bit loader behind it is what runs our programs.
find_program(TWK_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT TWK_WINE)
  find_program(TWK_WINE NAMES wine64 wine)
endif()
if(TWK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${TWK_WINE}")
endif()

set(TWK_WIN_PREFIXES "")
set(_twk_prefix_list "${TWK_WIN_CACHE}/prefixes.cmake")
if(EXISTS "${_twk_prefix_list}")
  include("${_twk_prefix_list}")
elseif(NOT TWK_WIN_BUILDING_DEPS)
  message(FATAL_ERROR "${_twk_prefix_list} is missing: run scripts/deps-windows (or pass -DTWK_WIN_CACHE=<folder>)")
endif()

# A build folder keeps in its cache what it found. When the prefixes change
# (a newer Debian source, another cache folder), everything found in the old
# ones is forgotten and looked up again; prefixes.cmake is read while
# configuring, so a change to it configures the build folder again by itself.
if(DEFINED CACHE{_TWK_WIN_PREFIXES_SEEN} AND NOT "$CACHE{_TWK_WIN_PREFIXES_SEEN}" STREQUAL "${TWK_WIN_PREFIXES}")
  set(_twk_seen "$CACHE{_TWK_WIN_PREFIXES_SEEN}")
  get_cmake_property(_twk_vars CACHE_VARIABLES)
  foreach(_twk_var IN LISTS _twk_vars)
    if(_twk_var MATCHES "^__pkg_config_checked_")
      unset(${_twk_var} CACHE)
      continue()
    endif()
    foreach(_twk_old IN LISTS _twk_seen)
      string(FIND "$CACHE{${_twk_var}}" "${_twk_old}" _twk_at)
      if(_twk_at GREATER -1)
        unset(${_twk_var} CACHE)
        break()
      endif()
    endforeach()
  endforeach()
endif()
set(_TWK_WIN_PREFIXES_SEEN "${TWK_WIN_PREFIXES}" CACHE INTERNAL "The prefixes this build folder found its libraries in")

# Libraries, headers and CMake packages come from the mingw sysroot and the
# cache alone, never from the build machine's /usr; programs (pkg-config,
# python) from the build machine.
set(CMAKE_FIND_ROOT_PATH ${TWK_MINGW_SYSROOT} ${TWK_WIN_PREFIXES})
list(APPEND CMAKE_PREFIX_PATH ${TWK_WIN_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The mingw sysroot has zlib and winpthread both as static libraries and as
# import libraries of their DLLs, and CMake's rules for Windows prefer the
# import library. A program linked -static must get the static one, so the
# library search takes .a files alone (the system's import libraries are .a
# files too). CMake reads those rules after this file, and the rules
# override after them.
set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_DIR}/mingw-w64-rules.cmake")

# pkg-config sees only the Windows .pc files, and answers with what a static
# link needs (Libs.private too: ws2_32, bcrypt, crypt32 and the like).
set(_twk_pc_dirs "")
foreach(_twk_prefix IN LISTS TWK_WIN_PREFIXES)
  list(APPEND _twk_pc_dirs "${_twk_prefix}/lib/pkgconfig" "${_twk_prefix}/share/pkgconfig")
endforeach()
list(APPEND _twk_pc_dirs "${TWK_MINGW_SYSROOT}/lib/pkgconfig")
string(REPLACE ";" ":" _twk_pc_dirs "${_twk_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${_twk_pc_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSTEM_INCLUDE_PATH} "${TWK_MINGW_SYSROOT}/include")
set(ENV{PKG_CONFIG_SYSTEM_LIBRARY_PATH} "${TWK_MINGW_SYSROOT}/lib")
set(PKG_CONFIG_ARGN --static)
