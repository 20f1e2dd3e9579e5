// Turning the driver's diagnostic records into "Error from sqlio" messages. Every record is
// read right after the failing call, before another call on the handle can clear them.
// Connection and Statement call it for their failed driver calls. Internal to db/.
#pragma once

#include <sql.h>

namespace rowhaul {

struct OdbcBinding;

// Reads and posts the diagnostic records of the given handles until SQLError has no more; a
// null binding posts the record-less line. loginRejected, when given, is set to 1 by the first
// record with SQLSTATE "28000".
void postDiagnostics(OdbcBinding* binding, SQLHENV environment, SQLHDBC connection,
                     SQLHSTMT statement, SQLRETURN returnCode, int* loginRejected);

}  // namespace rowhaul
