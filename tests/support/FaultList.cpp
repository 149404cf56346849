/*
 * Parses fault texts one by one, keeping the order of those that parse.
 */
#include "FaultList.h"

#include <gtest/gtest.h>

namespace quelvar::test {

std::vector<modulesim::Fault> ParseFaults(const std::vector<std::string>& texts) {
    std::vector<modulesim::Fault> faults;
    for (const std::string& text : texts) {
        std::string error;
        const std::optional<modulesim::Fault> fault = modulesim::ParseFault(text, error);
        // EXPECT does not end the function, so later texts are still checked.
        EXPECT_TRUE(fault.has_value()) << text << ": " << error;
        if (fault)
            faults.push_back(*fault);
    }
    return faults;
}

} // namespace quelvar::test
