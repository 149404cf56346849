#pragma once

#include <stdlib.h>
#include <string>
#include <utility>

namespace quelvar::test {

// Sets an environment variable while it lives (for this process and the programs it
// starts), and removes it afterwards.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value) : m_name(std::move(name)) {
        ::setenv(m_name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnv() { ::unsetenv(m_name.c_str()); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
};

} // namespace quelvar::test
