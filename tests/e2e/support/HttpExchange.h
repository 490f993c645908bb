#pragma once

#include <string>

// Raw HTTP over TCP to 127.0.0.1, for tests that must send exactly what a hostile client would.
class HttpExchange {
public:
    // A connected socket, or -1.
    static int Connect(int nPort);
    // Sends the request on a new connection and reads until the server closes it or nSeconds
    // passed; what was read, empty when nothing came.
    static std::string Send(int nPort, const std::string& strRequest, double dSeconds = 10.0);
    // Reads from the socket until what was read holds strUntil (empty: until the server closes
    // it) or nSeconds passed; what was read.
    static std::string Receive(int nSocket, const std::string& strUntil, double dSeconds);
    // The status code of a response ("HTTP/1.1 403 Forbidden" gives 403), 0 without one.
    static int GetStatus(const std::string& strResponse);
    // The body after the head; with chunked transfer encoding still chunked.
    static std::string GetBody(const std::string& strResponse);
};
