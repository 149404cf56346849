#pragma once

#include "hostile/ModuleScript.h"
#include "hostile/RunSetup.h"

#include <string>
#include <vector>

namespace quelvar::hostile {

// The longest a run over `link` may take, in ms, for the steps it started: the sum of
// their time-outs as the links apply them. `trace` is the run's RecordingHost trace: the
// status line tells which steps started, the progress range how many records were to go.
//
// Over UDP each exchange ends at its time-out, counted from the socket's opening. On the
// serial line a step also writes (each write bounded by 100 ms + 1 ms a byte), and a reply
// is read a byte at a time, each read bounded by the time-out + 1 ms: a NAK whose letter
// never comes costs two reads.
unsigned RunBudgetMs(Link link, const RunSetup& setup, const std::vector<std::string>& trace);

} // namespace quelvar::hostile
