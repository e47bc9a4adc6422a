// plotsvg's interactive page in a real browser: Debian's Chromium, headless,
// driven by puppeteer-core (pinned in package.json beside this file; it
// never downloads a browser). The pages are drawn from files this test
// writes, converted by rondelay where they are scatter plot files, and
// every number the readout shows is checked against the file's own values.
//
//   node page_test.js --plotsvg PATH --rondelay PATH --modules NODE_MODULES
//
// Exit code 77 (skipped) where Chromium or the node modules are missing
// (`make test` installs them when the package sources can be reached).
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const CHROMIUM = '/usr/bin/chromium';
const SKIPPED = 77;

function option(name) {
  const at = process.argv.indexOf('--' + name);
  if (at < 0 || at + 1 >= process.argv.length) {
    console.error('usage: node page_test.js --plotsvg PATH --rondelay PATH --modules NODE_MODULES');
    process.exit(2);
  }
  return path.resolve(process.argv[at + 1]);
}
const PLOTSVG = option('plotsvg');
const RONDELAY = option('rondelay');
const MODULES = option('modules');

if (!fs.existsSync(CHROMIUM)) {
  console.log('SKIP: ' + CHROMIUM + ' is missing (Debian package chromium, which `make test` installs)');
  process.exit(SKIPPED);
}
let puppeteer;
try {
  puppeteer = require(path.join(MODULES, 'puppeteer-core'));
} catch (error) {
  console.log('SKIP: puppeteer-core is not installed in ' + MODULES + ' (`make test` runs npm ci): ' + error.message);
  process.exit(SKIPPED);
}

// ---------------------------------------------------------------------------
// The files: a plot file and its two scatter plot files (rondelay, 0 degrees
// along +x counter-clockwise, and /alt: 0 up, clockwise), each drawn as a
// page.

// Two curves of 12 values in dB, at 0, 30, ..., 330 degrees; circles at
// -30, -20, -10 and 0 dB (min -40, step 10). No value lies at the centre,
// where a point has no angle.
const DB = [
  [-3, -12, -25, -8, -30.5, -15, -5, -22, -10, -28, -18, -6],
  [-1.5, -20, -9, -33, -4, -26, -14, -7, -35, -11, -2, -17],
];
// Two curves of 9 values; in the first, 1 2 3 4 lie on a line, so the
// picture keeps 1 and 4 and leaves 2 and 3 out; no three of the second do.
const PLAIN = [
  [0, 3, -2, 5, 1, 2, 3, 4, -4],
  [10, 8, 12, 7, 9.5, 11, 6, 13, 10],
];

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'plotsvg-page-'));

function plotFile(curves) {
  return [curves.length, curves[0].length, ...curves.flat()].join('\r\n') + '\r\n';
}

function run(program, args) {
  const r = childProcess.spawnSync(program, args, { cwd: work, stdio: ['ignore', 'pipe', 'pipe'], timeout: 60000 });
  assert.equal(r.status, 0, program + ' ' + args.join(' ') + ': ' + r.stdout + r.stderr);
}

fs.writeFileSync(path.join(work, 'db.dat'), plotFile(DB));
fs.writeFileSync(path.join(work, 'plain.dat'), plotFile(PLAIN));
run(RONDELAY, ['db.dat', 'polar.dat', '0', '-40', '4', '10', '0', '330']);
run(RONDELAY, ['db.dat', 'alt.dat', '0', '-40', '4', '10', '0', '330', '/alt']);
run(PLOTSVG, ['polar.dat', 'polar.html']);
run(PLOTSVG, ['alt.dat', 'alt.html']);
run(PLOTSVG, ['plain.dat', 'plain.html']);
// Named curves (the second past the list) on a narrower picture.
run(PLOTSVG, ['--names=E-plane', '--width=600', 'polar.dat', 'named.html']);

// ---------------------------------------------------------------------------
// The browser.

let browser;

before(async () => {
  browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    userDataDir: fs.mkdtempSync(path.join(work, 'profile-')),
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--hide-scrollbars'],
    timeout: 60000,
  });
});

after(async () => {
  if (browser) await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
});

function url(name) {
  return 'file://' + path.join(work, name);
}

async function open(name, { script = true } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1100, height: 1100 });
  await page.setJavaScriptEnabled(script);
  await page.goto(url(name), { waitUntil: 'load' });
  return page;
}

// Point j of data curve k (from 0) on the screen, and the curve's point count.
function vertex(page, k, j) {
  return page.evaluate((k, j) => {
    const svg = document.querySelector('#plot svg');
    const line = svg.querySelectorAll('g.data > g')[k].querySelector('polyline');
    const p = line.points.getItem(j);
    const s = new DOMPoint(p.x, p.y).matrixTransform(line.getScreenCTM());
    return { x: s.x, y: s.y, count: line.points.numberOfItems };
  }, k, j);
}

// The readout's text with the pointer at a screen point (null: none shown).
async function readoutAt(page, point) {
  await page.mouse.move(point.x, point.y);
  return page.$eval('#readout', (e) => (e.hidden ? null : e.textContent));
}

// The middle of the ring that marks the point read, on the screen.
function markerAt(page) {
  return page.$eval('#marker', (e) => {
    const box = e.getBoundingClientRect();
    return e.hidden ? null : { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  });
}

// How the drawing is shown: [scale, shift x, shift y] in the picture's px
// ([1, 0, 0]: the whole picture as drawn).
function view(page) {
  return page.$eval('#plot g.data', (data) => {
    const m = data.getCTM();
    return [m.a, m.e, m.f];
  });
}

function curveShown(page, k) {
  return page.evaluate((k) => getComputedStyle(document.querySelectorAll('#plot g.data > g')[k]).display !== 'none',
                       k);
}

function distance(a, b) {
  return Math.hypot(a.x - b.x, a.y - b.y);
}

function assertNear(actual, expected, tolerance, what) {
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual}, expected ${expected} +- ${tolerance}`);
}

// ---------------------------------------------------------------------------
// The readout.

test('a scatter file: the readout gives the curve, the angle and the value read against the circles', async () => {
  for (const name of ['polar.html', 'alt.html']) {
    const page = await open(name);
    for (let k = 0; k < 2; ++k) {
      for (let j = 0; j < 12; ++j) {
        const point = await vertex(page, k, j);
        assert.equal(point.count, 12, `${name}: every point of curve ${k + 1} is drawn`);
        const text = await readoutAt(page, point);
        const m = /^curve (\d+): angle ([0-9.]+)°, value (-?[0-9.]+)$/.exec(text);
        assert.ok(m, `${name}: curve ${k + 1} point ${j + 1}: "${text}"`);
        assert.equal(Number(m[1]), k + 1, `${name}: "${text}"`);
        // A hundredth of a px is 0.0014 dB here; the angle has one decimal.
        assertNear(Number(m[2]), 30 * j, 0.06, `${name}: "${text}": the angle`);
        assertNear(Number(m[3]), DB[k][j], 0.01, `${name}: "${text}": the value`);
        assert.ok(distance(await markerAt(page), point) < 0.5, `${name}: the ring marks the point`);
      }
    }
    // Away from every curve: no readout.
    const corner = await vertex(page, 0, 0);
    assert.equal(await readoutAt(page, { x: 5, y: 5 }), null, name);
    assert.notEqual(await readoutAt(page, corner), null, name);
    await page.mouse.move(corner.x + 300, 5);
    assert.equal(await page.$eval('#readout', (e) => e.hidden), true, name);
    await page.close();
  }
});

test('a plot file: the readout gives the index and the value, also of a point the picture left out', async () => {
  const page = await open('plain.html');
  for (let j = 0; j < 9; ++j) {
    const text = await readoutAt(page, await vertex(page, 1, j));
    const m = /^curve 2: index (\d+), value (-?[0-9.]+)$/.exec(text);
    assert.ok(m, `point ${j + 1}: "${text}"`);
    assert.equal(Number(m[1]), j + 1, text);
    // A hundredth of a px is 0.0002 here.
    assertNear(Number(m[2]), PLAIN[1][j], 0.002, text);
  }
  // Curve 1 is drawn through 7 points: 2 and 3 of 1 2 3 4 are left out,
  // and the readout still finds them on the line, at indexes 6 and 7.
  const one = await vertex(page, 0, 4), four = await vertex(page, 0, 5);
  assert.equal(one.count, 7);
  for (const [share, index, value] of [[1 / 3, 6, 2], [2 / 3, 7, 3], [0, 5, 1], [1, 8, 4]]) {
    const on = { x: one.x + share * (four.x - one.x), y: one.y + share * (four.y - one.y) };
    const text = await readoutAt(page, { x: on.x + 2, y: on.y - 3 });
    const m = /^curve 1: index (\d+), value (-?[0-9.]+)$/.exec(text);
    assert.ok(m, `index ${index}: "${text}"`);
    assert.ok(distance(await markerAt(page), on) < 0.5, `index ${index}: the ring marks the point on the line`);
    assert.equal(Number(m[1]), index, text);
    assertNear(Number(m[2]), value, 0.002, text);
  }
  await page.close();
});

// ---------------------------------------------------------------------------
// The view.

test('the wheel zooms about the pointer, a drag pans, 0 and a double click show the whole picture', async () => {
  const page = await open('polar.html');
  assert.deepEqual(await view(page), [1, 0, 0]);
  const p = await vertex(page, 0, 2), q = await vertex(page, 0, 5);
  // The pointer lies on whole screen px: near the point, not on it.
  const pointer = { x: Math.round(p.x), y: Math.round(p.y) };
  await page.mouse.move(pointer.x, pointer.y);
  await page.mouse.wheel({ deltaY: -300 });
  const p1 = await vertex(page, 0, 2), q1 = await vertex(page, 0, 5);
  const zoom = distance(p1, q1) / distance(p, q);
  assert.ok(zoom > 1.5, `zoomed in: ${zoom}`);
  assertNear((await view(page))[0], zoom, 1e-3, 'the scale');
  // What lay under the pointer still does: every point moved away from it
  // by the zoom.
  for (const [before, now] of [[p, p1], [q, q1]]) {
    assertNear(now.x - pointer.x, zoom * (before.x - pointer.x), 0.05, 'x from the pointer');
    assertNear(now.y - pointer.y, zoom * (before.y - pointer.y), 0.05, 'y from the pointer');
  }
  // Zoomed in, the readout still reads the same point.
  assert.match(await readoutAt(page, p1), /^curve 1: angle 60\.0°, value -25\.00/);

  await page.mouse.move(pointer.x, pointer.y);
  await page.mouse.down();
  await page.mouse.move(pointer.x + 40, pointer.y + 25, { steps: 5 });
  await page.mouse.up();
  const p2 = await vertex(page, 0, 2);
  assertNear(p2.x - p1.x, 40, 0.05, 'the drag moves the picture along in x');
  assertNear(p2.y - p1.y, 25, 0.05, 'and in y');
  assertNear((await view(page))[0], zoom, 1e-3, 'a drag does not zoom');

  await page.keyboard.press('0');
  assert.deepEqual(await view(page), [1, 0, 0]);
  assert.ok(distance(await vertex(page, 0, 2), p) < 0.01);

  await page.mouse.move(pointer.x, pointer.y);
  await page.mouse.wheel({ deltaY: -300 });
  assert.notDeepEqual(await view(page), [1, 0, 0]);
  await page.mouse.click(pointer.x + 3, pointer.y + 3, { count: 2 });
  assert.deepEqual(await view(page), [1, 0, 0]);

  // The legend stays where it is, whatever the view.
  const legend = () => page.$eval('#plot .legend', (g) => JSON.stringify(g.getBoundingClientRect()));
  const before = await legend();
  await page.mouse.wheel({ deltaY: -500 });
  assert.equal(await legend(), before);
  await page.close();
});

// ---------------------------------------------------------------------------
// The legend.

test('a click on a legend entry hides its curve, and another shows it again', async () => {
  const page = await open('polar.html');
  const entries = await page.$$('#plot .legend .entry');
  assert.equal(entries.length, 2);
  assert.equal(await page.evaluate((e) => e.textContent, entries[1]), 'curve 2');
  const point = await vertex(page, 1, 3);
  assert.match(await readoutAt(page, point), /^curve 2:/);

  await entries[1].click();
  assert.equal(await curveShown(page, 1), false);
  assert.equal(await curveShown(page, 0), true);
  assert.equal(await page.evaluate((e) => e.getAttribute('aria-checked'), entries[1]), 'false');
  const hidden = await readoutAt(page, point);
  assert.ok(hidden === null || !hidden.startsWith('curve 2'), `a hidden curve is not read: "${hidden}"`);

  await entries[1].click();
  assert.equal(await curveShown(page, 1), true);
  assert.match(await readoutAt(page, point), /^curve 2:/);
  await page.close();
});

test('the readout names a curve as the legend does, and reads the same at another width', async () => {
  const page = await open('named.html');
  const entries = await page.$$eval('#plot .legend .entry', (list) => list.map((e) => e.textContent));
  assert.deepEqual(entries, ['E-plane', 'curve 2']);
  for (let k = 0; k < 2; ++k) {
    for (const j of [1, 7]) {
      const point = await vertex(page, k, j);
      const text = await readoutAt(page, point);
      const m = /^(.+): angle ([0-9.]+)°, value (-?[0-9.]+)$/.exec(text);
      assert.ok(m, `curve ${k + 1} point ${j + 1}: "${text}"`);
      assert.equal(m[1], entries[k], `"${text}"`);
      assertNear(Number(m[2]), 30 * j, 0.06, `"${text}": the angle`);
      assertNear(Number(m[3]), DB[k][j], 0.01, `"${text}": the value`);
    }
  }
  await page.close();
});

test('keys alone reach every control: Tab to the legend entries, Enter and Space, + - arrows and 0', async () => {
  const page = await open('plain.html');
  const focused = () => page.evaluate(() => {
    const e = document.activeElement;
    return e.id === 'plot' ? 'plot' : e.classList.contains('entry') ? e.getAttribute('aria-label') : e.localName;
  });
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'plot');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'curve 1');
  await page.keyboard.press('Enter');
  assert.equal(await curveShown(page, 0), false);
  await page.keyboard.press('Space');
  assert.equal(await curveShown(page, 0), true);
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'curve 2');
  await page.keyboard.press('Space');
  assert.equal(await curveShown(page, 1), false);
  assert.equal(await curveShown(page, 0), true);
  await page.keyboard.press('Enter');
  assert.equal(await curveShown(page, 1), true);

  const middle = await page.$eval('#plot svg', (svg) => {
    const box = svg.viewBox.baseVal;
    return { x: box.x + box.width / 2, y: box.y + box.height / 2, w: box.width, h: box.height };
  });
  await page.keyboard.press('+');
  const [scale, x, y] = await view(page);
  assertNear(scale, 1.25, 1e-3, 'zoomed in by +');
  assertNear(x, middle.x - 1.25 * middle.x, 1e-3, 'about the middle');
  assertNear(y, middle.y - 1.25 * middle.y, 1e-3, 'about the middle');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowDown');
  const moved = await view(page);
  assertNear(moved[1], x - middle.w / 10, 1e-3, 'the view goes right: the drawing left');
  assertNear(moved[2], y - middle.h / 10, 1e-3, 'the view goes down: the drawing up');
  await page.keyboard.press('-');
  assertNear((await view(page))[0], 1, 1e-3, 'zoomed out by -');
  await page.keyboard.press('0');
  assert.deepEqual(await view(page), [1, 0, 0]);
  await page.close();
});

// ---------------------------------------------------------------------------
// The page on its own.

test('no request leaves the page', async () => {
  // Every request but the page's own is counted and stopped.
  async function requests(name, work) {
    const page = await browser.newPage();
    await page.setRequestInterception(true);
    const others = [];
    page.on('request', (request) => {
      if (request.url() === url(name)) {
        request.continue();
      } else {
        others.push(request.url());
        request.abort();
      }
    });
    await page.goto(url(name), { waitUntil: 'load' });
    await work(page);
    await page.close();
    return others;
  }
  const use = async (page) => {
    const point = await vertex(page, 0, 1);
    await readoutAt(page, point);
    await page.mouse.wheel({ deltaY: -200 });
    await page.click('#plot .legend .entry');
    await page.keyboard.press('0');
  };
  for (const name of ['polar.html', 'plain.html']) {
    assert.deepEqual(await requests(name, use), [], name);
  }
  // The count sees a request where a page makes one.
  const page = fs.readFileSync(path.join(work, 'plain.html'), 'utf8');
  fs.writeFileSync(path.join(work, 'asking.html'),
                   page.replace(/<meta http-equiv="Content-Security-Policy"[^>]*>/, '')
                       .replace('</figure>', '<img src="http://127.0.0.1:9/x.png" alt=""></figure>'));
  assert.deepEqual(await requests('asking.html', async () => {}), ['http://127.0.0.1:9/x.png']);
});

test('without script the page is the picture', async () => {
  const still = await open('polar.html', { script: false });
  assert.equal((await still.$$('#plot svg g.data polyline')).length, 2);
  assert.equal(await still.$eval('#keys', (e) => e.hidden), true, 'no help for what cannot happen');
  const box = await (await still.$('#plot')).boundingBox();
  assert.ok(box.width > 600 && box.height > 600, JSON.stringify(box));
  const picture = await still.screenshot({ clip: box });
  await still.close();

  const live = await open('polar.html');
  const scripted = await live.screenshot({ clip: box });
  await live.close();
  const blank = await browser.newPage();
  await blank.setViewport({ width: 1100, height: 1100 });
  await blank.setContent('<body style="background:#fff"></body>');
  const nothing = await blank.screenshot({ clip: box });
  await blank.close();

  // The same pixels as the page with its script, and far from blank.
  assert.ok(picture.equals(scripted), 'the static page looks as the scripted one');
  assert.ok(picture.length > 10 * nothing.length, `${picture.length} bytes against ${nothing.length} for a blank one`);
});
