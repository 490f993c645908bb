#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Xvfb needs a moment to start; a server that says nothing for this long is not coming.
const int SnStartTimeoutMs = 30000;
} // namespace

const std::string& XvfbServer::GetDisplay() {
    static XvfbServer SoServer;
    if (SoServer.m_strDisplay.empty())
        ADD_FAILURE() << SoServer.m_strError;
    return SoServer.m_strDisplay;
}

XvfbServer::XvfbServer() {
    int anPipe[2];
    if (pipe(anPipe) != 0) {
        m_strError = std::string("cannot start Xvfb: pipe: ") + std::strerror(errno);
        return;
    }
    m_nPid = fork();
    if (m_nPid == 0) {
        close(anPipe[0]);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int nNull = open("/dev/null", O_RDWR);
        dup2(nNull, STDIN_FILENO);
        dup2(nNull, STDOUT_FILENO);
        dup2(nNull, STDERR_FILENO);
        const std::string strFd = std::to_string(anPipe[1]);
        // -noreset: an X server resets when its last client leaves and refuses connections
        // meanwhile, which would catch the next dfnsphere of a test starting right then.
        execlp("Xvfb", "Xvfb", "-displayfd", strFd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(anPipe[1]);
    if (m_nPid < 0) {
        m_strError = std::string("cannot start Xvfb: fork: ") + std::strerror(errno);
        close(anPipe[0]);
        return;
    }

    std::string strNumber;
    pollfd oPoll{anPipe[0], POLLIN, 0};
    while (strNumber.find('\n') == std::string::npos && poll(&oPoll, 1, SnStartTimeoutMs) > 0) {
        char acBuffer[16];
        const ssize_t nRead = read(anPipe[0], acBuffer, sizeof(acBuffer));
        if (nRead <= 0)
            break;
        strNumber.append(acBuffer, static_cast<std::size_t>(nRead));
    }
    close(anPipe[0]);
    if (strNumber.find('\n') == std::string::npos) {
        m_strError = "cannot start Xvfb (is the xvfb package installed?): it reported no display";
        return;
    }
    m_strDisplay = ":" + strNumber.substr(0, strNumber.find('\n'));
}

XvfbServer::~XvfbServer() {
    Stop();
}

void XvfbServer::Stop() {
    if (m_nPid <= 0)
        return;
    kill(m_nPid, SIGTERM);
    int nStatus = 0;
    waitpid(m_nPid, &nStatus, 0);
    m_nPid = -1;
}
