// The leak checker of sanitizer builds reads its default options here, so every test binary
// skips the allocations that the ODBC driver manager and the drivers keep until exit. (A
// CTest environment property cannot carry a second variable through test discovery.)
extern "C" const char* __lsan_default_options() {
  return "suppressions=" ROWHAUL_LSAN_SUPPRESSIONS;
}
