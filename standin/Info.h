// SQLGetInfo: what the driver tells the driver manager and clients about itself and SQLite.
// Used by EntryPoints.cpp.
#pragma once

#include "standin/Database.h"
#include "standin/Diagnostics.h"

namespace standin {

SQLRETURN getInfo(const Database& database, Diagnostics& diagnostics, SQLUSMALLINT infoType,
                  SQLPOINTER value, SQLSMALLINT bufferLength, SQLSMALLINT* stringLength);

}  // namespace standin
