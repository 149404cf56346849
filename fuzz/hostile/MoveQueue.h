#pragma once

#include "hostile/ModuleScript.h"

#include <chrono>
#include <map>
#include <optional>
#include <vector>

namespace quelvar::hostile {

using SteadyClock = std::chrono::steady_clock;

// The moves of a module that are not due yet, in the order they fall due; moves due at the
// same moment keep the order of the script. Used on the module's own thread only.
class MoveQueue {
public:
    // Keeps every move for its time, counted from now; a move written byte by byte becomes
    // one move a byte, a millisecond apart, its bytes from the kMostPieces-th on in one.
    void Add(std::vector<Move> moves);

    // The earliest move whose time has come, taken out of the queue.
    std::optional<Move> TakeDue();

    // Milliseconds until the next move is due, for poll: -1 without one.
    int PollTimeoutMs() const;

    void Clear() { m_moves.clear(); }

    static constexpr std::size_t kMostPieces = 64;

private:
    std::multimap<SteadyClock::time_point, Move> m_moves;
};

} // namespace quelvar::hostile
