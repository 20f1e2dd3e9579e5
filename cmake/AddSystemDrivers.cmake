# cmake -DREGISTRATION=<odbcinst.ini> -DBLOCK=<sections> -P AddSystemDrivers.cmake
# Puts the sections of BLOCK at the end of REGISTRATION after a marker line, replacing what
# an earlier run put there; everything before the marker is kept as it is.
set(marker "; system drivers, added by cmake/SystemDrivers.cmake")
set(original "")
if(EXISTS "${REGISTRATION}")
  file(READ "${REGISTRATION}" original)
endif()
set(kept "${original}")
string(FIND "${kept}" "${marker}" at)
if(NOT at EQUAL -1)
  string(SUBSTRING "${kept}" 0 ${at} kept)
endif()
file(READ "${BLOCK}" block)
set(updated "${kept}${marker}\n${block}")
if(NOT updated STREQUAL original)
  file(WRITE "${REGISTRATION}" "${updated}")
endif()
