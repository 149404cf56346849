/*
 * Holds moves under the time they fall due. Add stamps them, PollTimeoutMs tells the thread how
 * long to sleep, and TakeDue hands out one move per call.
 */
#include "hostile/MoveQueue.h"

#include <algorithm>

namespace quelvar::hostile {

void MoveQueue::Add(std::vector<Move> moves) {
    // One reading of the clock serves the whole batch, so equal delays get equal keys and keep
    // their order.
    const SteadyClock::time_point now = SteadyClock::now();
    for (Move& move : moves) {
        const SteadyClock::time_point due = now + std::chrono::milliseconds(move.delayMs);
        if (!move.byteByByte || move.bytes.size() <= 1) {
            m_moves.emplace(due, std::move(move));
            continue;
        }
        // Long noise ends in one piece: a byte a millisecond would outlast any run.
        const std::size_t pieces = std::min(move.bytes.size(), kMostPieces);
        // 100 bytes become 64 pieces: 63 single bytes, then the remaining 37 at 63 ms.
        for (std::size_t i = 0; i < pieces; ++i) {
            Move piece{move.delayMs, move.bytes.substr(i, i + 1 < pieces ? 1 : std::string::npos),
                       move.sender, false, false};
            m_moves.emplace(due + std::chrono::milliseconds(i), std::move(piece));
        }
    }
}

std::optional<Move> MoveQueue::TakeDue() {
    if (m_moves.empty() || m_moves.begin()->first > SteadyClock::now())
        return std::nullopt;
    std::optional<Move> due(std::move(m_moves.begin()->second));
    m_moves.erase(m_moves.begin());
    return due;
}

int MoveQueue::PollTimeoutMs() const {
    if (m_moves.empty())
        return -1;
    const auto left = m_moves.begin()->first - SteadyClock::now();
    if (left <= SteadyClock::duration::zero())
        return 0;
    // Rounded up: rounding down would wake poll early and make it spin.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

} // namespace quelvar::hostile
