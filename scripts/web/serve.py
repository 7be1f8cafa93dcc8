#!/usr/bin/env python3
"""The local server of scripts/web-render.sh: serves the web build's site
folder to the browser, takes the files the page posts (POST /file/NAME: the
rendered frame_NNNNNN.png files and audio.wav) into the output folder, serves
the music WAV the render uses at /music.wav, and stops at POST /done/STATUS,
exiting with that status, or with 1 when the browser asked for a file the
site does not have (each such path is printed). Writes the port it listens
on to --port-file."""
import argparse
import functools
import http.server
import os
import sys
import threading
import urllib.parse


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--music", required=True)
    parser.add_argument("--port-file", required=True)
    args = parser.parse_args()
    result = {"status": None, "missing": []}

    class Handler(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *a):
            pass

        def send_error(self, code, message=None, explain=None):
            if code == 404:
                result["missing"].append(self.path)
                print("serve: the site has no %s" % self.path, file=sys.stderr)
            super().send_error(code, message, explain)

        def do_GET(self):
            if self.path.split("?")[0] == "/music.wav":
                with open(args.music, "rb") as f:
                    data = f.read()
                self.send_response(200)
                self.send_header("Content-Type", "audio/wav")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)
                return
            super().do_GET()

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            parts = self.path.strip("/").split("/")
            if len(parts) == 2 and parts[0] == "file":
                name = urllib.parse.unquote(parts[1])
                if name != os.path.basename(name) or name.startswith("."):
                    self.send_error(400, "not a file name")
                    return
                with open(os.path.join(args.out, name), "wb") as f:
                    f.write(body)
            elif len(parts) == 2 and parts[0] == "done":
                result["status"] = int(parts[1]) if parts[1].lstrip("-").isdigit() else 1
            else:
                self.send_error(400, "unknown request")
                return
            self.send_response(204)
            self.end_headers()
            self.wfile.flush()
            # Answered first: the page's request must not fail as the server stops.
            if result["status"] is not None:
                threading.Thread(target=server.shutdown).start()

    handler = functools.partial(Handler, directory=args.root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = False
    with open(args.port_file, "w") as f:
        f.write(str(server.server_address[1]))
    server.serve_forever()
    server.server_close()
    status = result["status"] if result["status"] is not None else 1
    if status == 0 and result["missing"]:
        status = 1
    sys.exit(status)


if __name__ == "__main__":
    main()
