#include "db/OdbcBinding.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "db/Connection.h"
#include "tests/common/TestSupport.h"

namespace rowhaul {
namespace {

// True while the file is loaded in this process, by anyone.
bool isLoaded(const char* path) {
  void* library = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (library) dlclose(library);
  return library != nullptr;
}

// Every required slot holds the library's own entry point; an optional name the library lacks
// leaves its slot empty without failing the load.
TEST(OdbcBindingTest, RequiredSlotsAreFilledAndMissingOptionalNamesLeaveTheirSlotsEmpty) {
  struct Case {
    const char* library;
    bool hasOptionalNames;
  } cases[] = {
      {ROWHAUL_FAKE_ODBC, true},
      {ROWHAUL_FAKE_ODBC_NO_OPTIONAL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    OdbcBindingPtr binding = loadOdbcBinding(c.library);
    ASSERT_NE(binding, nullptr);
    EXPECT_NE(binding->library, nullptr);
    EXPECT_NE(binding->SQLAllocConnect, nullptr);
    EXPECT_NE(binding->SQLPrimaryKeys, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(binding->SQLDriverConnect),
              dlsym(binding->library, "SQLDriverConnect"));
    EXPECT_EQ(binding->SQLDataSources != nullptr, c.hasOptionalNames);
    EXPECT_EQ(binding->SQLGetConnectOption != nullptr, c.hasOptionalNames);
    EXPECT_EQ(binding->SQLExtendedFetch != nullptr, c.hasOptionalNames);
    // The fake has none of the later optional names; without them results are read row by
    // row, column by column.
    EXPECT_EQ(binding->SQLGetInfo, nullptr);
    EXPECT_EQ(binding->SQLSetPos, nullptr);
  }
}

TEST(OdbcBindingTest, MissingRequiredNameFailsAndUnloadsTheLibrary) {
  EXPECT_EQ(loadOdbcBinding(ROWHAUL_FAKE_ODBC_NO_PRIMARY_KEYS), nullptr);
  EXPECT_FALSE(isLoaded(ROWHAUL_FAKE_ODBC_NO_PRIMARY_KEYS));
  // Nothing of the failed attempt is in the way of the next ones.
  EXPECT_EQ(loadOdbcBinding(ROWHAUL_FAKE_ODBC_NO_PRIMARY_KEYS), nullptr);
  EXPECT_NE(loadOdbcBinding(ROWHAUL_FAKE_ODBC), nullptr);
}

TEST(OdbcBindingTest, MissingLibraryFails) {
  EXPECT_EQ(loadOdbcBinding("/nonexistent/libodbc-missing.so"), nullptr);
}

TEST(OdbcBindingTest, RealDriverManagerBindsTheLaterOptionalNamesToo) {
  OdbcBindingPtr binding = loadOdbcBinding("odbc32");
  ASSERT_NE(binding, nullptr);
  EXPECT_NE(binding->SQLGetInfo, nullptr);
  EXPECT_NE(binding->SQLSetStmtAttr, nullptr);
  EXPECT_NE(binding->SQLGetStmtAttr, nullptr);
  EXPECT_NE(binding->SQLSetPos, nullptr);
}

TEST(OdbcBindingTest, EnvironmentTriesAgainAfterFailedLoad) {
  TempDir dir;
  std::string path = dir.file("libodbc-later.so");
  OdbcEnvironment environment(path);
  SQLHENV handle = SQL_NULL_HENV;
  EXPECT_FALSE(environment.acquire(&handle));
  EXPECT_EQ(environment.binding(), nullptr);
  std::filesystem::copy_file(ROWHAUL_FAKE_ODBC, path);
  EXPECT_TRUE(environment.acquire(&handle));
  EXPECT_NE(environment.binding(), nullptr);
  EXPECT_NE(handle, nullptr);
}

}  // namespace
}  // namespace rowhaul
