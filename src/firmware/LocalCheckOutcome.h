#pragma once

namespace quelvar {

// How the local check of an upload's file ended.
enum class LocalCheckOutcome { Valid, CannotOpen, BadFormat };

} // namespace quelvar
