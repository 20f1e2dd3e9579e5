// rowhaul <oldDB> <newDB> <convertscript>: carries the data of an old database into a new
// database whose schema has changed.
#include <cstdio>

#include "driver/RunConversion.h"
#include "driver/StartupRegistry.h"

int main(int argc, char** argv) {
  std::printf("rowhaul version 1.02\n");
  if (argc != 4) {
    std::printf("Usage: rowhaul <oldDB> <newDB> <convertscript>\n");
    return 1;
  }
  if (!rowhaul::startServices()) {
    std::printf("global init failed\n");
    return 1;
  }
  int status = rowhaul::runConversion(argv[1], argv[2], argv[3]);
  rowhaul::stopServices();
  return status;
}
