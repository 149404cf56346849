#pragma once

#include "firmware/ElfHeaders.h"

#include <cstdint>

namespace quelvar {

// Where a section's contents load, as GNU objcopy places them when it makes a flash image
// of the file: a section inside a loadable segment loads at the segment's physical address
// plus the section's offset in the segment's file contents, so that a segment packed with
// sections of several run addresses (".data" loaded from flash) stays packed. A section in
// no segment loads where it runs.
class ElfLoadAddresses {
public:
    explicit ElfLoadAddresses(const ElfHeaders& headers);

    std::uint64_t Of(const ElfSection& section) const;

private:
    const ElfHeaders& m_headers;
    // Some linkers leave every physical address 0; with several loadable segments the
    // sections then load where they run, so that they do not all load at 0.
    bool m_physicalAddressesMissing = false;
};

// Whether `section`, which has contents in the file, lies inside `segment`: its file bytes
// within the segment's file contents and its run addresses within the segment's memory.
bool ElfSectionInSegment(const ElfSection& section, const ElfSegment& segment);

} // namespace quelvar
