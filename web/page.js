// The page around the program: it draws the PC's screen from the program's memory at every
// frame, turns the browser's keys into the kinds of key the browser host knows, plays the
// speaker through Web Audio, and keeps drive C: (a folder of the user's, or files put into the
// page). The program itself runs in kvelit.js and kvelit.wasm; `Module.kvelitPage` is what it
// calls (src/platform/web/page.cpp).
"use strict";

const kvelitPage = (() => {
  const rows = 25;
  const params = new URLSearchParams(location.search);

  // Code page 437 as Unicode: code 0 shows as a blank; 1 to 31 and 127 have their pictures.
  const glyphs = [
    0x0020, 0x263a, 0x263b, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25d8, 0x25cb, 0x25d9, 0x2642,
    0x2640, 0x266a, 0x266b, 0x263c, 0x25ba, 0x25c4, 0x2195, 0x203c, 0x00b6, 0x00a7, 0x25ac, 0x21a8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221f, 0x2194, 0x25b2, 0x25bc];
  for (let code = 0x20; code < 0x7f; code++) glyphs.push(code);
  glyphs.push(
    0x2302, 0x00c7, 0x00fc, 0x00e9, 0x00e2, 0x00e4, 0x00e0, 0x00e5, 0x00e7, 0x00ea, 0x00eb, 0x00e8,
    0x00ef, 0x00ee, 0x00ec, 0x00c4, 0x00c5, 0x00c9, 0x00e6, 0x00c6, 0x00f4, 0x00f6, 0x00f2, 0x00fb,
    0x00f9, 0x00ff, 0x00d6, 0x00dc, 0x00a2, 0x00a3, 0x00a5, 0x20a7, 0x0192, 0x00e1, 0x00ed, 0x00f3,
    0x00fa, 0x00f1, 0x00d1, 0x00aa, 0x00ba, 0x00bf, 0x2310, 0x00ac, 0x00bd, 0x00bc, 0x00a1, 0x00ab,
    0x00bb, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551,
    0x2557, 0x255d, 0x255c, 0x255b, 0x2510, 0x2514, 0x2534, 0x252c, 0x251c, 0x2500, 0x253c, 0x255e,
    0x255f, 0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256c, 0x2567, 0x2568, 0x2564, 0x2565,
    0x2559, 0x2558, 0x2552, 0x2553, 0x256b, 0x256a, 0x2518, 0x250c, 0x2588, 0x2584, 0x258c, 0x2590,
    0x2580, 0x03b1, 0x00df, 0x0393, 0x03c0, 0x03a3, 0x03c3, 0x00b5, 0x03c4, 0x03a6, 0x0398, 0x03a9,
    0x03b4, 0x221e, 0x03c6, 0x03b5, 0x2229, 0x2261, 0x00b1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00f7,
    0x2248, 0x00b0, 0x2219, 0x00b7, 0x221a, 0x207f, 0x00b2, 0x25a0, 0x00a0);
  const glyphText = glyphs.map((c) => String.fromCodePoint(c));
  const codeOfGlyph = new Map();
  for (let code = 255; code >= 1; code--) codeOfGlyph.set(glyphText[code], code);
  codeOfGlyph.set("\u03b2", 0xe1);  // Greek beta, commonly typed for the sharp s glyph

  // The code page 437 code of a typed character, or null when the PC lacks it.
  function codeOf(character) {
    const code = character.codePointAt(0);
    if (code >= 0x20 && code < 0x7f) return code;
    return codeOfGlyph.has(character) ? codeOfGlyph.get(character) : null;
  }

  const palette = ["#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500",
    "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55",
    "#ffffff"];

  // ---------------------------------------------------------------- the screen

  const screenElement = document.getElementById("screen");
  const rowElements = [];
  const cellElements = [];
  const shownCells = new Int32Array(rows * 80).fill(-1);
  for (let row = 0; row < rows; row++) {
    const line = document.createElement("div");
    line.className = "row";
    for (let column = 0; column < 80; column++) {
      const cell = document.createElement("span");
      line.appendChild(cell);
      cellElements.push(cell);
    }
    rowElements.push(line);
    screenElement.appendChild(line);
  }
  const cursorElement = document.createElement("div");
  cursorElement.id = "cursor";
  screenElement.appendChild(cursorElement);
  let shownColumns = 0;
  let cellWidth = 9;
  let cellHeight = 16;

  // The VGA's 720x400 screen as large as the window holds it, each cell a whole number of
  // pixels high and wide so that every row and column lines up with the pixels.
  function fitToWindow() {
    const frame = document.getElementById("frame");
    const scale = Math.min(frame.clientWidth / 720, frame.clientHeight / 400);
    cellHeight = Math.max(4, Math.floor(16 * scale));
    cellWidth = Math.max(2, Math.round((cellHeight * 9) / 16));
    screenElement.style.setProperty("--cell-width", cellWidth + "px");
    screenElement.style.setProperty("--cell-height", cellHeight + "px");
    screenElement.style.fontSize = cellHeight + "px";
    screenElement.style.width = 80 * cellWidth + "px";
    screenElement.style.height = rows * cellHeight + "px";
  }

  function cursorIsBlock(start, stop) {
    return start > stop || stop - start > 2;
  }

  // Brings the page to the program's screen: the cells that changed, and the cursor.
  function draw() {
    if (typeof Module === "undefined" || !Module.calledRun || !Module._kvelit_screen) return;
    const at = Module._kvelit_screen();
    if (at === 0) return;
    const words = new Int32Array(Module.HEAPU8.buffer, at, 8);
    const [cells, columns, cursorRow, cursorColumn, cursorStart, cursorStop] = words;
    if (columns !== shownColumns) {
      shownColumns = columns;
      screenElement.classList.toggle("cols40", columns === 40);
      shownCells.fill(-1);
      cellElements.forEach((cell, i) => { cell.hidden = i % 80 >= columns; });
    }
    const bytes = Module.HEAPU8;
    for (let row = 0; row < rows; row++) {
      for (let column = 0; column < columns; column++) {
        const from = cells + 2 * (row * columns + column);
        const value = bytes[from] | (bytes[from + 1] << 8);
        const index = row * 80 + column;
        if (shownCells[index] === value) continue;
        shownCells[index] = value;
        const attribute = value >> 8;
        const cell = cellElements[index];
        cell.textContent = glyphText[value & 0xff];
        cell.className = "f" + (attribute & 15) + " b" + ((attribute >> 4) & 7) +
          (attribute & 0x80 ? " blink" : "");
      }
    }
    const visible = (cursorStart & 0x20) === 0 && cursorRow >= 0 && cursorRow < rows &&
      cursorColumn >= 0 && cursorColumn < columns;
    cursorElement.hidden = !visible;
    if (visible) {
      const wide = columns === 40 ? 2 : 1;
      const block = cursorIsBlock(cursorStart, cursorStop);
      const attribute = shownCells[cursorRow * 80 + cursorColumn] >> 8;
      const line = Math.max(1, Math.round(cellHeight / 8));
      cursorElement.dataset.shape = block ? "block" : "underline";
      cursorElement.style.left = cursorColumn * cellWidth * wide + "px";
      cursorElement.style.width = cellWidth * wide + "px";
      cursorElement.style.top = cursorRow * cellHeight + (block ? 0 : cellHeight - 2 * line) + "px";
      cursorElement.style.height = (block ? cellHeight : line) + "px";
      cursorElement.style.background = palette[attribute & 15];
      cursorElement.style.mixBlendMode = block ? "difference" : "normal";
    }
  }

  function frame() {
    draw();
    requestAnimationFrame(frame);
  }

  // ---------------------------------------------------------------- keys

  // The kinds of key of src/platform/web/web_keys.h.
  const kind = { character: 0, named: 1, alt: 2, untypable: 3, shiftTab: 4 };
  const namedKeys = { ArrowUp: 0, ArrowDown: 1, ArrowLeft: 2, ArrowRight: 3, Home: 4, End: 5,
    PageUp: 6, PageDown: 7, Insert: 8, Delete: 9 };
  for (let n = 1; n <= 12; n++) namedKeys["F" + n] = 9 + n;
  // Ctrl with these gives the control codes a PC keyboard gives.
  const ctrlCodes = { "@": 0, "2": 0, "[": 0x1b, "\\": 0x1c, "]": 0x1d, "^": 0x1e, "6": 0x1e,
    "_": 0x1f, "-": 0x1f };

  const keys = [];
  let breakNotice = false;
  let wake = null;
  let running = false;

  function wakeProgram() {
    if (wake) {
      const resolve = wake;
      wake = null;
      resolve();
    }
  }

  // What the program makes of a browser key, or null when the browser keeps the key.
  function typedKey(event) {
    const modifiers = (event.shiftKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.ctrlKey ? 4 : 0);
    const key = event.key;
    if (key in namedKeys) return [kind.named, namedKeys[key], modifiers];
    switch (key) {
      case "Enter": return [kind.character, 0x0d, 0];
      case "Escape": return [kind.character, 0x1b, 0];
      case "Backspace": return [kind.character, event.ctrlKey ? 0x7f : 0x08, 0];
      case "Tab": return event.shiftKey ? [kind.shiftTab, 0, 0] : [kind.character, 0x09, 0];
      default: break;
    }
    if ([...key].length !== 1) return null;  // a modifier alone, or a key the PC does not have
    const altGraph = event.getModifierState && event.getModifierState("AltGraph");
    if (event.ctrlKey && !event.altKey) {
      const upper = key.toUpperCase();
      const code = upper.charCodeAt(0);
      if (upper.length === 1 && code >= 0x41 && code <= 0x5a) return [kind.character, code & 0x1f, 0];
      if (key in ctrlCodes) return [kind.character, ctrlCodes[key], 0];
      return null;
    }
    const code = codeOf(key);
    if (event.altKey && !event.ctrlKey && !altGraph) {
      return code === null ? [kind.untypable, 0, 0] : [kind.alt, code, 0];
    }
    return code === null ? [kind.untypable, 0, 0] : [kind.character, code, 0];
  }

  function onKeyDown(event) {
    startAudio();
    if (!running || event.metaKey || event.isComposing) return;
    if (event.target instanceof HTMLElement && event.target.closest("#bar")) return;
    if ((event.key === "Cancel" || event.key === "Pause") && event.ctrlKey) {
      event.preventDefault();
      breakNotice = true;  // Ctrl-Break: the break, at once, even while the program works
      wakeProgram();
      return;
    }
    const typed = typedKey(event);
    if (typed === null) return;
    event.preventDefault();
    keys.push(typed);
    wakeProgram();
  }

  // ---------------------------------------------------------------- sound

  const tickMilliseconds = 2048 * 1000 / 1193180;
  const toneLog = [];       // what the program sounded: {hertz, start, end} on the page's clock
  const scheduled = [];     // what went to Web Audio: {hertz, start, stop} on the audio clock
  let audio = null;
  let gain = null;
  let oscillator = null;
  let offset = null;        // audio clock less page clock, in seconds, for the tones in hand
  const lead = 0.05;        // how far ahead of the audio clock a tone is scheduled

  // Audio starts only after a user gesture: the first key or click starts it.
  function startAudio() {
    if (audio || typeof AudioContext === "undefined") return;
    try {
      audio = new AudioContext();
      gain = audio.createGain();
      gain.gain.value = 0.08;
      gain.connect(audio.destination);
      audio.resume().catch(() => {});
    } catch (error) {
      audio = null;  // no sound: the program runs on without it
    }
  }

  function audioTime(at) {
    const now = audio.currentTime;
    if (offset === null || at / 1000 + offset < now) {
      offset = now + lead - at / 1000;  // a new run of tones, or one the page fell behind on
    }
    return at / 1000 + offset;
  }

  // The program sets the speaker with a few port writes in a row (the gate, then the pitch):
  // on the PC they take no time, here a few microseconds. What sounded for less than this is
  // the middle of one change, not a tone.
  const glitch = 0.2;

  function sound(hertz, at) {
    let last = toneLog[toneLog.length - 1];
    if (last && last.end === null && at - last.start < glitch) {
      toneLog.pop();
      last = toneLog[toneLog.length - 1];
      if (oscillator) {
        oscillator.stop(0);
        oscillator.disconnect();
        scheduled.pop();
        oscillator = null;
      }
    }
    if (last && last.end === null) last.end = at;
    if (hertz > 0) toneLog.push({ hertz, start: at, end: null });
    if (!audio || audio.state === "closed") return;
    if (oscillator) {
      const stop = audioTime(at);
      oscillator.stop(stop);
      scheduled[scheduled.length - 1].stop = stop;
      oscillator = null;
    }
    if (hertz > 0) {
      const start = audioTime(at);
      oscillator = audio.createOscillator();
      oscillator.type = "square";
      oscillator.frequency.value = hertz;
      oscillator.connect(gain);
      oscillator.start(start);
      scheduled.push({ hertz: oscillator.frequency.value, start, stop: null });
    } else if (!toneLog.some((tone) => tone.end === null)) {
      setTimeout(() => { if (!oscillator) offset = null; }, 500);
    }
  }

  // ---------------------------------------------------------------- drive C:

  function capitals(name) {
    return name.replace(/[a-z]/g, (c) => c.toUpperCase());
  }

  // The page's own drive: files the user put into the page, and the pieces written to it.
  function pageDrive() {
    const files = new Map();  // by the name in capitals: {name, bytes, written}
    return {
      kind: "page",
      files,
      async readFile(name) {
        const file = files.get(capitals(name));
        return file ? file.bytes : null;
      },
      async hasEntry(name) { return files.has(capitals(name)); },
      async storeFile(name, bytes) {
        const there = files.get(capitals(name));
        if (there && !there.written) return false;  // put in by the user meanwhile: not replaced
        files.set(capitals(name), { name, bytes, written: true });
        return true;
      },
      async removeFile(name) { return files.delete(capitals(name)); },
      put(name, bytes) { files.set(capitals(name), { name, bytes, written: false }); },
      written() { return [...files.values()].filter((file) => file.written); },
    };
  }

  // A folder of the File System Access API (chosen by the user, or the page's private one):
  // names matched whatever their case, pieces written whole through a writable stream, which
  // the browser puts in place only when it closes.
  function folderDrive(directory, description) {
    let listing = null;  // names by their capitals, and when they were read
    let listedAt = 0;
    const written = new Map();
    async function names() {
      if (!listing || performance.now() - listedAt > 1000) {
        const found = new Map();
        for await (const [name, handle] of directory.entries()) {
          found.set(capitals(name), { name, handle });
        }
        listing = found;
        listedAt = performance.now();
      }
      return listing;
    }
    async function exact(name) {
      try {
        return { name, handle: await directory.getFileHandle(name) };
      } catch (error) {
        return null;  // not there, or not a file: the listing says which
      }
    }
    async function entry(name) {
      return (await exact(name)) || (await names()).get(capitals(name)) || null;
    }
    return {
      kind: "folder",
      description,
      directory,
      async readFile(name) {
        const found = await entry(name);
        if (!found || found.handle.kind !== "file") return null;
        const file = await found.handle.getFile();
        return new Uint8Array(await file.arrayBuffer());
      },
      async hasEntry(name) {
        return (await entry(name)) !== null;
      },
      async storeFile(name, bytes) {
        const mine = written.has(capitals(name));
        if (!mine && (await entry(name)) !== null) return false;  // someone else's by now
        let handle = null;
        try {
          handle = await directory.getFileHandle(name, { create: true });
          const stream = await handle.createWritable();
          await stream.write(bytes);
          await stream.close();
        } catch (error) {
          if (handle && !mine) await directory.removeEntry(name).catch(() => {});
          return false;
        }
        written.set(capitals(name), name);
        if (listing) listing.set(capitals(name), { name, handle });
        return true;
      },
      async removeFile(name) {
        if (!written.has(capitals(name))) return false;
        try {
          await directory.removeEntry(written.get(capitals(name)));
        } catch (error) {
          return false;
        }
        written.delete(capitals(name));
        if (listing) listing.delete(capitals(name));
        return true;
      },
      written() { return []; },
    };
  }

  let drive = pageDrive();
  const driveLabel = document.getElementById("drive");
  const downloadButton = document.getElementById("download");

  function showDrive() {
    if (drive.kind === "folder") {
      driveLabel.textContent = "Drive C: " + drive.description;
    } else {
      const count = drive.files.size;
      driveLabel.textContent = "Drive C: the page's own drive (" +
        (count === 0 ? "no files yet" : count + (count === 1 ? " file" : " files")) + ")";
    }
    downloadButton.disabled = drive.kind !== "page" || drive.written().length === 0;
    downloadButton.hidden = drive.kind !== "page";
    document.getElementById("pick-label").hidden = drive.kind !== "page";
  }

  async function putPickedFiles(list) {
    if (drive.kind !== "page") drive = pageDrive();
    for (const file of list) {
      drive.put(file.name, new Uint8Array(await file.arrayBuffer()));
    }
    showDrive();
    screenElement.focus();
  }

  async function chooseFolder() {
    try {
      const directory = await window.showDirectoryPicker({ mode: "readwrite" });
      drive = folderDrive(directory, "the folder \u201c" + directory.name + "\u201d");
    } catch (error) {
      // The user closed the picker: the drive stays as it was.
    }
    showDrive();
    screenElement.focus();
  }

  function downloadPieces() {
    const pieces = drive.written();
    if (pieces.length === 0) return;
    const link = document.createElement("a");
    link.href = URL.createObjectURL(kvelitZip.archive(pieces));
    link.download = "kvelit-pieces.zip";
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    screenElement.focus();
  }

  // ---------------------------------------------------------------- runs

  const statusElement = document.getElementById("status");
  const runAgainButton = document.getElementById("run-again");
  let runs = 0;
  let exitStatus = null;
  let startRun = null;

  function ended(status) {
    running = false;
    exitStatus = status;
    keys.length = 0;
    breakNotice = false;
    draw();
    statusElement.textContent = "The program has ended: exit status " + status +
      (status === 0 ? "" : " (the run failed)");
    runAgainButton.hidden = false;
    showDrive();
    runAgainButton.focus();
  }

  function waitForRun() {
    return new Promise((resolve) => {
      startRun = () => {
        startRun = null;
        runs += 1;
        exitStatus = null;
        running = true;
        statusElement.textContent = "";
        runAgainButton.hidden = true;
        screenElement.focus();
        resolve(true);
      };
      if (runs === 0) startRun();
    });
  }

  // ---------------------------------------------------------------- waits

  let channel = null;
  function yieldToPage() {
    return new Promise((resolve) => {
      if (!channel) channel = new MessageChannel();
      channel.port1.onmessage = () => resolve();
      channel.port2.postMessage(0);
    });
  }

  function wait(milliseconds) {
    if (milliseconds <= 0 || keys.length > 0 || breakNotice) return yieldToPage();
    return new Promise((resolve) => {
      const timer = setTimeout(() => { wake = null; resolve(); }, milliseconds);
      wake = () => { clearTimeout(timer); resolve(); };
    });
  }

  // ---------------------------------------------------------------- set-up

  async function setUp() {
    fitToWindow();
    window.addEventListener("resize", () => { fitToWindow(); shownColumns = 0; });
    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("pointerdown", startAudio, true);
    // The page keeps the focus on the screen: a click anywhere but the bar, and the window's
    // coming back to the front, give it back.
    document.getElementById("frame").addEventListener("pointerdown", () => screenElement.focus());
    window.addEventListener("focus", () => { if (running) screenElement.focus(); });
    document.getElementById("pick-files").addEventListener("change",
      (event) => putPickedFiles(event.target.files));
    downloadButton.addEventListener("click", downloadPieces);
    runAgainButton.addEventListener("click", () => { if (startRun) startRun(); });
    const chooser = document.getElementById("choose-folder");
    if ("showDirectoryPicker" in window) {
      chooser.hidden = false;
      chooser.addEventListener("click", chooseFolder);
    }
    // The page's private folder (the origin-private file system) as drive C:, on request.
    if (params.get("folder") === "private" && navigator.storage && navigator.storage.getDirectory) {
      drive = folderDrive(await navigator.storage.getDirectory(), "the page's private folder");
    }
    showDrive();
    screenElement.focus();
    requestAnimationFrame(frame);
  }

  const ready = setUp();

  // What the program calls (src/platform/web/page.cpp).
  const services = {
    wait,
    takeKey() {
      const key = keys.shift();
      return key === undefined ? -1 : key[0] | (key[1] << 8) | (key[2] << 24);
    },
    keyWaiting() { return keys.length > 0; },
    takeBreakNotice() {
      const notice = breakNotice;
      breakNotice = false;
      return notice;
    },
    initialVideoMode() { return params.get("columns") === "40" ? 1 : 3; },
    sound,
    nameAt(address, length) {
      let name = "";
      for (let i = 0; i < length; i++) name += glyphText[Module.HEAPU8[address + i]];
      return name;
    },
    async readFile(name) { await ready; return drive.readFile(name); },
    async hasEntry(name) { await ready; return drive.hasEntry(name); },
    async storeFile(name, bytes) {
      await ready;
      const stored = await drive.storeFile(name, bytes);
      showDrive();
      return stored;
    },
    async removeFile(name) { await ready; return drive.removeFile(name); },
    ended,
    async waitForRun() { await ready; return waitForRun(); },
  };

  // What a test or a curious user may read of the page's state.
  window.kvelit = {
    get running() { return running; },
    get runs() { return runs; },
    get exitStatus() { return exitStatus; },
    get keysWaiting() { return keys.length; },
    get driveKind() { return drive.kind; },
    toneLog,
    scheduled,
    tickMilliseconds,
    get audioState() { return audio ? audio.state : "none"; },
    // The screen as drawn: each cell's text, colours and blinking, read from the page.
    cells() {
      const columns = shownColumns;
      const result = [];
      for (let row = 0; row < rows; row++) {
        const line = [];
        for (let column = 0; column < columns; column++) {
          const cell = cellElements[row * 80 + column];
          const style = getComputedStyle(cell);
          line.push([cell.textContent, style.color, style.backgroundColor,
            cell.classList.contains("blink")]);
        }
        result.push(line);
      }
      return result;
    },
    rowText(row) {
      let text = "";
      for (let column = 0; column < shownColumns; column++) {
        text += cellElements[(row - 1) * 80 + column].textContent;
      }
      return text;
    },
    cursor() {
      return { visible: !cursorElement.hidden, shape: cursorElement.dataset.shape,
        left: cursorElement.offsetLeft, top: cursorElement.offsetTop, cellWidth, cellHeight,
        columns: shownColumns };
    },
    pageFiles() {
      return drive.kind === "page" ? [...drive.files.values()].map((f) => f.name) : null;
    },
  };

  return services;
})();

var Module = {
  kvelitPage,
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
};
