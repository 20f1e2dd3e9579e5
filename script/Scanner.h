// The script scanner: reads the whole conversion script into memory and cuts it into
// tokens for the parser. One process-wide instance; the run reads exactly one script.
#pragma once

// Reads the script file; prints "couldn't open %s\n" and fails when it cannot be opened.
bool openScript(const char* path);
// Frees what openScript and the scanner allocated.
void releaseScript();
// Prints "<message> at line <line> in file <script>\n"; lines count from 0.
void reportError(const char* message);
