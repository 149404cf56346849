/*
 * Builds a firmware text's upload records and turns them into a module image, with a non-fatal
 * check on the build.
 */
#include "FileImage.h"

#include "firmware/RecordList.h"

#include <gtest/gtest.h>

namespace quelvar::test {

modulesim::ModuleImage FileImage(const std::string& text) {
    UploadRecords records;
    EXPECT_TRUE(BuildRecordList(text, records));
    return modulesim::ModuleImage::OfRecords(
        std::span<const std::string_view>(records.begin(), records.end()));
}

} // namespace quelvar::test
