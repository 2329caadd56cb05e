#pragma once

// A minimal blocking IPv4 TCP client over the system socket library, which is loaded
// at run time and whose functions are looked up by name. Blocking, but never for ever:
// a connection has kTcpConnectTimeoutMs to be made, and each tcp_recv call
// kTcpReceiveTimeoutMs to get what it asks for.

// Enough for a reachable host behind a few lost packets (the first SYN is resent after
// 1 s, 3 s and 7 s); the system's own limit would be about two minutes.
inline constexpr int kTcpConnectTimeoutMs = 10000;
// A body chunk (at most 1 KiB) or a header byte that takes longer comes from a peer
// that has stalled or trickles on purpose.
inline constexpr int kTcpReceiveTimeoutMs = 15000;

// The library's file name: $ORVALINTA_SOCKET_LIBRARY when set, else the C library.
const char* tcp_socket_library_name();

// Loads and starts the library; null when it cannot be loaded or lacks its socket calls.
void* tcp_load_winsock(const char* libraryName);

// The connected socket, or -1 (library or function missing), -3 (port <= 0),
// -4 (host unknown), -5 (connect failed or timed out), -6 (socket failed). errorText: 128 bytes.
int tcp_open(const char* host, int port, char* errorText);
// Fills buf from its start; stops on CR as the first byte of a call, a full buffer,
// a closed peer or after 101 calls. The bytes received, or -1 on a receive error or when
// the time is up (errno ETIMEDOUT then; what came before is not counted).
int tcp_recv(int socket, char* buf, int length);
// One send call of the whole buffer; its result, or -1 when there is no "send".
int tcp_send(int socket, const char* buf, int length);
// The socket library's own close call.
int closesocket(int socket);
