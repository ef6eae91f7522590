"""Headless Chromium driven through the DevTools protocol, and the page's
static server, for the page's tests.

A Browser starts Debian's chromium with a fresh profile and talks to one
page target over a WebSocket (python3-websocket). Every wait is for an
event: a line from a child, a protocol answer, a condition the page
reaches; none is for a time.
"""
import base64
import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading

import websocket

CHROMIUM = shutil.which("chromium")


def read_line_from(process, stream, marker):
    """The first line of stream that contains marker; then the rest of the
    stream is drained in the background so that the child never blocks."""
    for raw in stream:
        text = raw.decode("utf-8", "replace") if isinstance(raw, bytes) else raw
        if marker in text:
            threading.Thread(target=lambda: [None for _ in stream], daemon=True).start()
            return text.strip()
    raise RuntimeError(f"{process.args[0]} ended before it said {marker!r}")


class Server:
    """tools/web/serve on an ephemeral port of 127.0.0.1."""

    def __init__(self, source, site):
        serve = os.path.join(source, "tools", "web", "serve")
        self.process = subprocess.Popen(["/usr/bin/python3", serve, site], stdout=subprocess.PIPE)
        self.address = read_line_from(self.process, self.process.stdout, "http://")

    def close(self):
        self.process.terminate()
        self.process.wait()


class Browser:
    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="zcurve-chromium-")
        arguments = [
            CHROMIUM, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            f"--user-data-dir={self.profile}", "--remote-debugging-port=0", "about:blank",
        ]
        # Chromium refuses to run as root inside its sandbox.
        if os.geteuid() == 0:
            arguments.append("--no-sandbox")
        self.process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)
        line = read_line_from(self.process, self.process.stderr, "DevTools listening on ")
        url = line.split("DevTools listening on ", 1)[1]
        self.socket = websocket.create_connection(url, suppress_origin=True)
        self.next_id = 0
        self.answers = {}
        self.events = queue.Queue()
        self.lock = threading.Condition()
        threading.Thread(target=self.receive, daemon=True).start()
        targets = self.call("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"], flatten=True)["sessionId"]

    def receive(self):
        try:
            while True:
                message = json.loads(self.socket.recv())
                if "id" in message:
                    with self.lock:
                        self.answers[message["id"]] = message
                        self.lock.notify_all()
                else:
                    self.events.put(message)
        except (websocket.WebSocketException, OSError, ValueError):
            with self.lock:
                self.answers[None] = {"error": {"message": "the browser has gone"}}
                self.lock.notify_all()

    def call(self, method, session=None, **params):
        """One protocol command, to the browser or (session) the page; its result."""
        with self.lock:
            self.next_id += 1
            ident = self.next_id
        message = {"id": ident, "method": method, "params": params}
        if session is not None:
            message["sessionId"] = session
        self.socket.send(json.dumps(message))
        with self.lock:
            while ident not in self.answers and None not in self.answers:
                self.lock.wait()
            answer = self.answers.pop(ident, None) or self.answers[None]
        if "error" in answer:
            raise RuntimeError(f"{method}: {answer['error'].get('message')}")
        return answer["result"]

    def page(self, method, **params):
        return self.call(method, session=self.session, **params)

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page, promises awaited."""
        result = self.page("Runtime.evaluate", expression=expression, awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, condition, value="true"):
        """Waits in the page until condition (an expression) holds, at each
        animation frame or event turn; returns value."""
        return self.evaluate(
            "new Promise((resolve) => { const look = () => { if (" + condition + ") resolve(" + value + ");"
            " else setTimeout(look, 5); }; look(); })")

    def drain_events(self):
        out = []
        while True:
            try:
                out.append(self.events.get_nowait())
            except queue.Empty:
                return out

    def screenshot(self, clip):
        data = self.page("Page.captureScreenshot", format="png", clip=clip, captureBeyondViewport=True)["data"]
        return base64.b64decode(data)

    def key(self, key, code, keycode, text="", modifiers=0):
        """A key pressed and let go in the focused element."""
        down = {"type": "keyDown", "key": key, "code": code, "windowsVirtualKeyCode": keycode,
                "nativeVirtualKeyCode": keycode, "modifiers": modifiers}
        if text:
            down["text"] = text
            down["unmodifiedText"] = text
        self.page("Input.dispatchKeyEvent", **down)
        self.page("Input.dispatchKeyEvent", type="keyUp", key=key, code=code, windowsVirtualKeyCode=keycode,
                  nativeVirtualKeyCode=keycode, modifiers=modifiers)

    def close(self):
        try:
            self.call("Browser.close")
        except RuntimeError:
            pass
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.socket.close()
        shutil.rmtree(self.profile, ignore_errors=True)
