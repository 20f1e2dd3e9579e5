// Run-time loading of shared libraries by base name; the database layer binds the ODBC
// driver manager through it.
//
// Base names map to file names as follows:
//   "odbc32"                 -> "libodbc.so.2" (unixODBC's driver manager)
//   a name holding a "/"     -> used unchanged, as a path (tests load fakes this way)
//   any other name           -> "lib" + name + ".so", found by the dynamic loader's search
#pragma once

#include <string>

namespace rowhaul {

using LibraryHandle = void*;

std::string libraryFileName(const char* baseName);

// Each stores its result (or null) in the given place and returns whether it is non-null.
bool openLibrary(const char* baseName, LibraryHandle* library);
bool librarySymbol(LibraryHandle library, const char* name, void** address);
bool closeLibrary(LibraryHandle library);

}  // namespace rowhaul
