#!/usr/bin/python3
"""Wall time of one split in the web page (headless chromium) against the Linux program.

    bench/web/split_time.py PAGE_DIR LINUX_PROGRAM [MEGABYTES] [--folder]

Makes a text file of MEGABYTES (20 unless given), splits it in the page's own drive (with
--folder: in the page's private folder, through the File System Access API) with the name and
extension typed, timed from the Enter after the extension to the next name prompt, and with
the Linux program (the same keys through a pipe, the whole run), and prints both.
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web"))
import serve  # noqa: E402


def text_file(path, size):
    generator = random.Random(1)
    words = [b"alpha", b"beta", b"gamma", b"delta", b"x" * 30, b"1234567"]
    out = bytearray()
    while len(out) < size:
        out += b" ".join(generator.choice(words) for _ in range(generator.randrange(0, 25)))[:250]
        out += b"\r\n"
    with open(path, "wb") as file:
        file.write(out)


def main():
    from selenium import webdriver
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.support.ui import WebDriverWait

    page, linux = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    numbers = [argument for argument in sys.argv[3:] if argument.isdigit()]
    megabytes = int(numbers[0]) if numbers else 20
    in_folder = "--folder" in sys.argv[3:]
    folder = tempfile.mkdtemp(prefix="kvelit-web-bench-")
    data = os.path.join(folder, "DATA.TXT")
    text_file(data, megabytes * 1_000_000)

    linux_folder = os.path.join(folder, "linux")
    os.mkdir(linux_folder)
    shutil.copy(data, linux_folder)
    start = time.monotonic()
    subprocess.run([linux], input=b"DATA\nTXT\n", cwd=linux_folder, stdout=subprocess.DEVNULL,
                   check=True)
    linux_seconds = time.monotonic() - start
    pieces = len([n for n in os.listdir(linux_folder) if n != "DATA.TXT"])

    # The page's folder with the input beside it, so that the page can fetch it into its
    # private folder.
    served = os.path.join(folder, "page")
    shutil.copytree(page, served)
    shutil.copy(data, served)
    server = serve.start(served)
    chrome = Options()
    for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1000,700"]:
        chrome.add_argument(argument)
    chrome.binary_location = "/usr/bin/chromium"
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=chrome)
    try:
        address = f"http://127.0.0.1:{server.server_address[1]}/"
        wait = WebDriverWait(driver, 3600, poll_frequency=0.01)
        driver.set_script_timeout(3600)
        if in_folder:
            driver.get(address + "index.html?nothing")
            driver.execute_async_script("""
                const done = arguments[0];
                (async () => {
                  const root = await navigator.storage.getDirectory();
                  for await (const name of root.keys()) await root.removeEntry(name);
                  const bytes = await (await fetch("DATA.TXT")).arrayBuffer();
                  const stream = await (await root.getFileHandle("DATA.TXT", {create: true})).createWritable();
                  await stream.write(bytes);
                  await stream.close();
                  done(true);
                })();""")
            driver.get(address + "?folder=private")
            wait.until(lambda d: d.execute_script("return window.kvelit && kvelit.running"))
        else:
            driver.get(address)
            wait.until(lambda d: d.execute_script("return window.kvelit && kvelit.running"))
            driver.find_element("id", "pick-files").send_keys(data)
            wait.until(lambda d: d.execute_script("return kvelit.pageFiles().includes('DATA.TXT')"))
        screen = driver.find_element("id", "screen")
        screen.send_keys("DATA\nTXT")
        wait.until(lambda d: d.execute_script("return kvelit.keysWaiting === 0 && "
                                              "kvelit.rowText(17).includes('TXT')"))
        # From the Enter to the next name prompt, timed by the page's own clock.
        driver.execute_script("""
            window.benchStart = performance.now();
            window.benchEnd = null;
            const look = () => {
              // The name prompt below a progress row: the split is over (the first prompt may
              // have scrolled away by then).
              let progress = false;
              let done = false;
              for (let row = 1; row <= 25; row++) {
                const text = kvelit.rowText(row);
                if (text.startsWith("Creating DATA.")) progress = true;
                if (progress && text.startsWith("Please enter the file name")) done = true;
              }
              if (done) window.benchEnd = performance.now(); else requestAnimationFrame(look);
            };
            requestAnimationFrame(look);""")
        screen.send_keys("\n")
        page_ms = wait.until(lambda d: d.execute_script(
            "return window.benchEnd === null ? null : window.benchEnd - window.benchStart"))
        if in_folder:
            written = driver.execute_async_script("""
                const done = arguments[0];
                (async () => {
                  let count = 0;
                  for await (const name of (await navigator.storage.getDirectory()).keys()) count++;
                  done(count - 1);
                })();""")
        else:
            written = driver.execute_script("return kvelit.pageFiles().length") - 1
    finally:
        driver.quit()
        server.shutdown()
        shutil.rmtree(folder, ignore_errors=True)
    where = "the page's private folder" if in_folder else "the page's own drive"
    print(f"{megabytes} MB, {pieces} pieces (page: {written}, in {where}): page {page_ms / 1000:.2f} s, "
          f"Linux program {linux_seconds:.2f} s (whole run), ratio {page_ms / 1000 / linux_seconds:.2f}")


if __name__ == "__main__":
    main()
