#pragma once
// A Python script of the test tree run as a child process, whose standard output the test reads
// line by line. Debian's interpreter runs it: it has the packages the scripts use.
#include "support/Test_Paths.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

class PythonChild
{
public:
    // script: a path under the tests folder.
    PythonChild(const std::string& script, std::vector<std::string> args)
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            const std::string path = TestsSourceDir().string() + "/" + script;
            std::vector<char*> argv{const_cast<char*>("/usr/bin/python3"), const_cast<char*>(path.c_str())};
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv("/usr/bin/python3", argv.data());
            _exit(127);
        }
        close(out[1]);
        m_out = out[0];
        fcntl(m_out, F_SETFL, O_NONBLOCK);
    }
    ~PythonChild()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            close(m_out);
    }
    PythonChild(const PythonChild&) = delete;
    PythonChild& operator=(const PythonChild&) = delete;

    // The next whole line, when one has arrived.
    bool TryLine(std::string* line)
    {
        char chunk[512];
        ssize_t n;
        while ((n = read(m_out, chunk, sizeof chunk)) > 0)
            m_text.append(chunk, size_t(n));
        const size_t end = m_text.find('\n');
        if (end == std::string::npos)
            return false;
        *line = m_text.substr(0, end);
        m_text.erase(0, end + 1);
        return true;
    }

    // Waits (10 s at most) for the next line, running `between` meanwhile; empty when none came.
    std::string Line(const std::function<void()>& between = [] {})
    {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!TryLine(&line) && std::chrono::steady_clock::now() < end) {
            between();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return line;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_text;
};
