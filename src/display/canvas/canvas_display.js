// The page's display program: the picture on a canvas, spoken to through
// the display protocol (src/protocol/display_protocol.h is the contract) as
// zcurve-window is, with the page's script in place of a process and its
// pipes. zcurve's bytes come in through receive(); the answers wait in an
// outbox that zcurve takes(); a present is answered at the page's next
// animation frame, once the picture is painted, and that paces the frames.
// Enter and Escape on the canvas are the window's keys. The conversation is
// the one every display program keeps (src/protocol/conversation.h), written
// again here since a page's script cannot link it, and held to the same
// table of cases (tests/conversation_cases.txt).

const kWidth = 640;
const kHeight = 480;
const kMaxLength = 1 + 8 + kWidth * kHeight;
const kFrames = 30;

const Type = {
  hello: 0x01, pixels: 0x02, present: 0x03, close: 0x04,
  ready: 0x81, failed: 0x82, presented: 0x83, input: 0x84, closed: 0x85,
};
const Key = { enter: 1, escape: 2, windowClosed: 3 };
const kVersion = 1;
const kMaxReason = 200;

// The 16 colours' names, for the picture's text alternative.
export const kColourNames = [
  'black', 'blue', 'green', 'cyan', 'red', 'magenta', 'brown', 'light grey',
  'dark grey', 'light blue', 'light green', 'light cyan', 'light red', 'light magenta', 'yellow', 'white',
];

// The picture in a room of roomWidth × roomHeight pixels, as every display
// program places it (protocol::placeWhole, with the same table of cases): at
// the largest whole scale at which it fits, at least 1, centred, the spare
// room halved toward zero.
export function placeWhole(roomWidth, roomHeight) {
  const scale = Math.max(1, Math.min(Math.floor(roomWidth / kWidth), Math.floor(roomHeight / kHeight)));
  const width = kWidth * scale;
  const height = kHeight * scale;
  return { scale, left: ((roomWidth - width) / 2) | 0, top: ((roomHeight - height) / 2) | 0, width, height };
}

// One whole message: the 4-byte little-endian length, the type, the body.
function message(type, body = []) {
  const out = new Uint8Array(5 + body.length);
  new DataView(out.buffer).setUint32(0, 1 + body.length, true);
  out[4] = type;
  out.set(body, 5);
  return out;
}

function u16(value) { return [value & 0xff, value >> 8]; }
function u32(value) { return [value & 0xff, (value >>> 8) & 0xff, (value >>> 16) & 0xff, value >>> 24]; }

// Splits zcurve's bytes into checked messages, as the protocol's Reader
// does on the display's side: anything malformed is zcurve gone.
export class MessageReader {
  constructor() {
    this.buffer = new Uint8Array(0);
    this.malformed = false;
  }

  feed(bytes) {
    const joined = new Uint8Array(this.buffer.length + bytes.length);
    joined.set(this.buffer);
    joined.set(bytes, this.buffer.length);
    this.buffer = joined;
  }

  // The next message as {type, ...}, null while none is whole, or
  // {malformed: true} from the first fault on.
  next() {
    if (this.malformed) return { malformed: true };
    if (this.buffer.length < 4) return null;
    const view = new DataView(this.buffer.buffer, this.buffer.byteOffset);
    const length = view.getUint32(0, true);
    if (length < 1 || length > kMaxLength) return this.fault();
    if (this.buffer.length < 4 + length) return null;
    const body = this.buffer.subarray(5, 4 + length);
    const type = this.buffer[4];
    const bodyView = new DataView(body.buffer, body.byteOffset, body.length);
    let out = null;
    switch (type) {
      case Type.hello: {
        if (body.length < 6 || String.fromCharCode(...body.subarray(0, 4)) !== 'ZCDP') return this.fault();
        const version = bodyView.getUint16(4, true);
        out = { type, version };
        if (version === 1) {
          if (body.length !== 6 + 4 + 48) return this.fault();
          if (bodyView.getUint16(6, true) !== kWidth || bodyView.getUint16(8, true) !== kHeight) return this.fault();
          out.palette = [];
          for (let i = 0; i < 16; ++i) out.palette.push(body.subarray(10 + 3 * i, 13 + 3 * i));
        }
        break;
      }
      case Type.pixels: {
        if (body.length < 8) return this.fault();
        const [left, top, width, height] = [0, 2, 4, 6].map((at) => bodyView.getUint16(at, true));
        if (width < 1 || height < 1 || left + width > kWidth || top + height > kHeight) return this.fault();
        if (body.length !== 8 + width * height) return this.fault();
        const indices = body.subarray(8);
        if (indices.some((index) => index > 15)) return this.fault();
        out = { type, left, top, width, height, indices };
        break;
      }
      case Type.present:
        if (body.length !== 4) return this.fault();
        out = { type, serial: bodyView.getUint32(0, true) };
        break;
      case Type.close:
        if (body.length !== 0) return this.fault();
        out = { type };
        break;
      default:
        return this.fault();
    }
    // What a message points into stays: the rest is copied out.
    this.buffer = this.buffer.slice(4 + length);
    return out;
  }

  fault() {
    this.malformed = true;
    return { malformed: true };
  }
}

// The smallest area that holds both; an empty area adds nothing.
function unite(a, b) {
  if (a.width <= 0 || a.height <= 0) return b;
  if (b.width <= 0 || b.height <= 0) return a;
  const left = Math.min(a.left, b.left);
  const top = Math.min(a.top, b.top);
  const right = Math.max(a.left + a.width, b.left + b.width);
  const bottom = Math.max(a.top + a.height, b.top + b.height);
  return { left, top, width: right - left, height: bottom - top };
}

const kNoArea = { left: 0, top: 0, width: 0, height: 0 };

// The display program's side of the conversation, with no I/O and no
// clock: it takes zcurve's bytes and the program's events and returns the
// effects for the program to carry out, in their order, each one of
// {kind: 'send', message}, {kind: 'show'} (then shown() or cannotShow()),
// {kind: 'paint', area} (of picture), {kind: 'giveBack'}, {kind: 'end', status}.
// Times are in milliseconds; the first answer is due at -Infinity.
export class Conversation {
  constructor(program, periodMs) {
    this.program = program;
    this.period = periodMs;
    this.reader = new MessageReader();
    this.stage = 'greeting';
    this.palette = null;
    this.received = new Uint8Array(kWidth * kHeight);
    this.picture = new Uint8Array(kWidth * kHeight);
    this.changed = kNoArea;
    this.owed = null;
    this.answered = null;
  }

  receive(bytes) {
    if (this.stage === 'ended') return [];
    this.reader.feed(bytes);
    const effects = [];
    this.take(effects);
    return effects;
  }

  // Nothing is taken between hello and the screen shown, nor while a
  // present is owed its answer: zcurve waits for each presented before it
  // draws the next frame, so one present is answered at a time.
  take(effects) {
    while (this.stage === 'greeting' || (this.stage === 'ready' && this.owed === null)) {
      const m = this.reader.next();
      if (m === null) return;
      if (m.malformed) {
        this.abandonInto(effects);
        return;
      }
      this.obey(m, effects);
    }
  }

  obey(m, effects) {
    if (this.stage === 'greeting') {
      if (m.type !== Type.hello) {
        this.abandonInto(effects);
      } else if (m.version !== kVersion) {
        effects.push(failed(`display protocol version ${m.version} is not spoken here: ${this.program} speaks version ${kVersion}`));
        this.end(1, effects);
      } else {
        this.palette = m.palette;
        this.stage = 'showing';
        effects.push({ kind: 'show' });
      }
      return;
    }
    switch (m.type) {
      case Type.pixels:
        for (let y = 0; y < m.height; ++y) {
          this.received.set(m.indices.subarray(y * m.width, (y + 1) * m.width), (m.top + y) * kWidth + m.left);
        }
        this.changed = unite(this.changed, { left: m.left, top: m.top, width: m.width, height: m.height });
        return;
      case Type.present:
        this.picture.set(this.received);
        effects.push({ kind: 'paint', area: this.changed });
        this.changed = kNoArea;
        this.owed = m.serial;
        return;
      case Type.close:
        effects.push({ kind: 'giveBack' }, { kind: 'send', message: message(Type.closed) });
        this.end(0, effects);
        return;
      default:
        this.abandonInto(effects);
    }
  }

  shown() {
    const effects = [];
    if (this.stage !== 'showing') return effects;
    this.stage = 'ready';
    effects.push({ kind: 'send', message: message(Type.ready, u16(kVersion)) });
    this.take(effects);
    return effects;
  }

  cannotShow(reason) {
    const effects = [];
    if (this.stage !== 'showing') return effects;
    effects.push(failed(reason));
    this.end(1, effects);
    return effects;
  }

  key(key) {
    return this.stage === 'ready' ? [{ kind: 'send', message: message(Type.input, [key]) }] : [];
  }

  closedByUser() {
    if (this.stage !== 'ready') return this.lost('the window was closed before it was shown');
    const effects = [{ kind: 'send', message: message(Type.input, [Key.windowClosed]) }, { kind: 'giveBack' }];
    this.end(0, effects);
    return effects;
  }

  lost(reason) {
    const effects = [];
    if (this.stage === 'ended') return effects;
    effects.push(this.stage === 'ready' ? { kind: 'send', message: message(Type.input, [Key.windowClosed]) } : failed(reason));
    if (this.stage !== 'greeting') effects.push({ kind: 'giveBack' });
    this.end(1, effects);
    return effects;
  }

  resized() {
    return this.stage === 'ready' ? [{ kind: 'paint', area: { left: 0, top: 0, width: kWidth, height: kHeight } }] : [];
  }

  tick(now) {
    const effects = [];
    const due = this.deadline();
    if (due === null || now < due) return effects;
    effects.push({ kind: 'send', message: message(Type.presented, u32(this.owed)) });
    this.owed = null;
    this.answered = now;
    this.take(effects);
    return effects;
  }

  abandon() {
    const effects = [];
    this.abandonInto(effects);
    return effects;
  }

  abandonInto(effects) {
    if (this.stage === 'ended') return;
    if (this.stage !== 'greeting') effects.push({ kind: 'giveBack' });
    this.end(1, effects);
  }

  // When tick() is next due; null while no answer is owed.
  deadline() {
    if (this.owed === null) return null;
    return this.answered === null ? -Infinity : this.answered + this.period;
  }

  end(status, effects) {
    this.stage = 'ended';
    this.owed = null;
    effects.push({ kind: 'end', status });
  }
}

function failed(reason) {
  return { kind: 'send', message: message(Type.failed, Array.from(new TextEncoder().encode(reason)).slice(0, kMaxReason)) };
}

// What the picture shows after the given number of frames, from its
// pixels alone. Frame k draws its right and bottom edges, column and row
// 200 + 2k from 2k to 200 + 2k, then one point: the colour most of a
// frame's edge pixels have is its edges' colour, and a pixel that differs
// from what stands there without points (its frame's edge colour, or the
// black of the screen) is a point that shows. A point drawn on what has its
// own colour does not show. picture: the 640 × 480 indices, row by row,
// starting at a multiple of 4 bytes into their buffer. edges: the colour of
// frames 1 to frames, in order; seen: the points that show; colours:
// theirs, in index order.
export function survey(picture, frames) {
  const under = new Uint8Array(kWidth * kHeight);
  const edges = [];
  for (let k = 1; k <= frames; ++k) {
    const corner = 200 + 2 * k;
    const at = [corner * kWidth + corner];
    for (let j = 2 * k; j < corner; ++j) at.push(j * kWidth + corner, corner * kWidth + j);
    const counts = new Array(16).fill(0);
    for (const i of at) counts[picture[i]] += 1;
    const colour = counts.indexOf(Math.max(...counts));
    for (const i of at) under[i] = colour;
    edges.push(colour);
  }
  let seen = 0;
  const shown = new Array(16).fill(false);
  // Four pixels at a time, as nearly all stand as they would without points.
  const words = new Uint32Array(picture.buffer, picture.byteOffset, picture.length / 4);
  const wordsUnder = new Uint32Array(under.buffer);
  for (let w = 0; w < words.length; ++w) {
    if (words[w] === wordsUnder[w]) continue;
    for (let i = 4 * w; i < 4 * w + 4; ++i) {
      if (picture[i] === under[i]) continue;
      seen += 1;
      shown[picture[i]] = true;
    }
  }
  return { edges, seen, colours: [...shown.keys()].filter((index) => shown[index]) };
}

const list = (words) => (words.length > 1 ? `${words.slice(0, -1).join(', ')} and ${words.at(-1)}` : words[0]);
const count = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;
const unseen = (colour) => (colour === 0 ? ', unseen on black' : '');

// The picture's text alternative after the given number of frames: the
// colour of the edges (those of most frames first, then the others by
// frame), and the points that show.
export function depiction({ edges, seen, colours }, frames) {
  if (frames === 0) return 'The picture: a black screen; the frames are about to be drawn.';
  const groups = new Map();
  edges.forEach((colour, i) => groups.set(colour, [...(groups.get(colour) ?? []), i + 1]));
  const [main, ...others] = [...groups].sort((a, b) => b[1].length - a[1].length || a[1][0] - b[1][0]);
  const lines = [`edges in ${kColourNames[main[0]]}${unseen(main[0])}`];
  for (const [colour, numbers] of others) {
    lines.push(`${numbers.length === 1 ? 'that' : 'those'} of ${numbers.length === 1 ? 'frame' : 'frames'} ${list(numbers.map(String))} in ${kColourNames[colour]}${unseen(colour)}`);
  }
  const named = list(colours.map((index) => kColourNames[index]));
  const hidden = frames - seen;
  let points;
  if (hidden <= 0) points = `${count(seen, 'point')} in ${named}`;
  else if (seen === 0) points = frames === 1 ? 'the point does not show, drawn in the colour under it' : `none of the ${frames} points shows, each drawn in the colour under it`;
  else points = `${seen} of the ${frames} points in ${named}, ${hidden === 1 ? 'the other one' : `the other ${hidden}`} drawn in the colour under it`;
  const what = `${lines.join(', ')}; ${points}`;
  if (frames >= kFrames) {
    return `The finished picture, ${kFrames} frames on black, each a square two pixels further down and right: ${what}. Press Enter to go on.`;
  }
  return `Frame ${frames} of ${kFrames} drawn on black: ${what}.`;
}

export class CanvasDisplay {
  // canvas: the 640 × 480 canvas; told(text): the picture's text
  // alternative changed, to '' once the canvas is hidden; onNews(): the
  // outbox has something, or the display has ended; shown(): the canvas has
  // just been shown; presented(time): a frame has just been painted, in the
  // animation frame of that time; ended(status): the display has ended, 0
  // when zcurve closed it, 1 when it went otherwise (zcurve stopped it).
  // still(): asked at each start, true where the frames are to be drawn at
  // once: each present is answered as it comes and the canvas is painted
  // with the finished picture alone.
  constructor(canvas, { told = () => {}, onNews = () => {}, shown = () => {}, presented = () => {}, ended = () => {},
    still = () => false } = {}) {
    this.canvas = canvas;
    this.told = told;
    this.onNews = onNews;
    this.onShown = shown;
    this.onPresented = presented;
    this.onEnded = ended;
    this.isStill = still;
    this.running = false;
    this.shown = false;
    this.outbox = [];
    this.waiters = [];
  }

  // Starts the display program; false when there is no canvas to draw on.
  start() {
    if (this.canvas === null) return false;
    // The page's animation frames pace the answers: each waits for one.
    this.conversation = new Conversation("the page's canvas", 0);
    this.outbox = [];
    this.waiters = [];
    this.frames = 0;
    this.lastFrame = -Infinity;
    this.still = this.isStill();
    this.shown = false;
    this.running = true;
    return true;
  }

  // Bytes from zcurve.
  receive(bytes) {
    if (this.running) this.perform(this.conversation.receive(bytes));
  }

  // 1: bytes wait for zcurve; -1: the display has ended; 0: neither.
  news() {
    if (this.outbox.length > 0) return 1;
    return this.running ? 0 : -1;
  }

  // Resolves with news() once it is not 0, or with 0 after limitMs.
  waitOutput(limitMs) {
    const now = this.news();
    if (now !== 0) return Promise.resolve(now);
    return new Promise((resolve) => {
      const waiter = (value) => {
        clearTimeout(timer);
        resolve(value);
      };
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== waiter);
        resolve(0);
      }, limitMs);
      this.waiters.push(waiter);
    });
  }

  // At most size bytes of the outbox.
  take(size) {
    const out = [];
    let count = 0;
    while (this.outbox.length > 0 && count < size) {
      const head = this.outbox[0];
      const part = head.subarray(0, size - count);
      out.push(part);
      count += part.length;
      if (part.length === head.length) this.outbox.shift();
      else this.outbox[0] = head.subarray(part.length);
    }
    const joined = new Uint8Array(count);
    let at = 0;
    for (const part of out) {
      joined.set(part, at);
      at += part.length;
    }
    return joined;
  }

  // zcurve's end of the connection closed: the picture goes.
  stop() {
    if (this.running) this.perform(this.conversation.abandon());
  }

  // A key on the canvas: Enter and Escape are sent while the picture shows.
  key(event) {
    if (!this.running || !this.shown) return false;
    const key = event.key === 'Enter' ? Key.enter : event.key === 'Escape' ? Key.escape : 0;
    if (key === 0) return false;
    this.perform(this.conversation.key(key));
    return true;
  }

  // Carries out what the conversation asks, in its order.
  perform(effects) {
    for (const effect of effects) {
      switch (effect.kind) {
        case 'send':
          this.send(effect.message);
          break;
        case 'show':
          this.paint();
          this.canvas.hidden = false;
          this.shown = true;
          this.onShown();
          this.describe();
          this.perform(this.conversation.shown());
          break;
        case 'paint':
          if (this.still) this.present(performance.now());
          else this.nextFrame();
          break;
        case 'giveBack':
          this.hide();
          break;
        case 'end':
          this.running = false;
          this.wake();
          this.onEnded(effect.status);
          break;
        default:
          break;
      }
    }
  }

  // The answer waits for the animation frame that shows the picture, one
  // later than the last frame's: Chromium at times runs two animation
  // frames of the same time, and a frame is to have one of its own.
  nextFrame() {
    requestAnimationFrame((time) => {
      if (!this.running) return;
      if (time <= this.lastFrame) {
        this.nextFrame();
        return;
      }
      this.lastFrame = time;
      this.present(time);
    });
  }

  present(time) {
    this.frames += 1;
    if (!this.still || this.frames >= kFrames) this.paint();
    this.onPresented(time);
    this.describe();
    this.perform(this.conversation.tick(time));
  }

  paint() {
    const context = this.canvas.getContext('2d');
    const image = context.createImageData(kWidth, kHeight);
    const rgba = image.data;
    const { picture, palette } = this.conversation;
    for (let i = 0; i < picture.length; ++i) {
      const colour = palette[picture[i]];
      rgba[4 * i] = colour[0];
      rgba[4 * i + 1] = colour[1];
      rgba[4 * i + 2] = colour[2];
      rgba[4 * i + 3] = 255;
    }
    context.putImageData(image, 0, 0);
  }

  describe() {
    this.told(depiction(survey(this.conversation.picture, this.frames), this.frames));
  }

  hide() {
    this.shown = false;
    if (this.canvas !== null) this.canvas.hidden = true;
    this.told('');
  }

  send(bytes) {
    this.outbox.push(bytes);
    this.wake();
  }

  wake() {
    const value = this.news();
    const waiters = this.waiters;
    this.waiters = [];
    for (const waiter of waiters) waiter(value);
    this.onNews();
  }
}
