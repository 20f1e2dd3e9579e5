#include "support/Settings.h"

#include <cstdlib>

std::optional<SecretText> accessPassword() {
  const char* value = std::getenv("ROWHAUL_ACCESS_PASSWORD");
  if (!value) return std::nullopt;
  return SecretText(value);
}

int64_t commitRows() {
  constexpr int64_t kDefault = 10000;
  const char* value = std::getenv("ROWHAUL_COMMIT_ROWS");
  if (!value || !*value) return kDefault;
  char* end = nullptr;
  long long rows = std::strtoll(value, &end, 10);
  return (*end == '\0' && rows > 0) ? rows : kDefault;
}
