#include "standin/SqliteDriver.h"

#include <dlfcn.h>

#include <cstdio>

namespace {

// dlsym gives object pointers; POSIX guarantees that they convert to function pointers.
template <typename Function>
bool resolve(void* library, const char* name, Function* entry) {
  void* address = dlsym(library, name);
  if (address == nullptr) {
    std::fprintf(stderr, "Access stand-in: %s lacks %s\n", ROWHAUL_SQLITE_ODBC_DRIVER, name);
    return false;
  }
  *entry = reinterpret_cast<Function>(address);
  return true;
}

const SqliteDriver* load() {
  // RTLD_LOCAL keeps the SQLite driver's names out of the global scope, where they would
  // clash with the stand-in's own; the stand-in reaches them only through this table.
  void* library = dlopen(ROWHAUL_SQLITE_ODBC_DRIVER, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "Access stand-in: cannot load the SQLite ODBC driver: %s\n", dlerror());
    return nullptr;
  }
  static SqliteDriver driver;
  bool complete = true;
#define ROWHAUL_FORWARD(result, name, parameters, arguments, handle) \
  complete = resolve(library, #name, &driver.name) && complete;
#define ROWHAUL_OWN(name) complete = resolve(library, #name, &driver.name) && complete;
#include "standin/EntryPoints.def"
#undef ROWHAUL_FORWARD
#undef ROWHAUL_OWN
  return complete ? &driver : nullptr;
}

}  // namespace

const SqliteDriver* sqliteDriver() {
  static const SqliteDriver* const driver = load();
  return driver;
}
