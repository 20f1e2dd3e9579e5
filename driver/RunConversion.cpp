#include "driver/RunConversion.h"

#include <cstdio>

#include "engine/ClearTable.h"
#include "engine/CopyTable.h"
#include "model/TableDirective.h"
#include "script/Scanner.h"
#include "script/ScriptParser.h"
#include "support/Memory.h"
#include "support/Settings.h"

ConnectionHandle connectDatabase(const char* database) {
  ConnectionHandle connection = odbcEnvironment()->createConnection();
  std::optional<SecretText> password = accessPassword();
  if (!connection->openAccessDatabase(database, "Admin", password ? password->c_str() : nullptr)) {
    std::printf("unable to establish connection to %s\n", database);
    exitWithFailure();
  }
  return connection;
}

namespace {

// The stages after both databases are open; the caller releases target, then source.
int convert(const ConnectionHandle& source, const ConnectionHandle& target,
            const char* scriptPath) {
  if (!openScript(scriptPath)) return 1;
  if (parseScript() != 0) return 1;

  DirectiveList& directives = directiveList();
  for (auto& directive : directives) {
    if (!clearTable(*directive, target)) return 1;
  }
  for (auto& directive : directives) {
    if (!copyTable(*directive, source, target)) return 1;
    directive.reset();
  }
  releaseScript();
  return 0;
}

}  // namespace

int runConversion(const char* oldDatabase, const char* newDatabase, const char* scriptPath) {
  ConnectionHandle source = connectDatabase(oldDatabase);
  ConnectionHandle target = connectDatabase(newDatabase);
  // Rows are committed in batches; a driver without transactions stays in autocommit.
  target->setAutocommit(false);
  int status = convert(source, target, scriptPath);
  target = ConnectionHandle();
  return status;
}
