#!/usr/bin/env python3
"""A loopback HTTPS stream server for the audio tests.

Usage: tls_stream_server.py MP3 PORTFILE CERT:KEY [CERT:KEY ...]
Listens on 127.0.0.1 with one ephemeral port per certificate and writes the ports, space
separated, to PORTFILE. Paths:
  /stream          the MP3's first 40000 bytes with ICY metadata every 1000 bytes
  /radio.pls       a playlist naming this server's /stream
  /redirect?to=U   a 302 to U
"""
import os
import socket
import ssl
import sys
import threading

AUDIO_BYTES = 40000
META_EVERY = 1000


def serve_one(ctx, conn, mp3):
    try:
        conn.settimeout(10)
        tls = ctx.wrap_socket(conn, server_side=True)
    except (ssl.SSLError, OSError):
        conn.close()
        return
    try:
        req = b""
        while b"\r\n\r\n" not in req and len(req) < 65536:
            got = tls.recv(4096)
            if not got:
                return
            req += got
        path = req.split(b" ")[1].decode("latin-1")
        port = tls.getsockname()[1]
        if path == "/stream":
            meta = b"StreamTitle='TLS Title';".ljust(32, b"\0")
            body = b"".join(mp3[off:off + META_EVERY] + b"\x02" + meta
                            for off in range(0, AUDIO_BYTES, META_EVERY))
            tls.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-name:TLS Radio\r\n"
                        b"icy-metaint:%d\r\n\r\n" % META_EVERY + body)
        elif path == "/radio.pls":
            tls.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: audio/x-scpls\r\n\r\n[playlist]\n"
                        b"File1=https://localhost:%d/stream\n" % port)
        elif path.startswith("/redirect?to="):
            tls.sendall(b"HTTP/1.1 302 Found\r\nLocation: " + path[13:].encode("latin-1") +
                        b"\r\nContent-Length: 0\r\n\r\n")
        else:
            tls.sendall(b"HTTP/1.0 404 Not Found\r\n\r\n")
    except (ssl.SSLError, OSError, IndexError):
        pass
    finally:
        tls.close()


def listen(cert, key, mp3):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(16)

    def loop():
        while True:
            conn, _ = srv.accept()
            threading.Thread(target=serve_one, args=(ctx, conn, mp3), daemon=True).start()

    threading.Thread(target=loop, daemon=True).start()
    return srv.getsockname()[1]


def main():
    with open(sys.argv[1], "rb") as f:
        mp3 = f.read()
    ports = [listen(*pair.split(":"), mp3) for pair in sys.argv[3:]]
    tmp = sys.argv[2] + ".tmp"
    with open(tmp, "w") as f:
        f.write(" ".join(str(p) for p in ports) + "\n")
    os.rename(tmp, sys.argv[2])
    threading.Event().wait()


if __name__ == "__main__":
    main()
