#pragma once

#include <functional>
#include <string>
#include <vector>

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
    // The namespace's end of the veth pair, which holds `innerAddress`.
    const std::string& InnerLink() const { return m_innerLink; }

    // Runs `ip ARGS` inside the namespace; empty on success, else what went wrong.
    std::string IpInside(const std::vector<std::string>& args) const;

    // Runs `work` on a thread of its own that has joined the namespace, while the rest of
    // the process stays where it is; empty on success, else why it could not join.
    std::string RunInside(const std::function<void()>& work) const;

private:
    std::string m_name;
    std::string m_hostLink;
    std::string m_innerLink;
    std::string m_problem;
    bool m_created = false;
};

} // namespace quelvar::test
