/*
 * Builds a network namespace and its veth pair by running the ip tool step by step. The first
 * failure stops the work and stays as text in m_problem, which is empty only when all steps
 * succeeded. IpInside and RunInside find the namespace by m_name, so they need a constructor that
 * got through. The destructor takes down what was built, even when a later step failed.
 */
#include "NetworkNamespace.h"

#include "ChildProcess.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quelvar::test {

namespace {

// Runs `ip` with the arguments; empty on success, else what it said.
std::string Ip(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/sbin/ip"};
    if (::access(argv[0].c_str(), X_OK) != 0)
        argv[0] = "/sbin/ip";
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult result = RunProcess(argv);
    if (result.exitCode == 0)
        return {};
    return "ip failed (" + std::to_string(result.exitCode) + "): " + result.err;
}

} // namespace

NetworkNamespace::NetworkNamespace(const std::string& hostAddress,
                                   const std::string& innerAddress) {
    if (::geteuid() != 0) {
        m_problem = "network namespaces need root";
        return;
    }
    // The pid keeps test processes that run at once apart: pid 1234 gives quelvar-1234, qv1234h
    // and qv1234m. The short prefix matters for the links, as Linux allows an interface name 15
    // characters at most.
    const std::string id = std::to_string(::getpid());
    m_name = "quelvar-" + id;
    m_hostLink = "qv" + id + "h";
    m_innerLink = "qv" + id + "m";
    const std::string& innerLink = m_innerLink;

    // Set only once the add succeeded, so that the destructor never deletes a namespace of this
    // name that the object did not make.
    if ((m_problem = Ip({"netns", "add", m_name})).empty())
        m_created = true;
    else
        return;
    // The order counts: the inner end is moved before it gets its address, because a link loses
    // its addresses when it changes namespace, and after the move only "-n" reaches it.
    const std::vector<std::vector<std::string>> steps = {
        {"link", "add", m_hostLink, "type", "veth", "peer", "name", innerLink},
        {"link", "set", innerLink, "netns", m_name},
        {"addr", "add", hostAddress + "/24", "dev", m_hostLink},
        {"link", "set", m_hostLink, "up"},
        {"-n", m_name, "addr", "add", innerAddress + "/24", "dev", innerLink},
        {"-n", m_name, "link", "set", innerLink, "up"},
        {"-n", m_name, "link", "set", "lo", "up"},
    };
    for (const auto& step : steps)
        if (!(m_problem = Ip(step)).empty())
            return;
}

std::string NetworkNamespace::IpInside(const std::vector<std::string>& args) const {
    std::vector<std::string> inside = {"-n", m_name};
    inside.insert(inside.end(), args.begin(), args.end());
    return Ip(inside);
}

std::string NetworkNamespace::RunInside(const std::function<void()>& work) const {
    const std::string path = "/run/netns/" + m_name;
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return path + ": " + ErrorText(errno);
    // Written by the thread and read only after the join, so it needs no lock. An exception that
    // left `work` would end the process, since nothing in the thread catches it.
    std::string problem;
    // A namespace joined by one thread is that thread's alone, and goes with it.
    std::thread inside([&] {
        if (::setns(handle, CLONE_NEWNET) != 0)
            problem = "setns: " + ErrorText(errno);
        else
            work();
    });
    inside.join();
    ::close(handle);
    return problem;
}

NetworkNamespace::~NetworkNamespace() {
    if (!m_created)
        return;
    Ip({"link", "del", m_hostLink}); // may already be gone with the namespace
    Ip({"netns", "del", m_name});
}

} // namespace quelvar::test
