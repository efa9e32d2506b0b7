// Provider children of the wire tests: this test binary run again with only one test case and one
// environment variable, killed with SIGKILL however the test ends.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace someip_test {

class Child_process {
public:
    Child_process() = default;
    Child_process(const Child_process&) = delete;
    Child_process& operator=(const Child_process&) = delete;
    ~Child_process() { kill(); }

    /// Runs the test case `test` of this binary with `variable`=`value` as its only environment.
    void start(const std::string& test, const std::string& variable, const std::string& value)
    {
        kill();
        // Everything the child needs is made before the fork: after it, only exec.
        const std::string env = variable + "=" + value;
        const std::string filter = "--gtest_filter=" + test;
        char* const argv[] = {const_cast<char*>("someip_child"), const_cast<char*>(filter.c_str()), nullptr};
        char* const envp[] = {const_cast<char*>(env.c_str()), nullptr};
        m_pid = ::fork();
        if (m_pid == 0) {
            ::execve("/proc/self/exe", argv, envp);
            ::_exit(127);
        }
    }
    /// kill -9, and waits for the end.
    void kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }
    bool running() const noexcept { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

}  // namespace someip_test
