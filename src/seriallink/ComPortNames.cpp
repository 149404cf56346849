/*
 * Turns a 0-based index into a name: 0 gives "COM1".
 */
#include "seriallink/ComPortNames.h"

namespace quelvar {

std::string ComPortName(int index) {
    return "COM" + std::to_string(index + 1);
}

} // namespace quelvar
