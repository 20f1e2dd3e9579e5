// A private PostgreSQL server for one test, and the checks that decide whether the real
// drivers and files of these tests are there. The server is a fresh cluster in a temporary
// folder, reached only through a Unix socket in that folder (no TCP port), run as the
// unprivileged user "nobody" when the test runs as root (PostgreSQL refuses to run as root).
// The destructor stops it and removes the folder, on success and on failure alike.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"

// Runs a program (no shell: the arguments go to execv as they are) and collects its standard
// output and error in one text; returns its exit status, or -1 when it could not be run.
// With asUnprivileged, a test running as root runs the program as "nobody".
int runProgram(const std::vector<std::string>& arguments, std::string* output,
               bool asUnprivileged = false, const std::vector<std::string>& environment = {});

class PrivatePostgres {
 public:
  // superuser is the role initdb makes; with a password the server asks every client for it
  // (scram-sha-256), without one it trusts every local client.
  explicit PrivatePostgres(std::string superuser = "rowhaul", std::string password = "");
  PrivatePostgres(const PrivatePostgres&) = delete;
  PrivatePostgres& operator=(const PrivatePostgres&) = delete;
  ~PrivatePostgres();

  // Empty when the server runs; otherwise what went wrong, with the server's log.
  const std::string& problem() const { return problem_; }
  const std::string& socketFolder() const { return folder_.path(); }

  // "DRIVER={PostgreSQL ANSI};Server=<socket folder>;Database=postgres;UID=<superuser>;"
  std::string connectString() const;
  // Runs SQL through psql as the superuser; false with psql's output in output on an error.
  bool run(const std::string& sql, std::string* output = nullptr) const;
  // The rows of a query, columns joined by "|" (NULL shows as "NULL"); the test fails on an
  // error.
  std::vector<std::string> rows(const std::string& sql) const;

 private:
  TempDir folder_;
  std::string bin_;
  std::string superuser_;
  std::string password_;
  std::string problem_;
  bool started_ = false;
};

// Empty when the PostgreSQL server programs and the psqlODBC registration are present;
// otherwise what is missing.
std::string missingPostgres();
// Empty when the build registered MDB Tools; otherwise what is missing.
std::string missingMdbTools();
// The Access files of the shared test data, beside the repository; empty when absent.
std::string accessDataFolder();
// The Driver line of a section of the build's odbcinst.ini ("" when absent).
std::string registeredDriver(const std::string& name);

// Skips the test for a missing piece; under CI (CI set) a missing piece fails it instead,
// since CI installs everything these tests need.
#define ROWHAUL_REQUIRE(missing)                                         \
  do {                                                                   \
    std::string rowhaulMissing = (missing);                              \
    if (!rowhaulMissing.empty()) {                                       \
      if (std::getenv("CI")) FAIL() << rowhaulMissing;                   \
      GTEST_SKIP() << rowhaulMissing;                                    \
    }                                                                    \
  } while (false)
