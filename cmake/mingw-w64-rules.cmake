# Read by cmake/mingw-w64.cmake's builds after CMake's rules for Windows:
# libraries are found as static archives only, never as the import library
# of a DLL (libz.dll.a, libpthread.dll.a), so a -static program needs no DLL
# beside it.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
