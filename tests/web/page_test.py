#!/usr/bin/env python3
"""The page in headless Chromium, against the Linux build's zcurve.

page_test.py --site FOLDER --linux ZCURVE [--shots FOLDER] GROUP...
GROUP: Transcript, BadInput, Picture, Files, Keys, Layout, SlowLink, Telling (unittest classes).

The Linux build runs at a terminal (a pseudo-terminal that echoes nothing
and passes the output as written), with the same lines typed ahead; the
page is a terminal too, so both write the same bytes. A piece missing
(Chromium, python3-websocket, ImageMagick, the builds) skips with one line
and status 77, unless ZCURVE_WEB_REQUIRED is set (CI), where it fails.
"""
import argparse
import os
import pty
import shutil
import subprocess
import sys
import tempfile
import termios
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
SKIP = 77

options = None
ENTER = ("Enter", "Enter", 13, "\r")
# The finished picture for frame colour 9 and point colour 14: none of the
# points lies on a red edge, so all show.
FINISHED = ("The finished picture, 30 frames on black, each a square two pixels further down and right: edges in"
            " light blue, those of frames 10, 20 and 30 in red; 30 points in yellow. Press Enter to go on.")
ESCAPE = ("Escape", "Escape", 27, "")


def linux_run(lines, arguments=()):
    """The Linux build at a terminal with lines (bytes) typed ahead:
    (standard output, standard error, exit status)."""
    master, slave = pty.openpty()
    attributes = termios.tcgetattr(slave)
    attributes[1] &= ~termios.OPOST
    attributes[3] &= ~termios.ECHO
    termios.tcsetattr(slave, termios.TCSANOW, attributes)
    with tempfile.TemporaryFile() as errors:
        process = subprocess.Popen([options.linux, "--display", "none", *arguments], stdin=slave, stdout=slave,
                                   stderr=errors, start_new_session=True)
        os.close(slave)
        os.write(master, b"".join(lines))
        output = bytearray()
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the terminal's last user has gone
                break
            if not chunk:
                break
            output += chunk
        status = process.wait()
        os.close(master)
        errors.seek(0)
        return bytes(output), errors.read(), status


def rgb_rows(png, width, height):
    """The rows of a PNG file's pixels as RGB bytes, through ImageMagick."""
    raw = subprocess.run(["convert", "png:-", "-depth", "8", "rgb:-"], input=png, stdout=subprocess.PIPE,
                         check=True).stdout
    assert len(raw) == width * height * 3, (len(raw), width, height)
    return [raw[y * width * 3:(y + 1) * width * 3] for y in range(height)]


def linux_picture():
    """The rows of the picture the Linux build saves for colours 9 and 14."""
    with tempfile.TemporaryDirectory() as folder:
        picture = os.path.join(folder, "picture.png")
        linux_run([b"9\n", b"14\n", b"\n", b"\n", b"\n", b"\n"], ["--save-picture", picture])
        with open(picture, "rb") as file:
            return rgb_rows(file.read(), 640, 480)


class PageCase(unittest.TestCase):
    """A browser and a server for each test; the page loaded afresh."""

    def setUp(self):
        from browser import Browser, Server
        self.server = Server(SOURCE, options.site)
        self.addCleanup(self.server.close)
        self.browser = Browser()
        self.addCleanup(self.browser.close)
        for domain in ("Runtime", "Log", "Page", "Network"):
            self.browser.page(f"{domain}.enable")

    def load(self, ratio=1, width=1400, height=1100, mobile=False):
        self.browser.page("Emulation.setDeviceMetricsOverride", width=width, height=height,
                          deviceScaleFactor=ratio, mobile=mobile)
        self.browser.page("Page.navigate", url=self.server.address)
        self.browser.wait_for("window.zcurveRun !== undefined && zcurveRun.waiter !== null")

    def reading(self):
        """Waits until zcurve waits for a line; where the focus is."""
        return self.browser.wait_for("zcurveRun.waiter !== null || zcurveRun.exitStatus !== null",
                                     "document.activeElement.id")

    def type(self, text, ctrl_d=False, at_console=False):
        """Types text into the focused line editor, then Enter (or Ctrl+D)."""
        where = self.reading()
        if at_console:
            self.browser.evaluate("document.getElementById('line').focus()")
        else:
            self.assertEqual(where, "line", "the focus is on the line editor at a read")
        if text:
            self.browser.page("Input.insertText", text=text)
        if ctrl_d:
            self.browser.key("d", "KeyD", 68, modifiers=2)
        else:
            self.browser.key(*ENTER)

    def finished(self):
        """The run's end: (standard output, standard error, exit status), as bytes."""
        # zcurve ends, or waits for a line that the test does not type.
        ended = self.browser.wait_for("zcurveRun.exitStatus !== null || zcurveRun.waiter !== null",
                                      "zcurveRun.exitStatus !== null")
        self.assertTrue(ended, "zcurve waits for more input instead of ending")
        output = self.browser.evaluate("zcurveRun.transcript()").encode("latin-1")
        errors = self.browser.evaluate("zcurveRun.errorText()").encode("latin-1")
        return output, errors, self.browser.evaluate("zcurveRun.exitStatus")

    def assertQuietAndOffline(self):
        """Nothing on the browser's console; no request beyond the page's files."""
        allowed = {"", "index.html", "page.css", "page.js", "served.js", "canvas_display.js", "zcurve.js", "zcurve.wasm"}
        for event in self.browser.drain_events():
            method = event["method"]
            self.assertNotIn(method, ("Runtime.consoleAPICalled", "Runtime.exceptionThrown", "Log.entryAdded"),
                             str(event)[:600])
            if method == "Network.requestWillBeSent":
                url = event["params"]["request"]["url"]
                if url.startswith("data:") or url.startswith("blob:"):
                    continue
                self.assertTrue(url.startswith(self.server.address), url)
                self.assertIn(url[len(self.server.address):], allowed, url)

    def accessible(self):
        """Chromium's accessibility tree, as a screen reader hears it: the
        (role, name, description) of the line editor and the picture."""
        heard = {}
        for node in self.browser.page("Accessibility.getFullAXTree")["nodes"]:
            role = node.get("role", {}).get("value")
            if not node.get("ignored") and role in ("textbox", "image"):
                heard[role] = (node.get("name", {}).get("value"), node.get("description", {}).get("value"))
        return heard

    def run_to_picture(self, first="9", second="14"):
        for line in (first, second, "", "", ""):
            self.type(line)
        self.browser.wait_for("zcurveRun.display.frames === 30")
        self.assertEqual(self.reading(), "screen", "the focus is on the picture at the closing read")


class Transcript(PageCase):
    def test_colour_pairs_write_the_linux_builds_bytes(self):
        # Plain, zero and white, a radix and a sign, a leading zero and a
        # field that takes two columns of three.
        for first, second in (("9", "14"), ("0", "15"), ("#A", "-9"), ("05", "123")):
            with self.subTest(first=first, second=second):
                self.load()
                self.run_to_picture(first, second)
                self.type("", at_console=True)
                page = self.finished()
                linux = linux_run([f"{first}\n".encode(), f"{second}\n".encode(), b"\n", b"\n", b"\n", b"\n"])
                self.assertEqual(page, linux)
                # The 104 sampled values among them: records 1 to 10 of each
                # array report (11 to 20 hold the zeros), and the extremes.
                records = [r for r in page[0].split(b"\r\n") if r.startswith(b"EXTREME")]
                self.assertEqual(len(records), 41)
                sampled = records[0:10] + records[20:30] + records[40:41]
                fields = [r[i:i + 12] for r in sampled for i in range(8, len(r), 12)]
                self.assertEqual(len(fields), 104)
                self.assertNotIn(b"  .000000000", fields[1:50] + fields[51:100])
                # The pane shows what was written, and what was typed, as text.
                shown = self.browser.evaluate(
                    "[...document.querySelectorAll('#console .output')].map((s) => s.textContent).join('')")
                self.assertEqual(shown.encode("latin-1"), page[0].replace(b"\r", b""))
                self.assertQuietAndOffline()

    def test_ctrl_d_hands_over_a_line_without_its_end_as_a_terminal_does(self):
        # "1" and Ctrl+D: the terminal hands over "1" with no line end, which
        # zcurve reads as the whole line of the frame colour.
        self.load()
        self.type("1", ctrl_d=True)
        for line in ("14", "", "", ""):
            self.type(line)
        self.browser.wait_for("zcurveRun.display.frames === 30")
        self.type("", at_console=True)
        page = self.finished()
        self.assertEqual(page, linux_run([b"1\x04", b"14\n", b"\n", b"\n", b"\n", b"\n"]))
        # As a terminal shows it: Ctrl+D echoes nothing, the next line
        # follows on the same row.
        pane = self.browser.evaluate("document.getElementById('console').textContent")
        self.assertTrue(pane.startswith("114\nEXTREME"), pane[:40])
        self.assertQuietAndOffline()

    def test_a_pause_reply_runs_nothing_and_says_so_as_text(self):
        self.load()
        for line in ("9", "14", "echo <b>hello</b>", "", ""):
            self.type(line)
        self.browser.wait_for("zcurveRun.display.frames === 30")
        self.type("", at_console=True)
        output, errors, status = self.finished()
        linux = linux_run([b"9\n", b"14\n", b"\n", b"\n", b"\n", b"\n"])
        self.assertEqual((output, status), (linux[0], linux[2]))
        self.assertEqual(errors, b"zcurve: a browser runs no commands; not run: echo <b>hello</b>\n")
        self.assertEqual(self.browser.evaluate("document.querySelectorAll('#console b').length"), 0)
        # The line stands where the command's output would have: after the
        # echoed reply, before the next report.
        pane = self.browser.evaluate("document.getElementById('console').textContent")
        self.assertIn("echo <b>hello</b>\nzcurve: a browser runs no commands; not run: echo <b>hello</b>\n\nEXTREME",
                      pane)
        self.assertQuietAndOffline()


    def test_only_the_pages_own_script_runs_and_the_pane_is_read_aloud(self):
        self.load()
        # An inline script, as markup slipped into the page would bring, is
        # refused by the page's policy.
        violated = self.browser.evaluate(
            "new Promise((resolve) => { document.addEventListener('securitypolicyviolation',"
            " (event) => resolve(event.effectiveDirective), {once: true});"
            " const script = document.createElement('script'); script.textContent = 'window.inlineRan = true';"
            " document.body.append(script); if (window.inlineRan) resolve('none: it ran'); })")
        self.assertEqual(violated, "script-src-elem")
        self.assertIsNone(self.browser.evaluate("window.inlineRan"))
        # A screen reader reads the console pane as lines arrive.
        self.assertEqual(self.browser.evaluate(
            "(() => { const pane = document.getElementById('console');"
            " return [pane.getAttribute('role'), pane.getAttribute('aria-live')]; })()"), ["log", "polite"])


class BadInput(PageCase):
    def test_field_errors_and_the_end_of_input_are_reported_as_on_linux(self):
        for typed, linux_lines, number in (
            (("A", False), [b"A\n"], b"F6101"),
            (("##", False), [b"##\n"], b"F6302"),
            (("1#", False), [b"1#\n"], b"F6303"),
            (("", True), [b"\x04"], b"F6501"),
        ):
            with self.subTest(number=number):
                self.load()
                self.type(typed[0], ctrl_d=typed[1])
                page = self.finished()
                self.assertEqual(page, linux_run(linux_lines))
                self.assertIn(b"run-time error " + number, page[1])
                self.assertEqual(page[2], 1)
                self.assertQuietAndOffline()


class Picture(PageCase):
    def test_the_canvas_shows_the_linux_builds_picture_pixel_for_pixel(self):
        expected = linux_picture()
        # A shot beyond the viewport is taken in a window as tall as the
        # page, which loses its scroll bar and so widens the room of the
        # centred picture: without scroll bars the room stays as it was.
        self.browser.page("Emulation.setScrollbarsHidden", hidden=True)
        for ratio in (1, 2):
            with self.subTest(ratio=ratio):
                self.load(ratio=ratio)
                self.run_to_picture()
                scale = int(self.browser.evaluate("document.getElementById('screen').dataset.scale"))
                # The largest whole scale: 1384 × 1084 CSS pixels are left.
                self.assertEqual(scale, min(1384 * ratio // 640, 1084 * ratio // 480))
                # The box in the page's coordinates, which a clip takes.
                box = self.browser.evaluate(
                    "(() => { const box = document.getElementById('screen').getBoundingClientRect();"
                    " return {x: box.x + scrollX, y: box.y + scrollY, width: box.width, height: box.height}; })()")
                # Layout keeps 1/64 of a CSS pixel: 2560 / 3 is 853.328125.
                self.assertEqual((round(box["width"] * ratio), round(box["height"] * ratio)),
                                 (640 * scale, 480 * scale))
                shot = self.browser.screenshot({"x": box["x"], "y": box["y"], "width": box["width"],
                                                "height": box["height"], "scale": 1})
                rows = rgb_rows(shot, 640 * scale, 480 * scale)
                differing = 0
                for y, row in enumerate(rows):
                    source = expected[y // scale]
                    wanted = b"".join(source[3 * x:3 * x + 3] * scale for x in range(640))
                    if row != wanted:
                        differing += sum(row[i:i + 3] != wanted[i:i + 3] for i in range(0, len(row), 3))
                self.assertEqual(differing, 0)
                self.assertEqual(self.accessible()["image"], ("The picture", FINISHED))
                # Each frame in an animation frame of its own: the present
                # waits for the page's refresh, so frames are at least a
                # refresh period apart (a busy machine only spaces them more).
                timings = self.browser.evaluate("zcurveRun.timings")
                frames = timings["frames"]
                self.assertEqual(len(frames), 30)
                refresh = self.browser.evaluate(
                    "new Promise((resolve) => { const times = [];"
                    " const step = (time) => { times.push(time); if (times.length < 11) requestAnimationFrame(step);"
                    " else resolve(Math.min(...times.slice(1).map((t, i) => t - times[i]))); };"
                    " requestAnimationFrame(step); })")
                periods = sorted(b - a for a, b in zip(frames, frames[1:]))
                self.assertGreaterEqual(periods[0], 0.9 * refresh, periods)
                print(f"ratio {ratio}: first read {timings['firstRead']:.1f} ms after the load began;"
                      f" third reply to first frame {frames[0] - timings['replies'][4]:.1f} ms;"
                      f" refresh {refresh:.1f} ms; 30 frames in {frames[-1] - frames[0]:.1f} ms, periods {periods[0]:.1f} to"
                      f" {periods[-1]:.1f} ms, median {periods[len(periods) // 2]:.1f} ms", file=sys.stderr)
                self.type("", at_console=True)
                self.assertEqual(self.finished()[2], 0)
                self.assertQuietAndOffline()


    def test_the_page_as_the_readme_shows_it(self):
        if not options.shots:
            self.skipTest("no --shots folder")
        self.load(width=960, height=720)
        self.run_to_picture()
        self.browser.evaluate("window.scrollTo(0, 0)")
        height = self.browser.evaluate("document.documentElement.scrollHeight")
        with open(os.path.join(options.shots, "web.png"), "wb") as file:
            file.write(self.browser.screenshot({"x": 0, "y": 0, "width": 960, "height": height, "scale": 1}))
        self.browser.key(*ENTER)
        self.assertEqual(self.finished()[2], 0)


class Files(PageCase):
    def test_saved_picture_and_animation_equal_the_linux_builds(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        downloads = os.path.join(folder, "downloads")
        os.mkdir(downloads)
        linux_run([b"9\n", b"14\n", b"\n", b"\n", b"\n", b"\n"],
                  ["--save-picture", os.path.join(folder, "linux.png"),
                   "--save-animation", os.path.join(folder, "linux.gif")])
        self.browser.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=downloads,
                          eventsEnabled=True)
        self.load()
        self.run_to_picture()
        # Written right after the last frame, before the closing read.
        self.browser.wait_for("!document.getElementById('save-picture').disabled"
                              " && !document.getElementById('save-animation').disabled")
        for button, name, linux in (("save-picture", "zcurve.png", "linux.png"),
                                    ("save-animation", "zcurve.gif", "linux.gif")):
            self.browser.evaluate(f"document.getElementById('{button}').focus()")
            self.browser.key(*ENTER)
            while True:
                event = self.browser.events.get()
                if event["method"] == "Browser.downloadProgress" and event["params"]["state"] == "completed":
                    break
                self.assertNotIn(event["method"], ("Runtime.exceptionThrown", "Runtime.consoleAPICalled"),
                                 str(event)[:600])
            with open(os.path.join(downloads, name), "rb") as got, open(os.path.join(folder, linux), "rb") as want:
                self.assertEqual(got.read(), want.read(), name)
        self.type("", at_console=True)
        self.assertEqual(self.finished()[2], 0)
        self.assertQuietAndOffline()


class Keys(PageCase):
    def test_enter_escape_and_ctrl_d_on_the_canvas_end_the_closing_wait(self):
        # Ctrl+D on the picture is the editor's on an empty line: the end of
        # the input, which a terminal gives as Ctrl+D at a line's start.
        for key, modifiers, last in ((ENTER, 0, b"\n"), (ESCAPE, 0, b"\n"), (("d", "KeyD", 68), 2, b"\x04")):
            with self.subTest(key=key[0]):
                linux = linux_run([b"9\n", b"14\n", b"\n", b"\n", b"\n", last])
                self.load()
                self.run_to_picture()
                self.browser.key(*key, modifiers=modifiers)
                self.assertEqual(self.finished(), linux)
                self.assertEqual(self.browser.evaluate("document.getElementById('screen').hidden"), True)
                # Nothing tells of the picture that has gone.
                self.assertEqual(self.browser.evaluate("document.getElementById('picture-text').textContent"), "")
                self.assertEqual(self.browser.evaluate("document.activeElement.id"), "again")
                self.assertQuietAndOffline()

    def test_run_again_starts_afresh(self):
        self.load()
        self.run_to_picture()
        self.browser.key(*ENTER)
        first = self.finished()
        self.browser.key(*ENTER)  # on Run again, which has the focus
        self.browser.wait_for("zcurveRun.exitStatus === null && zcurveRun.waiter !== null")
        self.run_to_picture()
        self.browser.key(*ESCAPE)
        self.assertEqual(self.finished(), first)
        self.assertQuietAndOffline()


def placement_cases():
    """The rows of tests/placement_cases.txt: (room width, room height,
    scale, left), the room and the picture's left in device pixels."""
    rows = []
    with open(os.path.join(SOURCE, "tests", "placement_cases.txt")) as file:
        for line in file:
            fields = line.split("#", 1)[0].split()
            if fields:
                width, height, scale, left = (int(field) for field in fields[:4])
                rows.append((width, height, scale, left))
    return rows


class Layout(PageCase):
    # The page's margins, 8 CSS pixels a side, around the picture's room.
    kMargin = 8

    def fitted(self, width, height, ratio, mobile):
        """The viewport made width × height CSS pixels at ratio, once the
        page has seen it: its resize comes before the next animation frame.
        Chromium's emulation tells the page of a new ratio only with a new
        size, so a window of the size it has is reached through one a pixel
        wider, as a zoom changes both."""
        # The screen's size is the one asked for; the window's may grow
        # with a page wider than it.
        for through in ((width + 1, width) if self.browser.evaluate(f"screen.width === {width} && screen.height === {height}")
                        else (width,)):
            self.browser.page("Emulation.setDeviceMetricsOverride", width=through, height=height,
                              deviceScaleFactor=ratio, mobile=mobile, screenWidth=through, screenHeight=height)
            self.browser.wait_for(f"screen.width === {through} && screen.height === {height} && devicePixelRatio === {ratio}")
            self.browser.evaluate("new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))")

    def assertNothingCut(self, what):
        """Nothing of the page beyond the window's sides, where it would
        need the page to scroll sideways, and the console's 80 columns all
        in its pane: what is wider than its room is in a pane of its own
        that scrolls (the picture's frame)."""
        report = self.browser.evaluate("""(() => {
          const width = document.documentElement.clientWidth;
          const out = [];
          for (const e of document.querySelectorAll('body *')) {
            const box = e.getBoundingClientRect();
            if (box.width === 0 || (e.parentElement.closest('#frame') && e.id !== 'frame')) continue;
            if (box.left < -0.01 || box.right > width + 0.01) out.push(`${e.tagName}#${e.id} ${box.left}..${box.right}`);
          }
          const pane = document.getElementById('console');
          return {out, page: [document.documentElement.scrollWidth, width], pane: [pane.scrollWidth, pane.clientWidth]};
        })()""")
        self.assertEqual(report["out"], [], what)
        self.assertLessEqual(report["page"][0], report["page"][1], what)
        # The widest line, the pause's "... or a DOS command.", needs no
        # sideways scroll of its own pane either: the font fits 80 columns.
        self.assertLessEqual(report["pane"][0], report["pane"][1], what)

    def test_each_window_of_the_placement_table_from_a_phone_to_400_percent(self):
        # Each room of the table (in device pixels) at each pixel ratio it
        # divides into whole CSS pixels, down to the 320 px of the smallest
        # phone: a ratio of 2 to 4 is a phone or a page zoomed to 200 to
        # 400 %.
        expected = linux_picture()
        cases = []
        for room_width, room_height, scale, left in placement_cases():
            for ratio in (1, 2, 3, 4):
                if room_width % ratio or room_height % ratio:
                    continue
                width = room_width // ratio + 2 * self.kMargin
                if width >= 320:
                    cases.append((width, room_height // ratio + 2 * self.kMargin, ratio, scale, left))
        cases.sort()
        self.assertGreaterEqual(len(cases), 20)
        # Without scroll bars, the room is the window less the margins, in
        # the shots beyond the viewport as well (see Picture).
        self.browser.page("Emulation.setScrollbarsHidden", hidden=True)
        self.load(width=cases[0][0], height=cases[0][1], ratio=cases[0][2], mobile=cases[0][0] < 500)
        self.run_to_picture()
        for width, height, ratio, scale, left in cases:
            what = f"{width} x {height} CSS pixels at ratio {ratio}"
            with self.subTest(what):
                self.fitted(width, height, ratio, mobile=width < 500)
                self.assertNothingCut(what)
                self.assertEqual(int(self.browser.evaluate("document.getElementById('screen').dataset.scale")), scale)
                box = self.browser.evaluate(
                    "(() => { const box = document.getElementById('screen').getBoundingClientRect();"
                    " const frame = document.getElementById('frame');"
                    " return {x: box.x + scrollX + frame.scrollLeft, y: box.y + scrollY, width: box.width,"
                    " height: box.height}; })()")
                # Layout keeps 1/64 of a CSS pixel: 2560 / 3 is 853.328125.
                self.assertEqual((round(box["width"] * ratio), round(box["height"] * ratio)),
                                 (640 * scale, 480 * scale))
                # Centred across the room as every display program centres
                # it; a picture wider than its room starts at its left and
                # its frame scrolls to the rest.
                self.assertEqual(round((box["x"] - self.kMargin) * ratio), max(0, left))
                if left < 0:
                    # The frame scrolls for the user, and scrolled to its end
                    # shows the picture's right edge within the window.
                    shown = self.browser.evaluate(
                        "(() => { const frame = document.getElementById('frame'); frame.scrollLeft = frame.scrollWidth;"
                        " const right = document.getElementById('screen').getBoundingClientRect().right;"
                        " const edge = Math.min(frame.getBoundingClientRect().right, document.documentElement.clientWidth);"
                        " frame.scrollLeft = 0;"
                        " return ['auto', 'scroll'].includes(getComputedStyle(frame).overflowX) && right <= edge + 0.01; })()")
                    self.assertTrue(shown, what)
                    continue
                # Chromium's emulated pixel ratio draws the canvas from the
                # CSS pixel nearest its layout's corner, and a shot's clip
                # starts at a whole one: the shot is taken from the one
                # before, a pixel more each way, and the picture cut from it.
                # A size of a fraction of a CSS pixel (2560 / 3) is drawn at
                # a whole one there, so that only whole sizes are compared.
                if 640 * scale % ratio:
                    continue
                x, y = int(box["x"]), int(box["y"])
                shot = self.browser.screenshot({"x": x, "y": y, "width": box["width"] + 2, "height": box["height"] + 2,
                                                "scale": 1})
                across, down = (int(box["x"] + 0.5) - x) * ratio, (int(box["y"] + 0.5) - y) * ratio
                full = rgb_rows(shot, int(box["width"] + 2) * ratio, int(box["height"] + 2) * ratio)
                rows = [row[3 * across:3 * (across + 640 * scale)] for row in full[down:down + 480 * scale]]
                wanted = [b"".join(row[3 * x:3 * x + 3] * scale for x in range(640)) for row in expected]
                self.assertEqual(sum(row != wanted[y // scale] for y, row in enumerate(rows)), 0)
        self.type("", at_console=True)
        self.assertEqual(self.finished()[2], 0)
        self.assertQuietAndOffline()

    def test_a_tap_on_the_picture_is_enter_and_a_click_is_nothing(self):
        self.browser.page("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=1)
        self.load(width=360, height=740, ratio=3, mobile=True)
        self.run_to_picture()
        box = self.browser.evaluate(
            "(() => { const box = document.getElementById('screen').getBoundingClientRect();"
            " return {x: box.x + box.width / 2, y: box.y + box.height / 2}; })()")
        for kind in ("mousePressed", "mouseReleased"):
            self.browser.page("Input.dispatchMouseEvent", type=kind, x=box["x"], y=box["y"], button="left",
                              clickCount=1)
        # The click was handled before the release was answered: a key
        # sent would have woken zcurve's wait at once.
        self.assertIsNotNone(self.browser.evaluate("zcurveRun.waiter"))
        self.assertIsNone(self.browser.evaluate("zcurveRun.exitStatus"))
        self.browser.page("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": box["x"], "y": box["y"]}])
        self.browser.page("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
        self.assertEqual(self.finished(), linux_run([b"9\n", b"14\n", b"\n", b"\n", b"\n", b"\n"]))
        self.assertQuietAndOffline()


class SlowLink(PageCase):
    # A slow mobile link: 1.6 Mbit/s down (200,000 bytes a second), 150 ms
    # before each answer begins.
    kLink = {"offline": False, "latency": 150, "downloadThroughput": 200000, "uploadThroughput": 200000}
    # What comes before the first read; the canvas's display program comes
    # after it begins.
    kFiles = ("", "page.css", "page.js", "served.js", "zcurve.js", "zcurve.wasm")
    kLater = "canvas_display.js"

    def test_the_page_comes_in_two_round_trips_and_its_brotli_copies(self):
        self.browser.page("Network.emulateNetworkConditions", **self.kLink)
        self.load()
        first_read = self.browser.evaluate("zcurveRun.timings.firstRead")
        self.browser.wait_for("zcurveRun.display !== null")
        asked = {}     # each file: when it was asked for, in seconds
        answered = {}  # when its answer began
        codings = {}
        wire = 0       # the bytes that came over the link: headers and bodies
        names = {}
        for event in self.browser.drain_events():
            params = event["params"]
            if event["method"] == "Network.requestWillBeSent":
                names[params["requestId"]] = params["request"]["url"][len(self.server.address):]
                asked[names[params["requestId"]]] = params["timestamp"]
            elif event["method"] == "Network.responseReceived":
                name = names[params["requestId"]]
                answered[name] = params["timestamp"]
                headers = {key.lower(): value for key, value in params["response"]["headers"].items()}
                codings[name] = headers.get("content-encoding")
            elif event["method"] == "Network.loadingFinished" and names[params["requestId"]] != self.kLater:
                wire += params["encodedDataLength"]
        print(f"slow link: the first read {first_read:.0f} ms after the navigation began,"
              f" {wire} bytes over the link", file=sys.stderr)
        self.assertEqual(codings, {name: "br" for name in self.kFiles + (self.kLater,)})
        # The display program is asked for only once each file the first
        # read needs is answered: its bytes share the link with none of theirs.
        self.assertGreater(asked[self.kLater], max(answered[name] for name in self.kFiles))
        # One round trip for the page, one for all it loads: each of its
        # files is asked for before any of them is answered, which index.html
        # asks for ahead of page.js's imports.
        self.assertLess(max(asked[name] for name in self.kFiles[1:]),
                        min(answered[name] for name in self.kFiles[1:]))
        # The first read within a second on this link: the page's files
        # come to 112,100 bytes, 560 ms at 200,000 bytes a second, and with
        # the two round trips' 300 ms the first read came at 920 ms on a
        # quiet machine. The bound, 115,000 bytes (575 ms), leaves 125 ms for
        # the page's own work, which took 60 ms on a quiet machine and about
        # 100 ms on a busy one. The time itself, printed above, waits on the
        # machine's load, and is not held to a second here.
        self.assertLessEqual(wire, 115000)


    def test_lines_typed_before_the_display_program_comes_draw_the_picture(self):
        # The display program's request is held until every line is typed:
        # zcurve reaches the picture only with the program there.
        self.browser.page("Fetch.enable", patterns=[{"urlPattern": f"*/{self.kLater}"}])
        self.browser.page("Page.navigate", url=self.server.address)
        paused = self.browser.events.get()
        while paused["method"] != "Fetch.requestPaused":
            paused = self.browser.events.get()
        self.assertIsNone(self.browser.evaluate("zcurveRun.display"))
        self.browser.evaluate("for (const text of ['9', '14', '', '', '', '']) zcurveRun.type(text, true)")
        self.browser.page("Fetch.continueRequest", requestId=paused["params"]["requestId"])
        self.assertEqual(self.finished(), linux_run([b"9\n", b"14\n", b"\n", b"\n", b"\n", b"\n"]))
        self.assertEqual(self.browser.evaluate("zcurveRun.timings.frames.length"), 30)

    def test_without_the_display_program_the_run_goes_on_as_with_no_display(self):
        self.browser.page("Network.setBlockedURLs", urls=[f"*/{self.kLater}"])
        self.load()
        for line in ("9", "14", "", "", "", ""):
            self.type(line)
        self.assertEqual(self.finished(), linux_run([b"9\n", b"14\n", b"\n", b"\n", b"\n", b"\n"]))
        self.assertTrue(self.browser.evaluate("document.getElementById('screen').hidden"))
        told = self.browser.evaluate("document.getElementById('picture-text').textContent")
        print(f"without the display program: {told}", file=sys.stderr)
        self.assertTrue(told.startswith("No picture: its display program could not be loaded"), told)


class Telling(PageCase):
    """What the page tells a screen reader, and the user's settings."""

    READS = [f"zcurve reads the next line as {what}." for what in (
        "the frame colour, a number from 0 to 15", "the point colour, a number from 0 to 15",
        "the reply to the first pause: Enter goes on", "the reply to the second pause: Enter goes on",
        "the reply to the third pause: Enter goes on, and the picture is drawn",
        "the closing line: Enter ends the run")]

    def test_each_read_is_described_and_the_picture_told_calmly(self):
        self.load()
        for number, line in enumerate(("9", "14", "", "", "")):
            self.reading()
            heard = self.accessible()["textbox"]
            print(f"read {number + 1}: {heard}", file=sys.stderr)
            self.assertEqual(heard, ("Line to type", self.READS[number]))
            if number == 4:
                # From the third reply on, what the live regions say and the
                # picture's name as each changes.
                self.browser.evaluate(
                    "(() => { const now = () => [...document.querySelectorAll('[aria-live], [role=status], [role=alert]')]"
                    "  .filter((region) => region.id !== 'console').map((region) => region.textContent)"
                    "  .concat(document.getElementById('screen').getAttribute('aria-label'));"
                    " window.told = [now()]; new MutationObserver(() => {"
                    "  if (String(told.at(-1)) !== String(now())) told.push(now()); })"
                    " .observe(document.body, {subtree: true, childList: true, characterData: true, attributes: true});"
                    " })()")
            self.type(line)
        self.browser.wait_for("zcurveRun.display.frames === 30")
        self.assertEqual(self.reading(), "screen")
        heard = self.accessible()
        print(f"closing read: {heard}", file=sys.stderr)
        self.assertEqual(heard, {"textbox": ("Line to type", self.READS[5]), "image": ("The picture", FINISHED)})
        # The start and the end of the picture, once each; the frames and
        # the finished picture are told where asked, not pushed.
        told = self.browser.evaluate("told")
        self.assertEqual(told, [["zcurve is running.", "The picture"], ["zcurve draws the picture.", "The picture"],
                                ["The picture is finished.", "The picture"]])
        self.browser.key(*ENTER)
        self.assertEqual(self.finished()[2], 0)
        heard = self.accessible()
        print(f"after the end: {heard}", file=sys.stderr)
        self.assertEqual(heard, {"textbox": ("Line to type", "zcurve reads no more lines.")})
        self.assertQuietAndOffline()

    def test_a_paste_of_several_lines_is_several_lines(self):
        self.load()
        self.reading()
        self.browser.call("Browser.grantPermissions", permissions=["clipboardReadWrite", "clipboardSanitizedWrite"],
                          origin=self.server.address)
        self.browser.page("Emulation.setFocusEmulationEnabled", enabled=True)
        self.browser.evaluate("navigator.clipboard.writeText('9\\n14\\n\\n\\n\\n')")
        # Ctrl+V, as a user pastes: the browser's own paste, in the editor
        # that has the focus.
        self.browser.page("Input.dispatchKeyEvent", type="keyDown", key="v", code="KeyV", windowsVirtualKeyCode=86,
                          modifiers=2, commands=["paste"])
        self.browser.page("Input.dispatchKeyEvent", type="keyUp", key="v", code="KeyV", windowsVirtualKeyCode=86,
                          modifiers=2)
        # zcurve waits again only once it has read the five lines: at the
        # closing read, on the picture.
        self.assertEqual(self.reading(), "screen", "zcurve waits before the closing read")
        self.assertEqual(self.browser.evaluate("document.getElementById('line').value"), "")
        self.browser.key(*ENTER)
        self.assertEqual(self.finished(), linux_run([b"9\n", b"14\n", b"\n", b"\n", b"\n", b"\n"]))
        # Echoed as a terminal echoes a paste: the lines at once, ahead of
        # what zcurve writes.
        pane = self.browser.evaluate("document.getElementById('console').textContent")
        self.assertTrue(pane.startswith("9\n14\n\n\n\nEXTREME"), pane[:40])
        self.assertQuietAndOffline()

    def test_a_hidden_page_drops_the_picture_and_says_so(self):
        self.load()
        page = next(t["targetId"] for t in self.browser.call("Target.getTargets")["targetInfos"] if t["type"] == "page")
        for line in ("9", "14", "", ""):
            self.type(line)
        self.reading()
        # A tab opened in front hides the page, which then gets no
        # animation frames: the third reply, typed as the user turns to
        # the other tab, starts a picture that the page never draws.
        self.browser.call("Target.createTarget", url="about:blank")
        self.assertEqual(self.browser.evaluate("document.visibilityState"), "hidden")
        self.browser.key(*ENTER)
        self.browser.wait_for("!zcurveRun.display.running")
        self.assertEqual(self.browser.evaluate("document.getElementById('status').textContent"),
                         "The picture has gone, with 0 of its 30 frames drawn: the page drew no frame in time, as a"
                         " page in a background tab draws none, and zcurve goes on with the picture in memory.")
        self.assertEqual(self.browser.evaluate("document.getElementById('picture-text').textContent"), "")
        self.assertEqual(self.reading(), "line")
        self.assertEqual(self.accessible(), {"textbox": ("Line to type", self.READS[5])})
        self.browser.call("Target.activateTarget", targetId=page)
        if options.shots:
            with open(os.path.join(options.shots, "web-hidden.png"), "wb") as file:
                file.write(self.browser.screenshot({"x": 0, "y": 0, "width": 1400, "height": 900, "scale": 1}))
        self.type("")
        self.assertEqual(self.finished(), linux_run([b"9\n", b"14\n", b"\n", b"\n", b"\n", b"\n"]))
        self.assertQuietAndOffline()

    def test_reduced_motion_shows_the_finished_picture_at_once(self):
        self.browser.page("Emulation.setEmulatedMedia",
                          features=[{"name": "prefers-reduced-motion", "value": "reduce"}])
        self.load()
        for line in ("9", "14", "", ""):
            self.type(line)
        self.reading()
        # The frames drawn as each animation frame shows the page.
        self.browser.evaluate("window.seen = []; const look = () => { seen.push(zcurveRun.display.frames);"
                              " if (zcurveRun.exitStatus === null) requestAnimationFrame(look); };"
                              " requestAnimationFrame(look)")
        self.type("")
        self.browser.wait_for("zcurveRun.display.frames === 30")
        self.assertEqual(self.reading(), "screen")
        self.browser.evaluate("new Promise((resolve) => requestAnimationFrame(() => resolve()))")
        seen = set(self.browser.evaluate("seen"))
        self.assertIn(30, seen)
        self.assertLessEqual(seen, {0, 30})
        self.assertEqual(self.accessible()["image"], ("The picture", FINISHED))
        self.browser.key(*ENTER)
        self.assertEqual(self.finished()[2], 0)
        self.assertQuietAndOffline()

    def test_buttons_and_scroll_bars_are_dark(self):
        self.load()
        # A button's own face, the colour the page's scheme gives it.
        face = self.browser.evaluate(
            "(() => { const probe = document.createElement('button'); document.body.append(probe);"
            " const face = getComputedStyle(probe).backgroundColor; probe.remove(); return face; })()")
        red, green, blue = (int(part) for part in face[face.index("(") + 1:face.index(")")].split(",")[:3])
        self.assertLess(max(red, green, blue), 128, face)

    def test_opened_from_a_file_the_page_says_how_to_serve_it(self):
        self.browser.page("Page.navigate", url=f"file://{os.path.abspath(options.site)}/index.html")
        self.browser.wait_for("document.readyState === 'complete'")
        status = self.browser.evaluate("document.getElementById('status').textContent")
        self.assertIn("make web-serve", status)
        self.assertIn("python3 -m http.server", status)
        # The example serves the page as it stands.
        server = subprocess.Popen(["/usr/bin/python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1"],
                                  cwd=options.site, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(server.wait)
        self.addCleanup(server.terminate)
        from browser import read_line_from
        port = read_line_from(server, server.stdout, "port ").split("port ")[1].split()[0]
        self.browser.page("Page.navigate", url=f"http://127.0.0.1:{port}/")
        self.browser.wait_for("window.zcurveRun !== undefined && zcurveRun.waiter !== null")
        self.assertEqual(self.browser.evaluate("document.getElementById('status').textContent"), "zcurve is running.")


def missing():
    """What the page's tests lack here, or None."""
    if shutil.which("chromium") is None:
        return "chromium is missing"
    try:
        import websocket  # noqa: F401
    except ImportError:
        return "python3-websocket is missing"
    if shutil.which("convert") is None:
        return "ImageMagick's convert is missing"
    if not os.path.isfile(os.path.join(options.site, "zcurve.wasm")):
        return f"{options.site} has no zcurve.wasm (make web builds it)"
    if not os.access(options.linux, os.X_OK):
        return f"the Linux build's {options.linux} is missing"
    return None


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--linux", required=True)
    parser.add_argument("--shots")
    parser.add_argument("groups", nargs="*")
    options, rest = parser.parse_known_args()
    sys.path.insert(0, HERE)
    lacking = missing()
    if lacking is not None:
        if os.environ.get("ZCURVE_WEB_REQUIRED"):
            print(f"page tests: FAILED: {lacking}", file=sys.stderr)
            return 1
        print(f"page tests skipped: {lacking} (.ci/install-deps test installs it)")
        return SKIP
    suite = unittest.TestSuite()
    loader = unittest.TestLoader()
    for group in options.groups or ["Transcript", "BadInput", "Picture", "Files", "Keys", "Layout", "SlowLink", "Telling"]:
        suite.addTests(loader.loadTestsFromTestCase(globals()[group]))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
