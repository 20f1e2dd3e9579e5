// rowhaul [options] <oldDB> <newDB> <convertscript>: carries the data of an old database into a
// new database whose schema has changed.
#include <cstdio>

#include "driver/CommandLine.h"
#include "driver/RunConversion.h"
#include "driver/StartupRegistry.h"

int main(int argc, char** argv) {
  std::printf("rowhaul version 1.02\n");
  rowhaul::CommandLine line;
  switch (rowhaul::parseCommandLine(argc, argv, line)) {
    case rowhaul::CommandLineAction::ShowHelp:
      rowhaul::printHelp();
      return 0;
    case rowhaul::CommandLineAction::ShowVersion:
      return 0;
    case rowhaul::CommandLineAction::Refuse:
      return 1;
    case rowhaul::CommandLineAction::Run:
      break;
  }
  if (!rowhaul::startServices()) {
    std::printf("global init failed\n");
    return 1;
  }
  int status = rowhaul::runConversion(line);
  rowhaul::stopServices();
  return status;
}
