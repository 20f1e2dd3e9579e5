// The tool's settings, read from the environment:
//   ROWHAUL_ACCESS_PASSWORD  the password both databases are opened with (AccessPassword)
//   ROWHAUL_COMMIT_ROWS      rows between commits on the target while a table is copied
#pragma once

#include <cstdint>
#include <optional>

#include "support/SecretText.h"

// The AccessPassword setting, or nothing when it is not set.
std::optional<SecretText> accessPassword();

// Rows between commits; 10000 when unset; a text that is no positive number counts as unset.
int64_t commitRows();
