// The page around zcurve.js: the console pane and its line editor, the
// canvas's display program, the saved files for download, and the run's end.
// zcurve reaches the page through the object handed to it as zcurvePage:
//   console.waitInput()       resolves with 1 once a typed line (or the end of
//                             the input) is there, or with 0 once the canvas
//                             has said something
//   console.read(size)        the next typed bytes, at most size: a line and
//                             its LF, a Ctrl+D line without one, or none at
//                             the end of the input
//   console.write(fd, bytes)  what zcurve writes on standard output (1) or
//                             standard error (2)
//   console.discardTypedAhead(), console.exited(status)
//   display                   the canvas's display program (canvas_display.js),
//                             there before zcurve's first read returns
// Everything shown is text: what zcurve writes and what is typed never
// becomes markup.
import createZcurve from './zcurve.js';

// The canvas's display program is asked for once the first read begins,
// not with zcurve.js: the picture comes after five lines typed, and its
// bytes would lengthen the wait for the first read on a slow link.
let displayModule = null;
let placeWhole = null;  // canvas_display.js's, once it is loaded
function loadDisplay() {
  displayModule ??= import('./canvas_display.js').then((module) => {
    ({ placeWhole } = module);
    return module;
  });
  return displayModule;
}

const pane = document.getElementById('console');
const editor = document.getElementById('editor');
const line = document.getElementById('line');
const reading = document.getElementById('reading');
const canvas = document.getElementById('screen');
const main = document.querySelector('main');
const pictureText = document.getElementById('picture-text');
const status = document.getElementById('status');
const savePicture = document.getElementById('save-picture');
const saveAnimation = document.getElementById('save-animation');
const again = document.getElementById('again');

// The files zcurve saves in its memory file system, and their download names.
const kPicture = 'picture.png';
const kAnimation = 'animation.gif';

const encoder = new TextEncoder();

// What each line zcurve reads is, in the order it reads them; the
// editor's description names the next.
const kReads = [
  'the frame colour, a number from 0 to 15',
  'the point colour, a number from 0 to 15',
  'the reply to the first pause: Enter goes on',
  'the reply to the second pause: Enter goes on',
  'the reply to the third pause: Enter goes on, and the picture is drawn',
  'the closing line: Enter ends the run',
];

function tellReading(count) {
  reading.textContent = count < kReads.length ? `zcurve reads the next line as ${kReads[count]}.` : 'zcurve reads no more lines.';
}

// A user who asks for reduced motion sees the finished picture at once.
const stillMotion = window.matchMedia('(prefers-reduced-motion: reduce)');

// Appends text to the pane in the span of its kind (output, stderr, typed),
// keeping the newest line in view. A terminal's CR LF is a line end; zcurve
// writes no other CR.
function show(text, kind) {
  const shown = text.replaceAll('\r', '');
  if (shown === '') return;
  let last = pane.lastElementChild;
  if (last === null || last.className !== kind) {
    last = document.createElement('span');
    last.className = kind;
    pane.append(last);
  }
  last.append(document.createTextNode(shown));
  pane.scrollTop = pane.scrollHeight;
}

// One run of zcurve, with its own console and display.
class Run {
  constructor() {
    this.lines = [];      // typed lines not yet read: Uint8Array, or null for the end of input
    this.linesRead = 0;   // the lines zcurve has read whole
    this.waiter = null;   // the pending waitInput's resolve
    this.output = [];     // every byte written on standard output, for the record
    this.errors = [];     // every byte written on standard error
    this.decoders = { 1: new TextDecoder(), 2: new TextDecoder() };
    // When the first read began, each line was handed over, and each frame
    // was painted (the time of its animation frame).
    this.timings = { firstRead: null, replies: [], frames: [] };
    this.exitStatus = null;
    // The display comes with the first read (makeDisplay).
    this.display = null;
    this.page = {
      console: {
        waitInput: () => this.waitInput(),
        read: (size) => this.read(size),
        write: (fd, bytes) => this.write(fd, bytes),
        discardTypedAhead: () => {
          this.lines = [];
        },
        exited: (code) => this.exited(code),
      },
      display: null,
    };
  }

  // Makes the display once its program is loaded; the promise of the
  // first read's answer waits for it, so that zcurve, which can start the
  // display only past that read, always finds it there. Where it cannot be
  // loaded, the display is one with no canvas, whose start says so to
  // zcurve, and the picture's text says why to the user.
  async makeDisplay() {
    let CanvasDisplay;
    try {
      ({ CanvasDisplay } = await loadDisplay());
    } catch (error) {
      displayModule = null;
      pictureText.textContent = `No picture: its display program could not be loaded (${error}).`;
      this.display = { start: () => false, news: () => -1, shown: false };
      this.page.display = this.display;
      return;
    }
    // The picture's text is its description, there for who asks; the
    // status, a live region, tells the start and the end of the picture,
    // and the focus on the picture its whole description once.
    this.display = new CanvasDisplay(canvas, {
      told: (text) => {
        pictureText.textContent = text;
      },
      onNews: () => this.wake(0),
      shown: () => {
        fit();
        canvas.scrollIntoView();
        status.textContent = 'zcurve draws the picture.';
      },
      presented: (time) => {
        this.timings.frames.push(time);
        if (this.timings.frames.length === 30) status.textContent = 'The picture is finished.';
      },
      ended: (code) => {
        if (code !== 0) {
          status.textContent = `The picture has gone, with ${this.display.frames} of its 30 frames drawn: the page drew`
            + ' no frame in time, as a page in a background tab draws none, and zcurve goes on with the picture in memory.';
        }
      },
      still: () => stillMotion.matches,
    });
    this.page.display = this.display;
  }

  waitInput() {
    if (this.timings.firstRead === null) {
      this.timings.firstRead = performance.now();
      this.displayMade = this.makeDisplay();
    }
    this.offerFiles();
    if (this.display === null) {
      line.focus();
      return this.displayMade.then(() => this.waitInput());
    }
    if (this.lines.length > 0) return Promise.resolve(1);
    if (this.display.news() === 1) return Promise.resolve(0);
    // The focus goes where the next read is: the picture while it shows.
    if (this.display.shown) canvas.focus();
    else line.focus();
    return new Promise((resolve) => {
      this.waiter = resolve;
    });
  }

  wake(value) {
    const waiter = this.waiter;
    this.waiter = null;
    if (waiter !== null) waiter(value);
  }

  read(size) {
    if (this.lines.length === 0) return new Uint8Array(0);
    const head = this.lines[0];
    if (head === null || head.length <= size) {
      this.lines.shift();
      tellReading(++this.linesRead);
      return head ?? new Uint8Array(0);
    }
    this.lines[0] = head.subarray(size);
    return head.subarray(0, size);
  }

  write(fd, bytes) {
    (fd === 1 ? this.output : this.errors).push(...bytes);
    show(this.decoders[fd].decode(bytes, { stream: true }), fd === 1 ? 'output' : 'stderr');
  }

  // A line handed over: text and its LF on Enter, text alone on Ctrl+D,
  // the end of the input for Ctrl+D on an empty line. A terminal echoes
  // what was typed, and the line end of Enter.
  type(text, lineEnd) {
    if (this.exitStatus !== null) return;
    if (text === '' && !lineEnd) {
      this.lines.push(null);
    } else {
      show(text + (lineEnd ? '\n' : ''), 'typed');
      this.lines.push(encoder.encode(text + (lineEnd ? '\n' : '')));
    }
    this.timings.replies.push(performance.now());
    this.wake(1);
  }

  exited(code) {
    this.exitStatus = code;
    this.offerFiles();
    line.disabled = true;
    tellReading(kReads.length);
    status.textContent = `zcurve ended with exit status ${code}.`;
    again.disabled = false;
    again.focus();
  }

  // The saved files can be downloaded once zcurve has written them.
  offerFiles() {
    if (this.module === undefined) return;
    savePicture.disabled = !this.module.FS.analyzePath(kPicture).exists;
    saveAnimation.disabled = !this.module.FS.analyzePath(kAnimation).exists;
  }

  download(path, name, type) {
    const blob = new Blob([this.module.FS.readFile(path)], { type });
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    URL.revokeObjectURL(link.href);
  }

  // The whole standard output as a string of bytes (one character a byte).
  transcript() {
    return String.fromCharCode(...this.output);
  }

  errorText() {
    return String.fromCharCode(...this.errors);
  }

  async start() {
    const options = {
      arguments: ['--save-picture', kPicture, '--save-animation', kAnimation],
      zcurvePage: this.page,
      print: (text) => this.write(1, encoder.encode(`${text}\n`)),
      printErr: (text) => this.write(2, encoder.encode(`${text}\n`)),
    };
    this.module = options;
    line.disabled = false;
    status.textContent = 'zcurve is running.';
    try {
      await createZcurve(options);
    } catch (error) {
      status.textContent = `zcurve could not start: ${error}`;
    }
  }
}

// The picture placed in its room as every display program places it
// (placeWhole): the room is the page's width and the window's height less
// the margins, in device pixels. Wider than it, the picture starts at the
// left and scrolls in its frame.
function fit() {
  // The picture shows only once its program is loaded, and then fits.
  if (placeWhole === null) return;
  const ratio = window.devicePixelRatio || 1;
  const width = Math.floor(main.getBoundingClientRect().width * ratio);
  const height = Math.floor((window.innerHeight - 16) * ratio);
  const { scale, left } = placeWhole(width, height);
  canvas.style.width = `${(640 * scale) / ratio}px`;
  canvas.style.height = `${(480 * scale) / ratio}px`;
  canvas.style.marginLeft = `${Math.max(0, left) / ratio}px`;
  canvas.dataset.scale = String(scale);
}

let run = null;

function startRun() {
  pane.replaceChildren();
  pictureText.textContent = '';
  tellReading(0);
  canvas.hidden = true;
  savePicture.disabled = true;
  saveAnimation.disabled = true;
  again.disabled = true;
  run = new Run();
  window.zcurveRun = run;
  run.start();
}

editor.addEventListener('submit', (event) => {
  event.preventDefault();
  const text = line.value;
  line.value = '';
  run.type(text, true);
});

// A paste of several lines is several lines, as at a terminal: each line
// break hands over what stands before it, and what follows the last stays
// in the editor.
line.addEventListener('paste', (event) => {
  const pasted = event.clipboardData.getData('text/plain').split(/\r\n|\r|\n/);
  if (pasted.length === 1) return;
  event.preventDefault();
  const after = line.value.slice(line.selectionEnd);
  pasted[0] = line.value.slice(0, line.selectionStart) + pasted[0];
  const rest = pasted.pop();
  for (const text of pasted) run.type(text, true);
  line.value = rest + after;
  line.setSelectionRange(rest.length, rest.length);
});

function isCtrlD(event) {
  return event.ctrlKey && !event.altKey && (event.key === 'd' || event.key === 'D');
}

line.addEventListener('keydown', (event) => {
  if (isCtrlD(event)) {
    event.preventDefault();
    const text = line.value;
    line.value = '';
    run.type(text, false);
  }
});

// On the picture, Enter and Escape are the display's keys, and Ctrl+D is
// the editor's on an empty line: the end of the input.
canvas.addEventListener('keydown', (event) => {
  if (run.display.key(event)) {
    event.preventDefault();
  } else if (isCtrlD(event)) {
    event.preventDefault();
    run.type('', false);
  }
});

// A tap on the picture is Enter, as a phone shows no keyboard for it; a
// mouse's click is nothing, as in the window. The pointer that went down
// tells a tap's click from a mouse's.
let tapped = false;
canvas.addEventListener('pointerdown', (event) => {
  tapped = event.pointerType === 'touch' || event.pointerType === 'pen';
});
canvas.addEventListener('click', () => {
  if (tapped) run.display.key({ key: 'Enter' });
});

savePicture.addEventListener('click', () => run.download(kPicture, 'zcurve.png', 'image/png'));
saveAnimation.addEventListener('click', () => run.download(kAnimation, 'zcurve.gif', 'image/gif'));
again.addEventListener('click', startRun);
window.addEventListener('resize', fit);
// The page's width changes without a resize too: a scroll bar comes.
new ResizeObserver(fit).observe(main);

fit();
startRun();
