#!/usr/bin/env python3
"""A web site on 127.0.0.1 standing in for any site (app.web-page).

    server.py <folder> <log>

Serves the files of <folder>, appends every request line to <log> and prints
the port it listens on (chosen by the system) as its first line."""
import functools
import http.server
import sys

folder, log = sys.argv[1], sys.argv[2]


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_request(self, code="-", size="-"):
        with open(log, "a", encoding="utf-8") as out:
            out.write(f"{self.command} {self.path}\n")

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
print(server.server_address[1], flush=True)
server.serve_forever()
