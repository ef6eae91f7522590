#!/usr/bin/env python3
"""tools/web/serve's answers by the request's Accept-Encoding.

serve_test.py SERVE

A folder of three files: one with both precompressed copies beside it, one
with its gzip copy alone, one with none. Each copy holds words of its own,
not compressed bytes, so that what was sent tells which file it was: the
server sends a copy as it stands and never compresses.
"""
import http.client
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SERVE = None

FILES = {
    "index.html": b"<p>the page</p>",
    "index.html.br": b"the brotli copy of the page",
    "index.html.gz": b"the gzip copy of the page",
    "page.js": b"the script",
    "page.js.gz": b"the gzip copy of the script",
    "page.css": b"the style",
}


def write(path, content):
    with open(path, "wb") as file:
        file.write(content)


class Served(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="zcurve-serve-")
        for name, content in FILES.items():
            write(os.path.join(cls.folder, name), content)
        cls.server = subprocess.Popen([sys.executable, SERVE, cls.folder], stdout=subprocess.PIPE, text=True)
        address = cls.server.stdout.readline().strip()
        if not address.startswith("http://127.0.0.1:"):
            cls.server.kill()
            cls.server.wait()
            raise RuntimeError(f"serve said {address!r} in place of its address")
        cls.port = int(address.rsplit(":", 1)[1].rstrip("/"))

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait()
        cls.server.stdout.close()
        shutil.rmtree(cls.folder)

    def get(self, path, accept_encoding=None, method="GET"):
        connection = http.client.HTTPConnection("127.0.0.1", self.port)
        # http.client sends no Accept-Encoding of its own unless asked to.
        headers = {} if accept_encoding is None else {"Accept-Encoding": accept_encoding}
        connection.request(method, path, headers=headers)
        response = connection.getresponse()
        body = response.read()
        connection.close()
        return response, body

    def test_a_copy_is_sent_where_the_request_takes_its_coding(self):
        # path, Accept-Encoding, the file whose bytes are sent, its coding.
        cases = (
            ("/", "gzip, deflate, br, zstd", "index.html.br", "br"),
            ("/index.html", "br", "index.html.br", "br"),
            ("/index.html", "gzip", "index.html.gz", "gzip"),
            ("/index.html", "GZIP", "index.html.gz", "gzip"),
            ("/index.html", "br;q=0.5, gzip", "index.html.gz", "gzip"),
            ("/index.html", "br;q=0, gzip;q=0.1", "index.html.gz", "gzip"),
            ("/index.html", "*", "index.html.br", "br"),
            ("/index.html", "*;q=0.5, br;q=0", "index.html.gz", "gzip"),
            ("/index.html", "br;q=zero, gzip", "index.html.gz", "gzip"),
            ("/index.html", "identity", "index.html", None),
            ("/index.html", "gzip;q=0, br;q=0", "index.html", None),
            ("/index.html", "", "index.html", None),
            ("/index.html", None, "index.html", None),
            ("/page.js", "br, gzip", "page.js.gz", "gzip"),
            ("/page.js", "br", "page.js", None),
            ("/page.css", "br, gzip", "page.css", None),
        )
        for path, accept_encoding, sent, coding in cases:
            with self.subTest(path=path, accept_encoding=accept_encoding):
                response, body = self.get(path, accept_encoding)
                self.assertEqual(response.status, 200)
                self.assertEqual(body, FILES[sent])
                self.assertEqual(response.getheader("Content-Encoding"), coding)
                self.assertEqual(int(response.getheader("Content-Length")), len(FILES[sent]))
                # The original's type, whatever is sent in its place.
                expected_type = {"/": "text/html", "/index.html": "text/html", "/page.js": "text/javascript",
                                 "/page.css": "text/css"}[path]
                self.assertEqual(response.getheader("Content-Type").split(";")[0], expected_type)
                # A file with copies answers by Accept-Encoding; caches are told.
                self.assertEqual(response.getheader("Vary"), None if path == "/page.css" else "Accept-Encoding")

    def test_a_head_request_gets_the_copys_headers_and_no_body(self):
        response, body = self.get("/index.html", "br", method="HEAD")
        self.assertEqual((response.status, body), (200, b""))
        self.assertEqual(response.getheader("Content-Encoding"), "br")
        self.assertEqual(int(response.getheader("Content-Length")), len(FILES["index.html.br"]))

    def test_a_copy_without_its_original_is_not_served_in_the_originals_place(self):
        original = os.path.join(self.folder, "page.css")
        os.remove(original)
        self.addCleanup(write, original, FILES["page.css"])
        write(original + ".br", b"a copy left behind")
        self.addCleanup(os.remove, original + ".br")
        response, _ = self.get("/page.css", "br")
        self.assertEqual(response.status, 404)


if __name__ == "__main__":
    SERVE = sys.argv.pop(1)
    unittest.main(verbosity=2)
