// What every web test needs: the build's files served on 127.0.0.1 at a free port,
// Debian's Chromium (the chromium on PATH, or VORNGL_CHROMIUM) started headless by
// playwright-core, and a page of the program driven as a person drives it: keys held
// across frames, clicks, and the screen read from screenshots.
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const http = require('http');
const path = require('path');
const {chromium} = require('playwright-core');

const mimeTypes = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                   '.png': 'image/png', '.json': 'application/json'};

// The folder's files, and what pages post to /ended (the program's end report).
function startServer(root) {
  const reports = [];
  const waiters = [];
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    if (request.method === 'POST' && url.pathname === '/ended') {
      let body = '';
      request.on('data', (chunk) => { body += chunk; });
      request.on('end', () => {
        reports.push(JSON.parse(body));
        waiters.splice(0).forEach((resolve) => resolve());
        response.end();
      });
      return;
    }
    const file = path.join(root, path.normalize(decodeURIComponent(url.pathname)));
    if (!file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, {'Content-Type': mimeTypes[path.extname(file)] || 'application/octet-stream',
                             'Cache-Control': 'no-store'});
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        origin: `http://127.0.0.1:${server.address().port}`,
        reports,
        nextReport: () => new Promise((done) => { if (reports.length) done(); else waiters.push(done); })
                            .then(() => reports.shift()),
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

function findChromium() {
  if (process.env.VORNGL_CHROMIUM) return process.env.VORNGL_CHROMIUM;
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(folder, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch (absent) { /* next */ }
    }
  }
  throw new Error('no chromium on PATH (Debian: apt-get install chromium), nor VORNGL_CHROMIUM');
}

// The machine's network is closed: Chromium's own connections stay off.
const quietFlags = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                    '--disable-component-update', '--disable-sync'];

async function launch({webgl = true} = {}) {
  const args = quietFlags.slice();
  if (!webgl) args.push('--disable-3d-apis');
  return chromium.launch({executablePath: findChromium(), headless: true, args});
}

// Chromium started as a person starts it, with a debugging port, and driven over the
// DevTools protocol itself: a page playwright-core attaches to stays "visible" when
// another tab covers it, so the test of a hidden tab goes without it. Needs Node's
// WebSocket (Node 22, or Node 20 with --experimental-websocket).
class PlainChromium {
  static async start() {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vorngl-chromium-'));
    const args = ['--headless', `--user-data-dir=${profile}`, '--remote-debugging-port=0',
                  '--window-size=1280,1024', ...quietFlags];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // Chromium refuses root otherwise
    // A process group of its own, so that its helper processes end with it.
    const child = childProcess.spawn(findChromium(), [...args, 'about:blank'],
                                     {stdio: ['ignore', 'ignore', 'pipe'], detached: true});
    const endpoint = await new Promise((resolve, reject) => {
      let seen = '';
      child.stderr.on('data', (chunk) => {
        seen += chunk;
        const found = /DevTools listening on (ws:\S+)/.exec(seen);
        if (found) resolve(found[1]);
      });
      child.on('exit', (code) => reject(new Error(`chromium ended (${code}) before it listened: ${seen}`)));
    });
    return new PlainChromium(child, profile, `http://${new URL(endpoint).host}`);
  }

  constructor(child, profile, base) {
    Object.assign(this, {child, profile, base});
  }

  async newTab(url) {
    const response = await fetch(`${this.base}/json/new?${encodeURIComponent(url)}`, {method: 'PUT'});
    const target = await response.json();
    const socket = new WebSocket(target.webSocketDebuggerUrl);
    await new Promise((resolve, reject) => { socket.onopen = resolve; socket.onerror = reject; });
    return new PlainTab(this, target.id, socket);
  }

  async close() {
    const ended = new Promise((done) => (this.child.exitCode !== null ? done() : this.child.on('exit', done)));
    try {
      process.kill(-this.child.pid, 'SIGTERM');
    } catch (gone) { /* ended already */ }
    await ended;
    // Chromium's helper processes may still write there a moment after the browser ends.
    try {
      fs.rmSync(this.profile, {recursive: true, force: true, maxRetries: 20, retryDelay: 100});
    } catch (error) {
      console.log(`left ${this.profile}: ${error.message}`);
    }
  }
}

class PlainTab {
  constructor(chromium, id, socket) {
    Object.assign(this, {chromium, id, socket, next: 1, pending: new Map()});
    socket.onmessage = (message) => {
      const reply = JSON.parse(message.data);
      const waiting = this.pending.get(reply.id);
      if (!waiting) return;
      this.pending.delete(reply.id);
      if (reply.error) waiting.reject(new Error(reply.error.message));
      else waiting.resolve(reply.result);
    };
  }

  send(method, params = {}) {
    const id = this.next++;
    this.socket.send(JSON.stringify({id, method, params}));
    return new Promise((resolve, reject) => this.pending.set(id, {resolve, reject}));
  }

  async evaluate(expression) {
    const {result} = await this.send('Runtime.evaluate', {expression, returnByValue: true, awaitPromise: true});
    return result.value;
  }

  async waitFor(expression, what) {
    for (const deadline = Date.now() + 30000; Date.now() < deadline;) {
      if (await this.evaluate(expression)) return;
      await new Promise((done) => setTimeout(done, 50));
    }
    throw new Error(`timed out waiting for ${what || expression}`);
  }

  async bringToFront() {
    await fetch(`${this.chromium.base}/json/activate/${this.id}`);
  }

  // A key held as a person holds it (holdKey above).
  async holdKey(key, code, keyCode, {acrossFrames = false, milliseconds = 150} = {}) {
    const text = key.length === 1 ? key : undefined;
    const since = await this.evaluate('window.vornglFrames || 0');
    await this.send('Input.dispatchKeyEvent', {type: text ? 'keyDown' : 'rawKeyDown', key, code, text,
                                               windowsVirtualKeyCode: keyCode});
    await new Promise((done) => setTimeout(done, milliseconds));
    if (acrossFrames) {
      await this.waitFor(`(window.vornglFrames || 0) >= ${since + 2} || window.vornglExitStatus !== undefined`,
                         'two frames with the key down');
    }
    await this.send('Input.dispatchKeyEvent', {type: 'keyUp', key, code, windowsVirtualKeyCode: keyCode});
  }
}

// A person's key press: down, held a while, up. A key for the program's window is
// held until the program has drawn two frames with it down (the program looks at its
// keys once a frame, and a loaded machine may draw fewer than one in the time a
// person holds a key), or until the program ended on it; a box's key needs no frame,
// as no frame comes while it is up.
async function holdKey(page, key, {acrossFrames = false, milliseconds = 150} = {}) {
  const since = await frames(page);
  await page.keyboard.down(key);
  await page.waitForTimeout(milliseconds);
  if (acrossFrames) {
    await page.waitForFunction((from) => (window.vornglFrames || 0) >= from + 2 || window.vornglExitStatus !== undefined,
                               since, {timeout: 30000});
  }
  await page.keyboard.up(key);
}

async function openProgram(browser, server, query = '') {
  const context = await browser.newContext({viewport: {width: 1280, height: 1024}});
  const page = await context.newPage();
  const messages = [];
  page.on('console', (message) => messages.push(message.text()));
  page.on('pageerror', (error) => messages.push('page error: ' + error.message));
  await page.goto(`${server.origin}/vorngl.html${query}`);
  return {page, context, messages};
}

async function waitForBox(page, caption) {
  const box = page.locator('dialog.vorngl-box[open]');
  await box.waitFor({state: 'visible', timeout: 30000});
  if (caption !== undefined) {
    await page.waitForFunction((wanted) => {
      const shown = document.querySelector('dialog.vorngl-box[open] .vorngl-box-caption span');
      return shown && shown.textContent === wanted;
    }, caption, {timeout: 30000});
  }
  return box;
}

async function boxText(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll('dialog.vorngl-box[open] .vorngl-box-line'))
                                  .map((line) => line.textContent).join(' '));
}

async function frames(page) {
  return page.evaluate(() => window.vornglFrames || 0);
}

// Waits until the program has shown `count` more frames than `since`.
async function waitForFrames(page, since, count = 3) {
  await page.waitForFunction(([from, more]) => (window.vornglFrames || 0) >= from + more, [since, count],
                             {timeout: 30000});
}

async function exitStatus(page) {
  await page.waitForFunction(() => window.vornglExitStatus !== undefined, null, {timeout: 30000});
  return page.evaluate(() => window.vornglExitStatus);
}

// The pixels of a screenshot, decoded by the browser itself: {width, height, at(x, y) -> [r, g, b]}.
async function screenPixels(page, options = {}) {
  const png = await page.screenshot(options);
  const decoder = await page.context().newPage();
  const decoded = await decoder.evaluate(async (data) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + data;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    return {width: image.width, height: image.height,
            data: Array.from(context.getImageData(0, 0, image.width, image.height).data)};
  }, png.toString('base64'));
  await decoder.close();
  return {
    width: decoded.width,
    height: decoded.height,
    png,
    at(x, y) {
      const offset = (y * decoded.width + x) * 4;
      return decoded.data.slice(offset, offset + 3);
    },
  };
}

// The scene's clear colour, dark red (0.5, 0, 0), as a screenshot shows it.
function isDarkRed([red, green, blue]) {
  return Math.abs(red - 128) <= 3 && green <= 3 && blue <= 3;
}

function isBlack([red, green, blue]) {
  return red <= 3 && green <= 3 && blue <= 3;
}

module.exports = {startServer, launch, PlainChromium, openProgram, holdKey, waitForBox, boxText, frames, waitForFrames,
                  exitStatus, screenPixels, isDarkRed, isBlack, findChromium};
