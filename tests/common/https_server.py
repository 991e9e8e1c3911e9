#!/usr/bin/env python3
"""Local HTTPS server for tests.

    https_server.py --cert server.pem --key server.key [--routes routes.json] [--root DIR]

Listens on 127.0.0.1 on a port chosen by the system and prints "PORT <n>" on a line of its
own once it accepts connections. It exits when its standard input closes, so it never
outlives the test that started it.

Each request (any method) is answered from the first of:
1. routes.json, read again for every request: an object whose keys are a path with its query
   ("/vdata.php?fn=en") or a path alone ("/vdata.php"), the first winning; each value is a
   route (all keys optional):
     status        status code (200)
     reason        reason phrase (the standard one)
     status_line   the whole status line, written verbatim (replaces status and reason)
     body          text of the body
     body_file     path of a file to send as the body
     body_size     a body of that many bytes, byte i being i % 251
     headers       [[name, value], ...], repeats allowed
     raw_headers   ["line", ...] written verbatim after the headers
     no_length     true: no Content-Length, the end of the body is the connection's close
     length        announce this Content-Length instead of the body's real one
     chunk_size    send the body in pieces of this size ...
     chunk_delay_ms ... with this pause before each piece
     stall_ms      pause after the head, before the body
2. /echo: 200 with a JSON object {"method", "path", "headers": [[name, value], ...], "body"}
   describing the request (the body decoded as Latin-1).
3. /gen?status=&body=&size=&header=Name:%20value&chunk=&delay_ms=&stall_ms=&nolength=1:
   the same route options given in the query (header may repeat).
4. a file below --root with the request's path.
5. otherwise 404 with the body "not found".
"""

import argparse
import http.server
import json
import os
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    routes_file = None
    root = None

    def log_message(self, fmt, *args):
        pass

    def _read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def _lookup(self, body):
        parsed = urllib.parse.urlsplit(self.path)
        if self.routes_file and os.path.exists(self.routes_file):
            try:
                with open(self.routes_file, encoding="utf-8") as f:
                    routes = json.load(f)
            except (OSError, ValueError):
                routes = {}
            for key in (self.path, parsed.path):
                if key in routes:
                    return routes[key]
        if parsed.path == "/echo":
            return {"headers": [["Content-Type", "application/json"]],
                    "body": json.dumps({"method": self.command, "path": self.path,
                                        "headers": [[k, v] for k, v in self.headers.items()],
                                        "body": body.decode("latin-1")})}
        if parsed.path == "/gen":
            q = urllib.parse.parse_qs(parsed.query, keep_blank_values=True)
            one = lambda k, d=None: q[k][0] if k in q else d
            route = {"status": int(one("status", "200")), "body": one("body", "")}
            if "size" in q:
                route["body_size"] = int(one("size"))
            route["headers"] = [h.split(":", 1) for h in q.get("header", []) if ":" in h]
            for qk, rk in (("chunk", "chunk_size"), ("delay_ms", "chunk_delay_ms"), ("stall_ms", "stall_ms")):
                if qk in q:
                    route[rk] = int(one(qk))
            route["no_length"] = one("nolength") == "1"
            return route
        if self.root:
            full = os.path.realpath(os.path.join(self.root, parsed.path.lstrip("/")))
            if full.startswith(os.path.realpath(self.root) + os.sep) and os.path.isfile(full):
                return {"body_file": full}
        return {"status": 404, "body": "not found"}

    def _respond(self):
        body_in = self._read_body()
        route = self._lookup(body_in)
        status = int(route.get("status", 200))
        if "body_file" in route:
            with open(route["body_file"], "rb") as f:
                body = f.read()
        elif "body_size" in route:
            body = bytes(i % 251 for i in range(int(route["body_size"])))
        else:
            body = route.get("body", "").encode("utf-8")

        if "status_line" in route:
            head = [route["status_line"]]
        else:
            reason = route.get("reason")
            if reason is None:
                reason = self.responses.get(status, ("",))[0]
            head = ["HTTP/1.1 %d %s" % (status, reason) if reason else "HTTP/1.1 %d" % status]
        names = set()
        for name, value in route.get("headers", []):
            head.append("%s: %s" % (name, value))
            names.add(name.lower())
        head.extend(route.get("raw_headers", []))
        if not route.get("no_length") and "content-length" not in names:
            head.append("Content-Length: %d" % int(route.get("length", len(body))))
        head.append("Connection: close")
        self.wfile.write(("\r\n".join(head) + "\r\n\r\n").encode("utf-8"))
        self.wfile.flush()
        self.close_connection = True

        if route.get("stall_ms"):
            time.sleep(route["stall_ms"] / 1000.0)
        chunk = int(route.get("chunk_size", 0)) or len(body) or 1
        delay = route.get("chunk_delay_ms", 0) / 1000.0
        for i in range(0, len(body), chunk):
            if delay:
                time.sleep(delay)
            self.wfile.write(body[i:i + chunk])
            self.wfile.flush()

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (OSError, ssl.SSLError):
            self.close_connection = True  # the client went away or refused our certificate

    do_GET = do_POST = do_PUT = do_DELETE = _respond


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--routes")
    ap.add_argument("--root")
    args = ap.parse_args()

    Handler.routes_file = args.routes
    Handler.root = args.root
    server = Server(("127.0.0.1", 0), Handler)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(args.cert, args.key)
    # The handshake then happens on the request's own thread, so a stuck client blocks nobody.
    server.socket = ctx.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
