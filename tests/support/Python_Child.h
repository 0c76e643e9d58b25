#pragma once
// A Python script of the test tree run as a child process, whose standard output the test reads
// line by line (ChildProcess::Line). Debian's interpreter runs it: it has the packages the scripts
// use. Its standard input closes when the test no longer wants it (support/peer_io.py, wanted).
#include "support/Child_Process.h"
#include "support/Test_Paths.h"

#include <string>
#include <vector>

class PythonChild : public ChildProcess
{
public:
    // script: a path under the tests folder.
    PythonChild(const std::string& script, const std::vector<std::string>& args)
        : ChildProcess("/usr/bin/python3", WithScript(script, args), {}, true)
    {
    }

private:
    static std::vector<std::string> WithScript(const std::string& script, const std::vector<std::string>& args)
    {
        std::vector<std::string> all{TestsSourceDir().string() + "/" + script};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
};
