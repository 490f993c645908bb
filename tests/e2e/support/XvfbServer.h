#pragma once

#include <string>
#include <sys/types.h>

// A private Xvfb for this test process. Xvfb picks a free display number itself and reports it
// through -displayfd, so test processes started side by side (ctest -j) never race for one. It is
// started on first use and stopped when the process ends; it also stops when the test process
// dies, whatever the cause.
class XvfbServer {
public:
    // The display, such as ":3"; fails the calling test (and every later one) when Xvfb cannot be
    // started.
    static const std::string& GetDisplay();

    // Another server, of the caller's own, for a test that stops it; GetError() says why it did
    // not start.
    XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer();

    // Empty when the server did not start.
    const std::string& GetOwnDisplay() const { return m_strDisplay; }
    const std::string& GetError() const { return m_strError; }
    // Ends the server and waits for it; its clients lose their connection.
    void Stop();

private:
    pid_t m_nPid = -1;
    std::string m_strDisplay;
    std::string m_strError;
};
