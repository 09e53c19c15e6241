# Writes OUT, a header with one hash of the files the game, its tools and the
# sample data are built from (below ROOT). Two builds' determinism lists are
# compared only when this hash is the same: a list left by a build of older
# sources would otherwise show a difference no build has.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${ROOT}
     ${ROOT}/src/* ${ROOT}/tools/* ${ROOT}/data/* ${ROOT}/cmake/*)
list(APPEND files CMakeLists.txt)
list(SORT files)
set(all "")
foreach(f IN LISTS files)
  file(SHA256 ${ROOT}/${f} h)
  string(APPEND all "${f} ${h}\n")
endforeach()
string(SHA256 fingerprint "${all}")
string(SUBSTRING ${fingerprint} 0 16 fingerprint)
set(text "#pragma once\n// Written by source_fingerprint.cmake.\n#define KIRO_SOURCE_FINGERPRINT \"${fingerprint}\"\n")
set(old "")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
# Unchanged sources leave the header (and what includes it) alone.
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
