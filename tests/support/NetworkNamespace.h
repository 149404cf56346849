#pragma once

#include <string>

namespace quelvar::test {

// A network namespace joined to this one by a veth pair: `hostAddress` on our side,
// `innerAddress` inside (both /24). Needs root; Ready() says whether it could be made
// and Problem() why not. Removed with its veth pair when the object goes.
class NetworkNamespace {
public:
    NetworkNamespace(const std::string& hostAddress, const std::string& innerAddress);
    ~NetworkNamespace();
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    bool Ready() const { return m_problem.empty(); }
    const std::string& Problem() const { return m_problem; }
    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
    std::string m_hostLink;
    std::string m_problem;
    bool m_created = false;
};

} // namespace quelvar::test
