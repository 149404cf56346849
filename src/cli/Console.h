#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace quelvar::cli {

// The console as the system gives it to the program: its arguments, its streams and what
// they are connected to.

// Readies the standard streams for what the commands write: UTF-8 texts and the progress
// line's control sequences.
void PrepareConsole();

// From now on a reader that goes away (a closed pipe) does not end the program: an upload
// must not stop half way.
void OutliveClosedReaders();

// The program's arguments, argv[0] included, as UTF-8 texts whatever the system's code page,
// so that a file of any name can be given.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// True when `stream` is a terminal or console window that a person watches, not a file or
// pipe.
bool IsConsole(std::FILE* stream);

// How many columns the console of `stream` shows; 0 when that cannot be told.
int ConsoleColumns(std::FILE* stream);

// How many lines the console of `stream` shows at once; 0 when that cannot be told.
int ConsoleRows(std::FILE* stream);

} // namespace quelvar::cli
