/*
 * Talks to a server on the loopback address with plain blocking sockets, passing the request bytes
 * through unchanged. A full exchange connects, writes, reads until close or deadline, then closes
 * the socket; the two parsers work on the text it returns. Failures come back as -1, 0 or an empty
 * or partial string.
 */
#include "HttpExchange.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

int HttpExchange::Connect(int nPort) {
    const int nSocket = socket(AF_INET, SOCK_STREAM, 0);
    if (nSocket < 0)
        return -1;
    sockaddr_in oAddress{};
    oAddress.sin_family = AF_INET;
    oAddress.sin_port = htons(static_cast<std::uint16_t>(nPort));
    oAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(nSocket, reinterpret_cast<const sockaddr*>(&oAddress), sizeof oAddress) != 0) {
        close(nSocket);
        return -1;
    }
    return nSocket;
}

std::string HttpExchange::Send(int nPort, const std::string& strRequest, double dSeconds) {
    const int nSocket = Connect(nPort);
    if (nSocket < 0)
        return std::string();
    // One send may take only part of the request, so the rest follows from nSent. MSG_NOSIGNAL
    // turns a closed peer into an error instead of a SIGPIPE that would end the test process; what
    // the server answered is still read.
    std::size_t nSent = 0;
    while (nSent < strRequest.size()) {
        const ssize_t nNow =
            send(nSocket, strRequest.data() + nSent, strRequest.size() - nSent, MSG_NOSIGNAL);
        if (nNow <= 0)
            break;
        nSent += static_cast<std::size_t>(nNow);
    }
    const std::string strResponse = Receive(nSocket, std::string(), dSeconds);
    close(nSocket);
    return strResponse;
}

std::string HttpExchange::Receive(int nSocket, const std::string& strUntil, double dSeconds) {
    std::string strReceived;
    // One deadline covers all reads, so a server that trickles bytes cannot extend the wait.
    const auto tDeadline = std::chrono::steady_clock::now() +
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(dSeconds));
    // Searching everything received finds strUntil even when split across two reads; bytes after
    // it may be returned too.
    while (strUntil.empty() || strReceived.find(strUntil) == std::string::npos) {
        const auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(
                               tDeadline - std::chrono::steady_clock::now())
                               .count();
        pollfd oPoll{nSocket, POLLIN, 0};
        if (nLeft <= 0 || poll(&oPoll, 1, static_cast<int>(nLeft)) <= 0)
            break;
        char acBuffer[4096];
        const ssize_t nRead = recv(nSocket, acBuffer, sizeof acBuffer, 0);
        if (nRead <= 0)
            break;
        strReceived.append(acBuffer, static_cast<std::size_t>(nRead));
    }
    return strReceived;
}

int HttpExchange::GetStatus(const std::string& strResponse) {
    // 9 characters of prefix plus 3 digits make the minimum of 12.
    if (strResponse.compare(0, 9, "HTTP/1.1 ") != 0 || strResponse.size() < 12)
        return 0;
    return std::stoi(strResponse.substr(9, 3));
}

std::string HttpExchange::GetBody(const std::string& strResponse) {
    const std::size_t nEnd = strResponse.find("\r\n\r\n");
    return nEnd == std::string::npos ? std::string() : strResponse.substr(nEnd + 4);
}
