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

TEST(OdbcBindingTest, LibraryWithoutTheOptionalNamesBinds) {
  OdbcBinding* binding = loadOdbcBinding(ROWHAUL_FAKE_ODBC_NO_OPTIONAL);
  ASSERT_NE(binding, nullptr);
  EXPECT_NE(binding->library, nullptr);
  EXPECT_NE(binding->SQLPrimaryKeys, nullptr);
  EXPECT_EQ(binding->SQLDataSources, nullptr);
  EXPECT_EQ(binding->SQLGetConnectOption, nullptr);
  EXPECT_EQ(binding->SQLExtendedFetch, nullptr);
  unloadOdbcBinding(binding);
}

TEST(OdbcBindingTest, CompleteLibraryFillsEverySlot) {
  OdbcBinding* binding = loadOdbcBinding(ROWHAUL_FAKE_ODBC);
  ASSERT_NE(binding, nullptr);
  EXPECT_NE(binding->SQLAllocConnect, nullptr);
  EXPECT_NE(binding->SQLDataSources, nullptr);
  EXPECT_NE(binding->SQLExtendedFetch, nullptr);
  EXPECT_NE(binding->SQLPrimaryKeys, nullptr);
  // The slots hold the library's own entry points.
  EXPECT_EQ(reinterpret_cast<void*>(binding->SQLDriverConnect),
            dlsym(binding->library, "SQLDriverConnect"));
  unloadOdbcBinding(binding);
}

TEST(OdbcBindingTest, MissingRequiredNameFailsAndUnloadsTheLibrary) {
  EXPECT_EQ(loadOdbcBinding(ROWHAUL_FAKE_ODBC_NO_PRIMARY_KEYS), nullptr);
  EXPECT_FALSE(isLoaded(ROWHAUL_FAKE_ODBC_NO_PRIMARY_KEYS));
  // Nothing of the failed attempt is in the way of the next ones.
  EXPECT_EQ(loadOdbcBinding(ROWHAUL_FAKE_ODBC_NO_PRIMARY_KEYS), nullptr);
  OdbcBinding* binding = loadOdbcBinding(ROWHAUL_FAKE_ODBC);
  EXPECT_NE(binding, nullptr);
  unloadOdbcBinding(binding);
}

TEST(OdbcBindingTest, MissingLibraryFails) {
  EXPECT_EQ(loadOdbcBinding("/nonexistent/libodbc-missing.so"), nullptr);
}

TEST(OdbcBindingTest, RealDriverManagerBinds) {
  OdbcBinding* binding = loadOdbcBinding("odbc32");
  ASSERT_NE(binding, nullptr);
  unloadOdbcBinding(binding);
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
