#!/usr/bin/env python3
"""The station list service for tests: serves the files of a folder over HTTP on
127.0.0.1 and logs "METHOD path" lines. A file "mode" in the folder changes the answers:
  lower       the length header is sent as "content-length"
  nolength    no length header at all
  break:PATH  the body of PATH is cut off after half its length
  missing:PATH  PATH answers 404
  endless:PATH  the body of PATH never ends (no length header)
  huge:PATH   PATH announces a length of 10**12 and its body never ends
An endless body logs "sent N" with the bytes it got out before the peer left.
Usage: list_service.py FOLDER PORTFILE"""
import http.server
import os
import sys

root, port_file = sys.argv[1], sys.argv[2]


def modes():
    try:
        with open(os.path.join(root, "mode")) as f:
            return f.read().split()
    except OSError:
        return []


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def answer(self, with_body):
        with open(os.path.join(root, "requests.log"), "a") as log:
            log.write("%s %s\n" % (self.command, self.path))
        m = modes()
        name = self.path.lstrip("/")
        path = os.path.join(root, name)
        if "missing:" + self.path in m or "/" in name or not name or not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        endless = "endless:" + self.path in m or "huge:" + self.path in m
        if "huge:" + self.path in m:
            self.send_header("Content-Length", str(10**12))
        elif endless:
            pass
        elif "lower" in m:
            self.send_header("content-length", str(len(body)))
        elif "nolength" not in m:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not with_body:
            return
        if endless:
            sent = 0
            try:
                while sent < 2**34:
                    self.wfile.write(body)
                    sent += len(body)
            except OSError:
                pass
            with open(os.path.join(root, "requests.log"), "a") as log:
                log.write("sent %d\n" % sent)
            return
        if "break:" + self.path in m:
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.connection.shutdown(2)
            return
        self.wfile.write(body)

    def do_HEAD(self):
        self.answer(False)

    def do_GET(self):
        self.answer(True)


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".part", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".part", port_file)
server.serve_forever()
