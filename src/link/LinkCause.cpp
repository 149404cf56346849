/*
 * Turns a cause kind into its fixed text, using the enumerator's value as the table index.
 */
#include "link/LinkCause.h"

#include <iterator>

namespace quelvar {

namespace {

// In the order of CauseKind.
constexpr const char* kCauseKindNames[] = {
    "none",      "timed out",   "refused",     "port in use",      "no permission",
    "no device", "device gone", "bad address", "unexpected reply", "system error",
};
// This checks the count alone: SystemError must stay last, and swapped names would still compile.
static_assert(std::size(kCauseKindNames) == static_cast<std::size_t>(CauseKind::SystemError) + 1);

} // namespace

const char* CauseKindName(CauseKind kind) {
    return kCauseKindNames[static_cast<std::size_t>(kind)];
}

} // namespace quelvar
