// The page's display program under node: its reader of zcurve's messages
// against messages built here byte by byte from the protocol's framing, its
// conversation against the table of cases that the C++ one is held to
// (tests/conversation_cases.txt), and the program with a stand-in canvas.
// Usage: node canvas_display_test.mjs PATH/canvas_display.js
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

// The program is a browser module (.js); node takes it as one under .mjs.
const folder = mkdtempSync(join(tmpdir(), 'zcurve-canvas-'));
const copy = join(folder, 'canvas_display.mjs');
copyFileSync(process.argv[2], copy);
const { MessageReader, Conversation, CanvasDisplay, placeWhole } = await import(pathToFileURL(copy).href);
rmSync(folder, { recursive: true });

// A message: the 4-byte little-endian length of type and body, the type, the body.
function frame(type, body = []) {
  const length = 1 + body.length;
  return [length & 0xff, (length >> 8) & 0xff, (length >> 16) & 0xff, length >>> 24, type, ...body];
}
const u16 = (v) => [v & 0xff, v >> 8];
const u32 = (v) => [v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, v >>> 24];
const palette = Array.from({ length: 48 }, (_, i) => (i * 5) & 0xff);
const hello = frame(0x01, [0x5a, 0x43, 0x44, 0x50, ...u16(1), ...u16(640), ...u16(480), ...palette]);
const pixels = (left, top, width, height, indices) =>
  frame(0x02, [...u16(left), ...u16(top), ...u16(width), ...u16(height), ...indices]);

function read(bytes) {
  const reader = new MessageReader();
  reader.feed(Uint8Array.from(bytes));
  const out = [];
  for (let m; (m = reader.next()) !== null;) {
    out.push(m);
    if (m.malformed) break;
  }
  return out;
}

test('well-formed messages are read, in any pieces', () => {
  const stream = [...hello, ...pixels(638, 479, 2, 1, [15, 0]), ...frame(0x03, u32(7)), ...frame(0x04)];
  const whole = read(stream);
  assert.deepEqual(whole.map((m) => m.type), [0x01, 0x02, 0x03, 0x04]);
  assert.equal(whole[0].version, 1);
  assert.deepEqual(Array.from(whole[0].palette[2]), [30, 35, 40]);
  assert.deepEqual([whole[1].left, whole[1].top, whole[1].width, whole[1].height], [638, 479, 2, 1]);
  assert.deepEqual(Array.from(whole[1].indices), [15, 0]);
  assert.equal(whole[2].serial, 7);
  const reader = new MessageReader();
  const types = [];
  for (const byte of stream) {
    reader.feed(Uint8Array.of(byte));
    for (let m; (m = reader.next()) !== null;) types.push(m.type);
  }
  assert.deepEqual(types, [0x01, 0x02, 0x03, 0x04]);
});

test('a hello of another version is read, to be answered with failed', () => {
  const [m] = read(frame(0x01, [0x5a, 0x43, 0x44, 0x50, ...u16(2)]));
  assert.equal(m.version, 2);
});

test('anything malformed is zcurve gone, from then on', () => {
  const cases = {
    'length 0': [0, 0, 0, 0],
    'length beyond the whole screen': u32(1 + 8 + 640 * 480 + 1),
    'another magic': frame(0x01, [0x5a, 0x43, 0x44, 0x51, ...u16(1), ...u16(640), ...u16(480), ...palette]),
    'another screen size': frame(0x01, [0x5a, 0x43, 0x44, 0x50, ...u16(1), ...u16(320), ...u16(200), ...palette]),
    'a short palette': frame(0x01, [0x5a, 0x43, 0x44, 0x50, ...u16(1), ...u16(640), ...u16(480), 0, 0]),
    'a message of the display (ready)': frame(0x81, u16(1)),
    'an unknown type': frame(0x05),
    'a rectangle past the right edge': pixels(639, 0, 2, 1, [0, 0]),
    'a rectangle past the bottom': pixels(0, 479, 1, 2, [0, 0]),
    'an empty rectangle': pixels(0, 0, 0, 1, []),
    'an index above 15': pixels(0, 0, 2, 1, [3, 16]),
    'fewer indices than the rectangle': pixels(0, 0, 2, 2, [1, 2, 3]),
    'a short present': frame(0x03, [1, 0, 0]),
    'a close with a body': frame(0x04, [0]),
  };
  for (const [name, bytes] of Object.entries(cases)) {
    const reader = new MessageReader();
    reader.feed(Uint8Array.from(bytes));
    assert.deepEqual(reader.next(), { malformed: true }, name);
    reader.feed(Uint8Array.from(frame(0x04)));
    assert.deepEqual(reader.next(), { malformed: true }, `${name}, then a good message`);
  }
});

// The table's cases: its head says how to read them.
function readCases() {
  const cases = [];
  const text = readFileSync(fileURLToPath(new URL('../conversation_cases.txt', import.meta.url)), 'utf8');
  for (const line of text.split('\n')) {
    if (line === '' || line.startsWith('#')) continue;
    if (line.startsWith('case ')) cases.push({ name: line.slice(5), period: 16, lines: [] });
    else if (line.startsWith('period ')) cases.at(-1).period = Number(line.slice(7));
    else cases.at(-1).lines.push(line);
  }
  return cases;
}

// The bytes of a "<" step's messages.
function messages(text) {
  const out = [];
  for (const part of text.split(' + ')) {
    const [word, ...rest] = part.split(' ');
    const n = rest.map(Number);
    if (word === 'hello') {
      const body = [0x5a, 0x43, 0x44, 0x50, ...u16(n[0])];
      out.push(...frame(0x01, n[0] === 1 ? [...body, ...u16(640), ...u16(480), ...palette] : body));
    } else if (word === 'pixels') {
      out.push(...pixels(n[0], n[1], n[2], n[3], new Array(n[2] * n[3]).fill(n[4])));
    } else if (word === 'present') {
      out.push(...frame(0x03, u32(n[0])));
    } else if (word === 'close') {
      out.push(...frame(0x04));
    } else if (word === 'bytes') {
      out.push(...rest.map((hex) => parseInt(hex, 16)));
    } else {
      assert.fail(`no such message: ${word}`);
    }
  }
  return Uint8Array.from(out);
}

// An effect as the table writes it.
function told(effect) {
  if (effect.kind === 'show') return 'show';
  if (effect.kind === 'giveBack') return 'give back';
  if (effect.kind === 'end') return `end ${effect.status}`;
  if (effect.kind === 'paint') {
    const a = effect.area;
    return `paint ${a.left} ${a.top} ${a.width} ${a.height}`;
  }
  const m = effect.message;
  const view = new DataView(m.buffer, m.byteOffset, m.length);
  assert.equal(view.getUint32(0, true), m.length - 4, 'one whole message');
  const body = m.subarray(5);
  switch (m[4]) {
    case 0x81: return 'ready';
    case 0x82: return `failed ${Buffer.from(body).toString()}`;
    case 0x83: return `presented ${view.getUint32(5, true)}`;
    case 0x84: return `input ${['', 'enter', 'escape', 'closed'][body[0]]}`;
    case 0x85: return 'closed';
    default: return `a message of type ${m[4]}`;
  }
}

function step(conversation, line) {
  const what = line.slice(2);
  if (line[0] === '<') return conversation.receive(messages(what));
  if (what === 'shown') return conversation.shown();
  if (what.startsWith('cannot show ')) return conversation.cannotShow(what.slice(12));
  if (what === 'key enter' || what === 'key escape') return conversation.key(what === 'key enter' ? 1 : 2);
  if (what === 'window closed') return conversation.closedByUser();
  if (what.startsWith('lost ')) return conversation.lost(what.slice(5));
  if (what === 'resized') return conversation.resized();
  if (what === 'abandon') return conversation.abandon();
  if (what.startsWith('time ')) return conversation.tick(Number(what.slice(5)));
  assert.fail(`no such event: ${what}`);
}

function due(conversation) {
  const deadline = conversation.deadline();
  if (deadline === null) return 'none';
  return deadline === -Infinity ? 'first' : String(deadline);
}

test('the conversation follows the table of cases', () => {
  const cases = readCases();
  assert.ok(cases.length >= 20, 'the table was not read');
  for (const one of cases) {
    const conversation = new Conversation('zcurve-test', one.period);
    let last = '(the start)';
    let expected = [];
    let got = [];
    const check = () => {
      assert.deepEqual(got, expected, `${one.name}: after ${last}`);
      expected = [];
      got = [];
    };
    for (const line of one.lines) {
      if (line[0] === '>') {
        expected.push(line.slice(2));
        continue;
      }
      check();
      if (line[0] === '?') {
        assert.equal(`due ${due(conversation)}`, line.slice(2), `${one.name}: after ${last}`);
        continue;
      }
      last = line;
      got = step(conversation, line).map(told);
    }
    check();
  }
});

test('the picture stands where the table of placements says', () => {
  const text = readFileSync(fileURLToPath(new URL('../placement_cases.txt', import.meta.url)), 'utf8');
  const rows = text.split('\n').filter((line) => line !== '' && !line.startsWith('#'));
  assert.ok(rows.length >= 10, 'the table was not read');
  for (const row of rows) {
    const [roomWidth, roomHeight, scale, left, top, width, height] = row.split('#')[0].trim().split(/ +/).map(Number);
    assert.deepEqual(placeWhole(roomWidth, roomHeight), { scale, left, top, width, height }, row);
  }
});

// A canvas that keeps what was put on it, and animation frames run on demand.
function stage() {
  const frames = [];
  globalThis.requestAnimationFrame = (callback) => frames.push(callback);
  const canvas = {
    hidden: true,
    put: null,
    getContext: () => ({
      createImageData: (w, h) => ({ data: new Uint8ClampedArray(w * h * 4) }),
      putImageData: (image) => {
        canvas.put = image.data;
      },
    }),
  };
  const told = [];
  const display = new CanvasDisplay(canvas, { told: (text) => told.push(text) });
  assert.equal(display.start(), true);
  const answers = () => Array.from(display.take(1 << 20));
  const refresh = () => frames.splice(0).forEach((callback, i) => callback(i));
  return { canvas, display, answers, refresh, told };
}

test('the conversation: ready, presented at the next animation frame, input, closed', () => {
  const { canvas, display, answers, refresh, told } = stage();
  display.receive(Uint8Array.from(hello));
  assert.deepEqual(answers(), frame(0x81, u16(1)));
  assert.equal(canvas.hidden, false);
  display.receive(Uint8Array.from([...pixels(1, 0, 1, 1, [2]), ...frame(0x03, u32(1))]));
  assert.equal(display.news(), 0, 'no answer before the frame is painted');
  refresh();
  assert.deepEqual(answers(), frame(0x83, u32(1)));
  // Pixel (1, 0) in palette entry 2, the rest in entry 0.
  assert.deepEqual(Array.from(canvas.put.subarray(0, 8)), [0, 5, 10, 255, 30, 35, 40, 255]);
  assert.match(told.at(-1), /^Frame 1 of 30 drawn: /);
  assert.equal(display.key({ key: 'Enter' }), true);
  assert.equal(display.key({ key: 'Escape' }), true);
  assert.equal(display.key({ key: 'a' }), false);
  assert.deepEqual(answers(), [...frame(0x84, [1]), ...frame(0x84, [2])]);
  display.receive(Uint8Array.from(frame(0x04)));
  assert.deepEqual(answers(), frame(0x85));
  assert.equal(canvas.hidden, true);
  assert.equal(display.news(), -1);
});

test('the conversation\'s end ends the display: the canvas hidden, nothing more to take', () => {
  const cases = {
    'a second hello': [...hello, ...hello],
    'malformed after hello': [...hello, 0, 0, 0, 0],
  };
  for (const [name, bytes] of Object.entries(cases)) {
    const { canvas, display, answers } = stage();
    display.receive(Uint8Array.from(bytes));
    answers();
    assert.equal(canvas.hidden, true, name);
    assert.equal(display.news(), -1, name);
  }
  const { display, answers } = stage();
  display.receive(Uint8Array.from(frame(0x01, [0x5a, 0x43, 0x44, 0x50, ...u16(2)])));
  const failed = answers();
  assert.equal(failed[4], 0x82);
  assert.equal(Buffer.from(failed.slice(5)).toString(),
    "display protocol version 2 is not spoken here: the page's canvas speaks version 1");
  assert.equal(display.news(), -1);
});
