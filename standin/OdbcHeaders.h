// The ODBC declarations that the stand-in driver defines and calls, from unixODBC's headers.
// Included by every stand-in source.
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>
#include <odbcinstext.h>
