/*
 * Runs xdotool as a child process on the test's Xvfb, waits for it to end and turns any failure
 * into text.
 */
#include "Xdotool.h"

#include "XvfbServer.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

std::string Xdotool::Run(const std::vector<std::string>& vecArgs) {
    std::vector<std::string> vecStrings = {"xdotool"};
    vecStrings.insert(vecStrings.end(), vecArgs.begin(), vecArgs.end());
    // These pointers refer into vecStrings, which must stay unchanged until the spawn.
    std::vector<char*> vecArgv;
    for (std::string& strArg : vecStrings)
        vecArgv.push_back(strArg.data());
    vecArgv.push_back(nullptr);

    // The inherited DISPLAY is dropped below, so the private server is the only one the child is
    // given.
    std::vector<std::string> vecEnvironment = {"DISPLAY=" + XvfbServer::GetDisplay()};
    for (char** ppVariable = environ; *ppVariable != nullptr; ++ppVariable)
        if (std::strncmp(*ppVariable, "DISPLAY=", 8) != 0)
            vecEnvironment.push_back(*ppVariable);
    std::vector<char*> vecEnvp;
    for (std::string& strVariable : vecEnvironment)
        vecEnvp.push_back(strVariable.data());
    vecEnvp.push_back(nullptr);

    pid_t nPid = -1;
    const int nError =
        posix_spawnp(&nPid, "xdotool", nullptr, nullptr, vecArgv.data(), vecEnvp.data());
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (nError != 0)
        return std::string("cannot start xdotool (install it with make deps): ") +
               std::strerror(nError);
    int nStatus = 0;
    // A signal can interrupt the wait, which is then simply repeated.
    while (waitpid(nPid, &nStatus, 0) < 0)
        if (errno != EINTR)
            return std::string("cannot wait for xdotool: ") + std::strerror(errno);
    // The message shows the raw wait status: on Linux, exit code 1 appears as 256.
    if (!WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0)
        return "xdotool failed with status " + std::to_string(nStatus);
    return "";
}
