#pragma once

#include <cstddef>

namespace quelvar {

// The progress bar of an upload, as the record sending drives it. The window and the
// console front end implement it through their upload host.
class IUploadProgress {
public:
    virtual void SetProgressRange(std::size_t maximum) = 0; // range 0..maximum
    virtual void SetProgressPos(std::size_t position) = 0;

protected:
    ~IUploadProgress() = default;
};

} // namespace quelvar
