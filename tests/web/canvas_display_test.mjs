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
const { MessageReader, Conversation, CanvasDisplay, placeWhole, survey, depiction } = await import(pathToFileURL(copy).href);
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

// A canvas that keeps what was put on it, and animation frames run on
// demand, each at the time given, by default 16 ms after the last.
function stage(still = false) {
  const frames = [];
  globalThis.requestAnimationFrame = (callback) => frames.push(callback);
  const canvas = {
    hidden: true,
    put: null,
    puts: 0,
    getContext: () => ({
      createImageData: (w, h) => ({ data: new Uint8ClampedArray(w * h * 4) }),
      putImageData: (image) => {
        canvas.put = image.data;
        canvas.puts += 1;
      },
    }),
  };
  const told = [];
  const ended = [];
  const display = new CanvasDisplay(canvas, {
    told: (text) => told.push(text), ended: (status) => ended.push(status), still: () => still,
  });
  assert.equal(display.start(), true);
  const answers = () => Array.from(display.take(1 << 20));
  let now = 0;
  const refresh = (time = now + 16) => {
    now = time;
    frames.splice(0).forEach((callback) => callback(time));
  };
  return { canvas, display, answers, refresh, told, ended };
}

test('the conversation: ready, presented at the next animation frame, input, closed', () => {
  const { canvas, display, answers, refresh, told, ended } = stage();
  display.receive(Uint8Array.from(hello));
  assert.deepEqual(answers(), frame(0x81, u16(1)));
  assert.equal(canvas.hidden, false);
  display.receive(Uint8Array.from([...pixels(1, 0, 1, 1, [2]), ...frame(0x03, u32(1))]));
  assert.equal(display.news(), 0, 'no answer before the frame is painted');
  refresh();
  assert.deepEqual(answers(), frame(0x83, u32(1)));
  // Pixel (1, 0) in palette entry 2, the rest in entry 0.
  assert.deepEqual(Array.from(canvas.put.subarray(0, 8)), [0, 5, 10, 255, 30, 35, 40, 255]);
  assert.equal(told.at(-1), 'Frame 1 of 30 drawn on black: edges in black, unseen on black; 1 point in green.');
  assert.equal(display.key({ key: 'Enter' }), true);
  assert.equal(display.key({ key: 'Escape' }), true);
  assert.equal(display.key({ key: 'a' }), false);
  assert.deepEqual(answers(), [...frame(0x84, [1]), ...frame(0x84, [2])]);
  display.receive(Uint8Array.from(frame(0x04)));
  assert.deepEqual(answers(), frame(0x85));
  assert.equal(canvas.hidden, true);
  assert.equal(display.news(), -1);
  // The hidden picture is described no more.
  assert.equal(told.at(-1), '');
  assert.deepEqual(ended, [0]);
});

test('zcurve stopping the display hides the picture and ends it as gone', () => {
  const { canvas, display, refresh, told, ended } = stage();
  display.receive(Uint8Array.from([...hello, ...frame(0x03, u32(1))]));
  display.stop();
  assert.equal(canvas.hidden, true);
  assert.equal(told.at(-1), '');
  assert.deepEqual(ended, [1]);
  // The frame asked for before is painted no more.
  refresh();
  assert.equal(display.frames, 0);
});

test('each frame is answered in an animation frame of its own, later than the last', () => {
  const { display, answers, refresh } = stage();
  display.receive(Uint8Array.from([...hello, ...frame(0x03, u32(1))]));
  answers();
  refresh(100);
  assert.deepEqual(answers(), frame(0x83, u32(1)));
  display.receive(Uint8Array.from(frame(0x03, u32(2))));
  // An animation frame of the same time, as Chromium at times runs one,
  // is not the next frame's.
  refresh(100);
  assert.equal(display.news(), 0);
  refresh(116);
  assert.deepEqual(answers(), frame(0x83, u32(2)));
  assert.equal(display.frames, 2);
});

test('still, the frames are answered as they come and the finished picture alone is painted', () => {
  const { canvas, display, answers } = stage(true);
  display.receive(Uint8Array.from(hello));
  answers();
  const shown = canvas.puts;
  for (let serial = 1; serial <= 30; ++serial) {
    display.receive(Uint8Array.from([...pixels(serial, 0, 1, 1, [9]), ...frame(0x03, u32(serial))]));
    assert.deepEqual(answers(), frame(0x83, u32(serial)), `frame ${serial}`);
    assert.equal(canvas.puts, shown + (serial === 30 ? 1 : 0), `frame ${serial}`);
  }
  // Pixel (30, 0) of the finished picture is in palette entry 9.
  assert.deepEqual(Array.from(canvas.put.subarray(4 * 30, 4 * 31)), [135, 140, 145, 255]);
});

// The picture as zcurve draws it, modelled apart from the display: frame k
// draws its right and bottom edges in the frame colour (red in every tenth)
// and then point k, each over what was there. A point shows while no later
// edge has covered it and its colour differs from what it was drawn on.
// The points' pixels are those of the C++ model (tests/picture_model.h).
const kPoints = [...readFileSync(fileURLToPath(new URL('../picture_model.h', import.meta.url)), 'utf8')
  .split('kPointPixels')[1].split('}};')[0].matchAll(/\{(\d+), (\d+)\}/g)].map((m) => [Number(m[1]), Number(m[2])]);

function* modelFrames(frameColour, pointColour) {
  const screen = new Uint8Array(640 * 480);
  const points = [];
  const draw = (x, y, colour) => {
    for (const point of points) if (point.at === y * 640 + x) point.covered = true;
    screen[y * 640 + x] = colour;
  };
  const edges = [];
  const facts = () => {
    const seen = points.filter((point) => !point.covered && point.under !== pointColour).length;
    return { edges: [...edges], seen, colours: seen > 0 ? [pointColour] : [] };
  };
  yield { screen, facts: facts() };
  for (let k = 1; k <= 30; ++k) {
    const colour = k % 10 === 0 ? 4 : frameColour;
    const corner = 200 + 2 * k;
    for (let j = 2 * k; j <= corner; ++j) draw(corner, j, colour);
    for (let j = 2 * k; j <= corner; ++j) draw(j, corner, colour);
    edges.push(colour);
    const [x, y] = kPoints[k - 1];
    const under = screen[y * 640 + x];
    draw(x, y, pointColour);
    points.push({ at: y * 640 + x, under, covered: false });
    yield { screen, facts: facts() };
  }
}

test('what the text alternative tells is true of every colour pair after every frame', () => {
  assert.equal(kPoints.length, 30, 'the model\'s points were not read');
  for (let frameColour = 0; frameColour < 16; ++frameColour) {
    for (let pointColour = 0; pointColour < 16; ++pointColour) {
      let frames = 0;
      for (const { screen, facts } of modelFrames(frameColour, pointColour)) {
        assert.deepEqual(survey(screen, frames), facts, `colours ${frameColour} and ${pointColour}, frame ${frames}`);
        frames += 1;
      }
    }
  }
});

test('the text alternative\'s words', () => {
  // Seven points lie on edges drawn in the frame colour: 4, 6, 9, 11, 12,
  // 13 and 17; by frame 7, points 4 and 6.
  const finished = 'The finished picture, 30 frames on black, each a square two pixels further down and right: ';
  const cases = [
    [9, 14, 30, `${finished}edges in light blue, those of frames 10, 20 and 30 in red; 30 points in yellow. Press Enter to go on.`],
    [14, 14, 30, `${finished}edges in yellow, those of frames 10, 20 and 30 in red; 23 of the 30 points in yellow, the other 7 drawn in the colour under it. Press Enter to go on.`],
    [14, 14, 7, 'Frame 7 of 30 drawn on black: edges in yellow; 5 of the 7 points in yellow, the other 2 drawn in the colour under it.'],
    [14, 14, 4, 'Frame 4 of 30 drawn on black: edges in yellow; 3 of the 4 points in yellow, the other one drawn in the colour under it.'],
    [4, 4, 30, `${finished}edges in red; 23 of the 30 points in red, the other 7 drawn in the colour under it. Press Enter to go on.`],
    [9, 0, 30, `${finished}edges in light blue, those of frames 10, 20 and 30 in red; 7 of the 30 points in black, the other 23 drawn in the colour under it. Press Enter to go on.`],
    [0, 0, 30, `${finished}edges in black, unseen on black, those of frames 10, 20 and 30 in red; none of the 30 points shows, each drawn in the colour under it. Press Enter to go on.`],
    [0, 0, 1, 'Frame 1 of 30 drawn on black: edges in black, unseen on black; the point does not show, drawn in the colour under it.'],
    [0, 15, 10, 'Frame 10 of 30 drawn on black: edges in black, unseen on black, that of frame 10 in red; 10 points in white.'],
    [2, 5, 1, 'Frame 1 of 30 drawn on black: edges in green; 1 point in magenta.'],
    [2, 5, 0, 'The picture: a black screen; the frames are about to be drawn.'],
  ];
  for (const [frameColour, pointColour, frames, words] of cases) {
    let n = 0;
    for (const { screen } of modelFrames(frameColour, pointColour)) {
      if (n++ === frames) assert.equal(depiction(survey(screen, frames), frames), words, `${frameColour} ${pointColour} ${frames}`);
    }
  }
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
