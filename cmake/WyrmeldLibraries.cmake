# The outside libraries, each behind one target of ours: wyrmeld_mpfr (MPFR
# with GMP), wyrmeld_gif (giflib) and wyrmeld_png (libpng with zlib).
#
# Release builds link their archives into the programs. Every shared library
# a program needs is loaded and relocated before main: these five cost a
# short battle process about 0.4 M instructions at start, more than thirty
# battle events, although a battle reaches MPFR only for the rare arguments
# the fast mathematics cannot decide and never draws a picture. The Debian
# package turns this off (tools/package): Debian's rules want the shared
# libraries, which take the distribution's security updates.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MPFR REQUIRED IMPORTED_TARGET GLOBAL mpfr)
find_package(GIF REQUIRED)
find_package(PNG REQUIRED)

set(WYRMELD_LINK_ARCHIVES OFF)
if(WYRMELD_STATIC_LIBRARIES AND CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT WYRMELD_SANITIZE AND NOT WYRMELD_FUZZ)
  set(WYRMELD_LINK_ARCHIVES ON)
endif()

add_library(wyrmeld_mpfr INTERFACE)
add_library(wyrmeld_gif INTERFACE)
add_library(wyrmeld_png INTERFACE)
if(WYRMELD_LINK_ARCHIVES)
  # The order matters to the linker: each archive before the ones it uses.
  find_library(WYRMELD_MPFR_ARCHIVE NAMES libmpfr.a REQUIRED)
  find_library(WYRMELD_GMP_ARCHIVE NAMES libgmp.a REQUIRED)
  find_library(WYRMELD_GIF_ARCHIVE NAMES libgif.a REQUIRED)
  find_library(WYRMELD_PNG_ARCHIVE NAMES libpng16.a libpng.a REQUIRED)
  find_library(WYRMELD_ZLIB_ARCHIVE NAMES libz.a REQUIRED)
  target_include_directories(wyrmeld_mpfr SYSTEM INTERFACE ${MPFR_INCLUDE_DIRS})
  target_link_libraries(wyrmeld_mpfr INTERFACE ${WYRMELD_MPFR_ARCHIVE} ${WYRMELD_GMP_ARCHIVE})
  target_include_directories(wyrmeld_gif SYSTEM INTERFACE ${GIF_INCLUDE_DIRS})
  target_link_libraries(wyrmeld_gif INTERFACE ${WYRMELD_GIF_ARCHIVE})
  target_include_directories(wyrmeld_png SYSTEM INTERFACE ${PNG_INCLUDE_DIRS})
  target_link_libraries(wyrmeld_png INTERFACE ${WYRMELD_PNG_ARCHIVE} ${WYRMELD_ZLIB_ARCHIVE} m)
else()
  target_link_libraries(wyrmeld_mpfr INTERFACE PkgConfig::MPFR)
  target_link_libraries(wyrmeld_gif INTERFACE GIF::GIF)
  target_link_libraries(wyrmeld_png INTERFACE PNG::PNG)
endif()
