#include "db/OdbcBinding.h"

#include <dlfcn.h>

#include <cstdlib>

#include "support/Memory.h"

namespace rowhaul {

namespace {

// One exported name of the driver manager and the slot that receives its address. The store
// function converts the address to the slot's own function type.
struct EntryPoint {
  const char* name;
  bool required;
  void (*store)(OdbcBinding& binding, void* address);
};

#define ROWHAUL_ENTRY(function, required)                                     \
  {                                                                           \
    #function, required, [](OdbcBinding& binding, void* address) {            \
      binding.function = reinterpret_cast<decltype(binding.function)>(address); \
    }                                                                         \
  }

// In slot order. The optional names are looked up in their places but never tested.
const EntryPoint kEntryPoints[] = {
    ROWHAUL_ENTRY(SQLAllocConnect, true),     ROWHAUL_ENTRY(SQLAllocEnv, true),
    ROWHAUL_ENTRY(SQLAllocStmt, true),        ROWHAUL_ENTRY(SQLBindCol, true),
    ROWHAUL_ENTRY(SQLColumns, true),          ROWHAUL_ENTRY(SQLConnect, true),
    ROWHAUL_ENTRY(SQLDataSources, false),     ROWHAUL_ENTRY(SQLDescribeCol, true),
    ROWHAUL_ENTRY(SQLDisconnect, true),       ROWHAUL_ENTRY(SQLError, true),
    ROWHAUL_ENTRY(SQLExecDirect, true),       ROWHAUL_ENTRY(SQLExecute, true),
    ROWHAUL_ENTRY(SQLFetch, true),            ROWHAUL_ENTRY(SQLFreeConnect, true),
    ROWHAUL_ENTRY(SQLFreeEnv, true),          ROWHAUL_ENTRY(SQLFreeStmt, true),
    ROWHAUL_ENTRY(SQLGetConnectOption, false), ROWHAUL_ENTRY(SQLGetData, true),
    ROWHAUL_ENTRY(SQLGetFunctions, true),     ROWHAUL_ENTRY(SQLGetTypeInfo, true),
    ROWHAUL_ENTRY(SQLNumResultCols, true),    ROWHAUL_ENTRY(SQLPrepare, true),
    ROWHAUL_ENTRY(SQLRowCount, true),         ROWHAUL_ENTRY(SQLSetConnectOption, true),
    ROWHAUL_ENTRY(SQLSetStmtOption, true),    ROWHAUL_ENTRY(SQLSpecialColumns, true),
    ROWHAUL_ENTRY(SQLStatistics, true),       ROWHAUL_ENTRY(SQLTables, true),
    ROWHAUL_ENTRY(SQLTransact, true),         ROWHAUL_ENTRY(SQLBindParameter, true),
    ROWHAUL_ENTRY(SQLDriverConnect, true),    ROWHAUL_ENTRY(SQLExtendedFetch, false),
    ROWHAUL_ENTRY(SQLPrimaryKeys, true),
    ROWHAUL_ENTRY(SQLGetInfo, false),         ROWHAUL_ENTRY(SQLSetStmtAttr, false),
    ROWHAUL_ENTRY(SQLGetStmtAttr, false),     ROWHAUL_ENTRY(SQLSetPos, false),
};

#undef ROWHAUL_ENTRY

static_assert(sizeof kEntryPoints / sizeof kEntryPoints[0] == 37);

// unixODBC keeps caches in its globals that nothing frees; unloading it turns them into leaks
// (and would pull code out from under anything it registered with the process). A bound
// driver manager therefore stays mapped until the process ends: closeLibrary still drops the
// binding's reference, but the loader keeps the image.
void keepMapped(const char* baseName) {
  LibraryHandle pinned =
      dlopen(libraryFileName(baseName).c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  if (pinned) dlclose(pinned);
}

}  // namespace

OdbcBindingPtr loadOdbcBinding(const char* baseName) {
  OdbcBindingPtr binding(static_cast<OdbcBinding*>(allocateChecked(sizeof(OdbcBinding))));
  *binding = OdbcBinding{};  // every slot starts empty
  // The required names form one chain: the first one missing stops the lookups of the rest.
  bool complete = openLibrary(baseName, &binding->library);
  for (const EntryPoint& entry : kEntryPoints) {
    if (entry.required && !complete) continue;
    void* address = nullptr;
    bool found = librarySymbol(binding->library, entry.name, &address);
    entry.store(*binding, address);
    if (entry.required && !found) complete = false;
  }
  // A library that opened but lacked a name is closed with the record, so a later attempt
  // starts clean.
  if (!complete) return nullptr;
  keepMapped(baseName);
  return binding;
}

void unloadOdbcBinding(OdbcBinding* binding) {
  if (!binding) return;
  if (binding->library) closeLibrary(binding->library);
  std::free(binding);
}

}  // namespace rowhaul
