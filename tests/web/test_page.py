#!/usr/bin/python3
"""The page in a real browser: Debian's chromium, headless, driven through WebDriver.

The page is built with Emscripten (scripts/web) and served on 127.0.0.1. What it shows and
writes is held against the simulated PC (the screen cell by cell, the tones) and the Linux
program (the pieces, byte for byte) on the same keys and input. Every wait is on the page's
own state, with a limit that only stops a hang: a slow machine takes longer, never fails.

Exit status 77 (a skip for CTest) when Emscripten, chromium, chromedriver or python3-selenium
is missing.
"""

import argparse
import base64
import io
import json
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest
import zipfile

SKIP = 77
PATIENCE = int(os.environ.get("KVELIT_WEB_PATIENCE", "900"))  # seconds: a hang, not a slow machine
PALETTE = ["#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
           "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"]
TIMER_HZ = 1193180
TICK_MS = 2048 * 1000 / TIMER_HZ

options = None  # the command line


def skip(reason):
    print(f"web_page_in_chromium: skipped: {reason}", flush=True)
    sys.exit(SKIP)


def rgb(colour):
    return "rgb({}, {}, {})".format(int(colour[1:3], 16), int(colour[3:5], 16), int(colour[5:7], 16))


# Code page 437 as the page shows it (code 0 as a blank).
CP437 = (" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b"
         "\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f"
         "\u2194\u25b2\u25bc" + "".join(chr(c) for c in range(0x20, 0x7f)) +
         bytes(range(0x7f, 0x100)).decode("cp437").replace("\x7f", "\u2302"))


def sim_reference(keys, columns=80, puts=()):
    command = [options.sim_reference]
    if columns == 40:
        command += ["--columns", "40"]
    for name, path in puts:
        command += ["--put", f"{name}={path}"]
    command.append(keys.encode("latin-1"))  # each key one byte, as the simulated PC types it
    return json.loads(subprocess.run(command, check=True, capture_output=True).stdout)


def linux_run(folder, file_argument):
    """Runs the Linux program in `folder` on FILE (its name and extension typed in, then the
    empty name); returns the files it left there, by name, and the lines it wrote (its screen's
    rows as they scrolled off, then the rows of its last screen)."""
    before = set(os.listdir(folder))
    run = subprocess.run([options.linux_program, file_argument], cwd=folder,
                         stdin=subprocess.DEVNULL, capture_output=True, check=True,
                         timeout=PATIENCE, env={**os.environ, "LC_ALL": "C.UTF-8"})
    pieces = {}
    for name in sorted(set(os.listdir(folder)) - before):
        with open(os.path.join(folder, name), "rb") as file:
            pieces[name] = file.read()
    return pieces, run.stdout.decode("utf-8").splitlines()


def linux_pieces(folder, file_argument):
    return linux_run(folder, file_argument)[0]


def text_file(size, seed):
    """DOS text lines of varied lengths, with tabs and bytes from 80h up, about `size` bytes."""
    generator = random.Random(seed)
    words = [b"alpha", b"beta", b"gamma", b"\x82t\x82", b"na\x8bve", b"\tTAB", b"x" * 30, b"1234"]
    lines = []
    total = 0
    while total < size:
        line = b" ".join(generator.choice(words) for _ in range(generator.randrange(0, 30)))
        lines.append(line[:250])
        total += len(lines[-1]) + 2
    return b"\r\n".join(lines) + b"\r\n"


class Ctrl:
    """A key typed with Ctrl held."""

    def __init__(self, key):
        self.key = key


class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from selenium import webdriver
        from selenium.webdriver.chrome.options import Options
        from selenium.webdriver.chrome.service import Service
        import serve  # web/serve.py

        cls.server = serve.start(options.page)
        cls.address = f"http://127.0.0.1:{cls.server.server_address[1]}/"
        cls.downloads = tempfile.mkdtemp(prefix="kvelit-web-downloads-")
        chrome = Options()
        for argument in ["--headless=new", "--no-sandbox", "--disable-gpu",
                         "--disable-dev-shm-usage", "--window-size=1000,700",
                         "--no-first-run", "--no-default-browser-check"]:
            chrome.add_argument(argument)
        chrome.binary_location = "/usr/bin/chromium"
        cls.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=chrome)
        cls.driver.set_script_timeout(PATIENCE)
        cls.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                   {"behavior": "allow", "downloadPath": cls.downloads})

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()
        shutil.rmtree(cls.downloads, ignore_errors=True)

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kvelit-web-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    # ------------------------------------------------------------ the page's state

    def load(self, query=""):
        self.driver.get(self.address + query)
        self.wait_for("return window.kvelit && kvelit.running && kvelit.rowText(1).trim() !== ''")

    def wait_for(self, script, *arguments):
        from selenium.webdriver.support.ui import WebDriverWait
        return WebDriverWait(self.driver, PATIENCE, poll_frequency=0.05).until(
            lambda driver: driver.execute_script(script, *arguments))

    def wait_for_prompt(self, prompt="Please enter the file name", count=1):
        """Until `count` rows start with `prompt` and the program waits for a key."""
        self.wait_for("""
            let seen = 0;
            for (let row = 1; row <= 25; row++) if (kvelit.rowText(row).startsWith(arguments[0])) seen++;
            return seen >= arguments[1] && kvelit.keysWaiting === 0;""", prompt, count)

    def wait_for_end(self):
        return self.wait_for("return kvelit.exitStatus !== null ? [kvelit.exitStatus] : null")[0]

    def rows(self):
        return self.driver.execute_script(
            "const rows = []; for (let r = 1; r <= 25; r++) rows.push(kvelit.rowText(r)); return rows;")

    def type_keys(self, *keys):
        """Types each text or key in turn; Ctrl(key) holds Ctrl down for that key."""
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        screen = self.driver.find_element("id", "screen")
        chain = ActionChains(self.driver)
        for key in keys:
            if isinstance(key, Ctrl):
                chain.key_down(Keys.CONTROL, screen).send_keys(key.key).key_up(Keys.CONTROL)
            else:
                chain.send_keys_to_element(screen, key)
        chain.perform()

    def put_files(self, *paths):
        picker = self.driver.find_element("id", "pick-files")
        picker.send_keys("\n".join(paths))
        names = [os.path.basename(path) for path in paths]
        self.wait_for("const f = kvelit.pageFiles(); return arguments[0].every((n) => f.includes(n));",
                      names)

    def assert_screen(self, expected):
        """Every cell of the page against the simulated PC's: its glyph, colours and blinking."""
        cells = self.driver.execute_script("return kvelit.cells()")
        columns = expected["columns"]
        self.assertEqual(len(cells), 25)
        differences = []
        for row in range(25):
            self.assertEqual(len(cells[row]), columns)
            for column in range(columns):
                code, attribute = expected["cells"][row * columns + column]
                text, colour, background, blink = cells[row][column]
                wanted = (CP437[code], rgb(PALETTE[attribute & 15]),
                          rgb(PALETTE[(attribute >> 4) & 7]), bool(attribute & 0x80))
                # A blinking glyph may be caught in its dark half: its colour is then clear.
                if blink and colour == "rgba(0, 0, 0, 0)":
                    colour = wanted[1]
                if (text, colour, background, blink) != wanted:
                    differences.append((row + 1, column + 1, (text, colour, background, blink), wanted))
        self.assertEqual(differences[:10], [])

    # ------------------------------------------------------------ the tests

    def test_start_screen_cell_by_cell_on_80_and_40_columns(self):
        for columns, query in [(80, ""), (40, "?columns=40")]:
            with self.subTest(columns=columns):
                reference = sim_reference("\n", columns)
                self.load(query)
                self.wait_for_prompt("Please enter the file name" if columns == 80 else "Please enter")
                self.assert_screen(reference["prompt"])
                cursor = self.driver.execute_script("return kvelit.cursor()")
                row, column = reference["prompt"]["cursor"]
                wide = 2 if columns == 40 else 1
                self.assertTrue(cursor["visible"])
                self.assertEqual(cursor["shape"], "underline")
                self.assertEqual(round((cursor["left"]) / (cursor["cellWidth"] * wide)), column - 1)
                self.assertEqual(int(cursor["top"] // cursor["cellHeight"]), row - 1)
                # The empty name: the closing pause, the end in white on black, the status.
                self.type_keys("\n")
                self.assertEqual(self.wait_for_end(), reference["returnCode"])
                self.assert_screen(reference["final"])
                self.assertIn("exit status 0",
                              self.driver.find_element("id", "status").text)
                # Everything the page used came from its own folder.
                fetched = self.driver.execute_script(
                    "return performance.getEntriesByType('resource').map((r) => r.name)")
                self.assertIn(self.address + "fonts/Px437_IBM_VGA_9x16.ttf", fetched)
                self.assertEqual([url for url in fetched if not url.startswith(self.address)], [])

    def test_whole_run_in_the_pages_drive_gives_the_linux_programs_pieces(self):
        data = os.path.join(self.folder, "DATA.TXT")
        with open(data, "wb") as file:
            file.write(text_file(300_000, seed=28))
        linux = os.path.join(self.folder, "linux")
        os.mkdir(linux)
        shutil.copy(data, linux)
        expected, linux_lines = linux_run(linux, "DATA.TXT")
        self.assertGreater(len(expected), 10)
        reference = sim_reference("DATA\nTXT\n\n", puts=[("DATA.TXT", data)])

        self.load()
        self.put_files(data)
        self.type_keys("DATA\nTXT\n")
        self.wait_for_prompt(count=2)
        self.type_keys("\n")
        self.assertEqual(self.wait_for_end(), 0)
        self.assert_screen(reference["final"])
        # The progress rows and the closing screen are those the Linux program leaves.
        rows = [row.rstrip() for row in self.rows()]
        while rows and rows[-1] == "":
            rows.pop()
        self.assertTrue(any(row.startswith("Creating DATA.0") for row in rows))
        self.assertEqual(rows, linux_lines[-len(rows):])

        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))
        self.driver.find_element("id", "download").click()
        archive = os.path.join(self.downloads, "kvelit-pieces.zip")
        self.wait_for_file(archive)
        with zipfile.ZipFile(archive) as pieces:
            got = {name: pieces.read(name) for name in pieces.namelist()}
        self.assertEqual(sorted(got), sorted(expected))
        for name in expected:
            self.assertEqual(got[name], expected[name], name)
        self.assertEqual({name: bytes.fromhex(value) for name, value in reference["files"].items()
                          if name != "DATA.TXT"}, expected)

    def wait_for_file(self, path):
        from selenium.webdriver.support.ui import WebDriverWait
        WebDriverWait(self.driver, PATIENCE, poll_frequency=0.05).until(
            lambda _: os.path.exists(path) and zipfile.is_zipfile(path))

    def test_editor_keys_and_ctrl_c_as_on_the_simulated_pc(self):
        from selenium.webdriver.common.keys import Keys
        # Each key of the line editor, then Ctrl-C at the extension prompt.
        sim_keys = ("abcdef{Left}{Left}{Ins}XY{Left}{Del}{End}{Backspace}{Home}gh{Tab}i{Esc}"
                    "NAME{Left}{Left}{CtrlEnd}ZZ{Ins}Q\nTX{CtrlC}")
        page_keys = ["abcdef", Keys.LEFT, Keys.LEFT, Keys.INSERT, "XY", Keys.LEFT, Keys.DELETE,
                     Keys.END, Keys.BACKSPACE, Keys.HOME, "gh", Keys.TAB, "i", Keys.ESCAPE, "NAME",
                     Keys.LEFT, Keys.LEFT, Ctrl(Keys.END), "ZZ", Keys.INSERT, "Q\nTX", Ctrl("c")]
        reference = sim_reference(sim_keys)
        self.load()
        self.wait_for_prompt()
        self.type_keys(*page_keys)
        self.assertEqual(self.wait_for_end(), reference["returnCode"])
        self.assert_screen(reference["final"])
        self.assertIn("*Break*", [row.rstrip() for row in self.rows()])

    def test_alt_keys_and_characters_the_pc_lacks_are_refused_and_accents_typed(self):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        reference = sim_reference("ab{Alt-x}{Untypable}\x82\n\n{CtrlC}")
        self.load()
        self.wait_for_prompt()
        screen = self.driver.find_element("id", "screen")
        ActionChains(self.driver).send_keys_to_element(screen, "ab").key_down(Keys.ALT) \
            .send_keys("x").key_up(Keys.ALT).send_keys("\u20ac\u00e9\n").perform()
        self.wait_for_prompt("Please enter the file extension")
        self.assertEqual(self.rows()[15].rstrip(),
                         "Please enter the file name (without extension): ab\u00e9")
        self.type_keys("\n")
        self.wait_for_prompt(count=2)  # after "File not found"
        self.type_keys(Ctrl("c"))
        self.assertEqual(self.wait_for_end(), reference["returnCode"])
        self.assert_screen(reference["final"])

    def test_the_browser_does_not_act_on_the_keys_the_program_takes(self):
        from selenium.webdriver.common.keys import Keys
        self.load()
        self.wait_for_prompt()
        self.driver.execute_script("""
            window.kvelitTestMark = true;
            window.keysSeen = [];
            window.addEventListener("keydown",
              (event) => keysSeen.push([event.key, event.defaultPrevented]), true);""")
        self.type_keys("x", Keys.BACKSPACE, Keys.TAB, Ctrl("l"), Ctrl("d"), Keys.F5, Keys.F1,
                       Keys.PAGE_UP)
        self.wait_for("return kvelit.keysWaiting === 0 && keysSeen.length >= 8")
        seen = self.driver.execute_script(
            "return keysSeen.filter(([key]) => key !== 'Control')")
        self.assertEqual([key for key, prevented in seen if not prevented], [])
        # F5 did not reload the page: the mark is still there, and so is the run.
        self.assertTrue(self.driver.execute_script("return window.kvelitTestMark === true"))
        self.assertEqual(self.driver.execute_script("return kvelit.runs"), 1)

    def test_insert_mode_cursor_is_a_block(self):
        from selenium.webdriver.common.keys import Keys
        self.load()
        self.wait_for_prompt()
        self.type_keys("ab", Keys.LEFT, Keys.INSERT)
        self.wait_for("return kvelit.cursor().shape === 'block'")
        self.type_keys(Keys.END)
        self.wait_for("return kvelit.cursor().shape === 'underline'")

    def test_ctrl_break_at_a_prompt_ends_the_run_with_break(self):
        from selenium.webdriver.common.keys import Keys
        reference = sim_reference("{CtrlC}")
        self.load()
        self.wait_for_prompt()
        self.type_keys(Ctrl(Keys.PAUSE))
        self.assertEqual(self.wait_for_end(), reference["returnCode"])
        self.assert_screen(reference["final"])

    def test_private_folder_as_drive_c_skips_an_existing_piece_and_leaves_it_alone(self):
        data = text_file(60_000, seed=5)
        kept = b"someone else's piece\r\n\x1a"
        self.driver.get(self.address + "index.html?nothing")
        self.driver.execute_async_script("""
            const [data, kept, done] = arguments;
            (async () => {
              const root = await navigator.storage.getDirectory();
              for await (const name of root.keys()) await root.removeEntry(name, {recursive: true});
              for (const [name, text] of [["DATA.TXT", data], ["data.001", kept]]) {
                const stream = await (await root.getFileHandle(name, {create: true})).createWritable();
                await stream.write(Uint8Array.from(atob(text), (c) => c.charCodeAt(0)));
                await stream.close();
              }
              done(true);
            })();""", base64.b64encode(data).decode(), base64.b64encode(kept).decode())
        linux = os.path.join(self.folder, "linux")
        os.mkdir(linux)
        with open(os.path.join(linux, "DATA.TXT"), "wb") as file:
            file.write(data)
        with open(os.path.join(linux, "data.001"), "wb") as file:
            file.write(kept)
        expected = linux_pieces(linux, "DATA.TXT")
        self.assertNotIn("DATA.001", expected)
        self.assertIn("DATA.002", expected)

        self.load("?folder=private")
        self.assertEqual(self.driver.execute_script("return kvelit.driveKind"), "folder")
        self.wait_for_prompt()
        self.type_keys("data\ntxt\n")
        self.wait_for_prompt(count=2)
        self.type_keys("\n")
        self.assertEqual(self.wait_for_end(), 0)
        files = self.driver.execute_async_script("""
            const done = arguments[0];
            (async () => {
              const root = await navigator.storage.getDirectory();
              const files = {};
              for await (const [name, handle] of root.entries()) {
                const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
                let text = "";
                for (const byte of bytes) text += String.fromCharCode(byte);
                files[name] = btoa(text);
              }
              done(files);
            })();""")
        files = {name: base64.b64decode(value) for name, value in files.items()}
        self.assertEqual(files.pop("data.001"), kept)
        self.assertEqual(files.pop("DATA.TXT"), data)
        # The pieces are spelled as typed.
        self.assertEqual({name.upper(): value for name, value in files.items()}, expected)

    def test_tones_reach_web_audio_with_their_pitches_and_lengths(self):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        # A name too long (the warning beeps), a refused key (the warble), the empty name.
        sim_keys = "ABCDEFGHIJ\n{Home}\n"
        reference = sim_reference(sim_keys)
        heard = [(TIMER_HZ / divisor, ticks) for divisor, ticks in reference["tones"]
                 if 20 <= TIMER_HZ / divisor <= 20000]
        self.load()
        self.wait_for_prompt()
        # The start tone came before any gesture: logged, not played; a click starts audio.
        ActionChains(self.driver).click(self.driver.find_element("id", "screen")).perform()
        self.wait_for("return kvelit.audioState === 'running'")
        self.type_keys("ABCDEFGHIJ\n", Keys.HOME, "\n")
        self.wait_for_end()
        # The warning about the name blinks in light red on blue, as the simulated PC has it.
        self.assertTrue(any(code_attribute[1] & 0x80 for code_attribute in reference["final"]["cells"]))
        self.assert_screen(reference["final"])
        self.wait_for("return kvelit.toneLog.every((tone) => tone.end !== null)")
        log = self.driver.execute_script("return kvelit.toneLog")
        scheduled = self.driver.execute_script("return kvelit.scheduled")
        self.assertEqual(len(log), len(heard))
        for index, (tone, (hertz, ticks)) in enumerate(zip(log, heard)):
            self.assertAlmostEqual(tone["hertz"], hertz, places=6)
            length = (tone["end"] - tone["start"]) / TICK_MS
            if index < len(heard) - 1:
                # Counted by the tone queue's ticks; a tone started between two ticks may run
                # a part of one more.
                self.assertAlmostEqual(length, ticks, delta=3)
            else:
                # The last one sounds on until the run's end silences the speaker, which the
                # page's clock times, not the ticks.
                self.assertGreaterEqual(length, ticks - 3)
        # Everything after the click went to Web Audio, at its pitch and for its length.
        played = log[len(log) - len(scheduled):]
        self.assertGreaterEqual(len(scheduled), len(heard) - 1)
        for tone, audio in zip(played, scheduled):
            self.assertAlmostEqual(audio["hertz"], tone["hertz"], delta=tone["hertz"] * 1e-6)
            self.assertAlmostEqual((audio["stop"] - audio["start"]) * 1000,
                                   tone["end"] - tone["start"], delta=0.01)

    def test_run_again_starts_a_new_run(self):
        self.load()
        self.wait_for_prompt()
        self.type_keys("\n")
        self.wait_for_end()
        self.driver.find_element("id", "run-again").click()
        self.wait_for("return kvelit.runs === 2 && kvelit.running")
        self.wait_for_prompt()


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--page", required=True)
    parser.add_argument("--linux-program", required=True)
    parser.add_argument("--sim-reference", required=True)
    options, rest = parser.parse_known_args()

    if shutil.which("emcmake") is None:
        skip("emscripten is not installed (scripts/bootstrap installs it)")
    for tool in ["/usr/bin/chromium", "/usr/bin/chromedriver"]:
        if not os.access(tool, os.X_OK):
            skip(f"{tool} is missing (scripts/bootstrap installs chromium and chromium-driver)")
    try:
        import selenium  # noqa: F401
    except ImportError:
        skip("python3-selenium is missing (scripts/bootstrap installs it)")
    # WebDriver's client reaches chromedriver at "localhost": a root without /etc/hosts (a bare
    # debootstrap) cannot name it, whatever the browser could do.
    try:
        socket.getaddrinfo("localhost", None)
    except OSError:
        skip("the name localhost does not resolve here (no /etc/hosts), and WebDriver needs it")
    sys.path.insert(0, os.path.join(options.source, "web"))

    build = subprocess.run([os.path.join(options.source, "scripts", "web")],
                           env={**os.environ, "KVELIT_WEB_DIR": options.page},
                           capture_output=True, text=True)
    if build.returncode != 0:
        print(build.stdout, build.stderr, sep="\n")
        print("web_page_in_chromium: the page did not build")
        return 1
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
