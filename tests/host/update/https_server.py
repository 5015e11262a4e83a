#!/usr/bin/env python3
"""A scripted HTTPS server for the updater tests.

Usage: https_server.py CERT KEY ROOT [PORT]
Serves on 127.0.0.1, on PORT or else an ephemeral port, and prints the port on
the first line of stdout once it is listening. Each request re-reads ROOT/routes.json, so a test can change the
answers between requests:
  {"/path": {"status": 200, "body": "text" | "file": "name-in-ROOT",
             "headers": {...}, "no_length": false,
             "length": N,      # Content-Length to announce instead of the body's
             "endless": true,  # after the body, zeros until the client leaves
             "stall": S}}      # send half the body, then nothing for S seconds
Unknown paths answer 404. Every request's path and headers are appended to
ROOT/requests.jsonl.
"""
import http.server
import json
import os
import ssl
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        root = self.server.root
        with open(os.path.join(root, "requests.jsonl"), "a") as log:
            log.write(json.dumps({"path": self.path, "headers": dict(self.headers.items())}) + "\n")
        try:
            with open(os.path.join(root, "routes.json")) as f:
                routes = json.load(f)
        except FileNotFoundError:
            routes = {}
        route = routes.get(self.path, {"status": 404, "body": "not here"})
        if "file" in route:
            with open(os.path.join(root, route["file"]), "rb") as f:
                body = f.read()
        else:
            body = route.get("body", "").encode()
        status = route.get("status", 200)
        self.send_response(status)
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        if status == 204:
            self.end_headers()
            return
        if route.get("no_length") or route.get("endless"):
            # No Content-Length: the body ends when the connection closes.
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(route.get("length", len(body))))
        self.end_headers()
        if "stall" in route:
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            time.sleep(route["stall"])
            self.close_connection = True
            return
        # Several writes, so the client sees more than one chunk.
        step = 16 * 1024
        try:
            for i in range(0, len(body), step):
                self.wfile.write(body[i:i + step])
                self.wfile.flush()
            while route.get("endless"):
                self.wfile.write(bytes(step))
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True


def main():
    cert, key, root = sys.argv[1:4]
    port = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    http.server.ThreadingHTTPServer.allow_reuse_address = True
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.root = root
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
