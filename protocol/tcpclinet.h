#pragma once
// A TCP client socket (used by the cloud link). Connects with a 3 s limit,
// sends and receives with 3 s waits. The host build connects only inside
// 127.0.0.0/8; other addresses are refused and logged.
#include "protocol/tcpserver.h"

#include <QString>
#include <deque>
#include <vector>

class TcpClinet {
public:
    TcpClinet();
    ~TcpClinet();
    TcpClinet(const TcpClinet &) = delete;
    TcpClinet &operator=(const TcpClinet &) = delete;

    // 1 connected, 0 not (also while a socket is already open).
    int sockerConnect(const QString &address, int port);
    // 0 sent, 255 failed (the socket is closed on a send error).
    int sendData(const uint8_t *buf, int len, int socket);
    // Waits up to 3 s; a received chunk joins the list. *closed := 1 when the
    // peer closed. 0, or 255 on an error.
    int recvData(int *closed);
    // The same, waiting at most `timeoutMs`, and also woken when `wakeFd` is
    // readable (*woken := true then; the caller drains it).
    int recvData(int *closed, int timeoutMs, int wakeFd, bool *woken);
    void Close();
    void unInitialize();

    int socket() const { return socket_; }
    std::deque<TcpChunk> &chunks() { return chunks_; }

private:
    int socket_ = -1;
    std::deque<TcpChunk> chunks_;
    std::vector<uint8_t> buffer_;
};
