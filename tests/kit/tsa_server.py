#!/usr/bin/env python3
"""A time-stamping server on the loopback for the release check: answers RFC 3161 requests
(POST, application/timestamp-query) with `openssl ts -reply` under the given configuration, and
counts them. usage: tsa_server.py CONFIG PORT_FILE  (the chosen port is written to PORT_FILE; each
answered request appends a line to PORT_FILE.log)"""
import http.server
import os
import subprocess
import sys
import tempfile

config, port_file = sys.argv[1], sys.argv[2]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.TemporaryDirectory() as scratch:
            request = os.path.join(scratch, "request.tsq")
            reply = os.path.join(scratch, "reply.tsr")
            with open(request, "wb") as f:
                f.write(query)
            made = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", request,
                                   "-out", reply], capture_output=True)
            if made.returncode != 0:
                self.send_error(500, made.stderr.decode(errors="replace")[:200])
                return
            with open(reply, "rb") as f:
                body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        with open(port_file + ".log", "a") as log:
            log.write("%s %s %d\n" % (self.path, self.headers.get("Content-Type"), len(query)))

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(port_file + ".tmp", port_file)
server.serve_forever()
