// The program in headless Chromium, seen from outside as a person sees it: the boxes,
// the canvas's picture in screenshots, the page's title and fullscreen, the frames the
// page counts, the status the page shows at the end.
//
//     node program_e2e.js BUILD_WEB_DIR CASE
'use strict';
const assert = require('assert/strict');
const web = require('./web_session');

async function answerStartQuestion(page, how) {
  await web.waitForBox(page, 'Start FullScreen');
  assert.equal(await web.boxText(page), 'Would You Like To Run In FullScreen Mode?');
  if (how.key) {
    await web.holdKey(page, how.key);
  } else {
    await page.locator('dialog.vorngl-box .vorngl-box-button', {hasText: how.click}).click({delay: 100});
  }
}

async function canvasState(page) {
  return page.evaluate(() => {
    const canvases = Array.from(document.querySelectorAll('canvas.vorngl-window:not(.vorngl-hidden)'));
    return {
      canvases: canvases.map((canvas) => ({width: canvas.width, height: canvas.height,
                                           cssWidth: canvas.getBoundingClientRect().width,
                                           cssHeight: canvas.getBoundingClientRect().height})),
      fullscreen: document.fullscreenElement ? document.fullscreenElement.id : null,
      title: document.title,
    };
  });
}

async function endWithEscape(page) {
  await web.holdKey(page, 'Escape', {acrossFrames: true});
  assert.equal(await web.exitStatus(page), 0, 'Escape ends the program as the user ends it');
}

function assertDarkRedAt(shot, points, what) {
  for (const [x, y] of points) {
    assert.ok(web.isDarkRed(shot.at(x, y)), `${what}: dark red at ${x},${y}, not ${shot.at(x, y)}`);
  }
}

function assertBlackAt(shot, points, what) {
  for (const [x, y] of points) {
    assert.ok(web.isBlack(shot.at(x, y)), `${what}: black at ${x},${y}, not ${shot.at(x, y)}`);
  }
}

// Yes takes the fullscreen window, No the framed one, by key or by click: the key
// press and the click are the user activation the browser's fullscreen needs.
function startQuestionCase(how, fullscreen) {
  return async ({browser, server}) => {
    const {page} = await web.openProgram(browser, server);
    await answerStartQuestion(page, how);
    await web.waitForFrames(page, 0);
    const state = await canvasState(page);
    assert.equal(state.fullscreen, fullscreen ? 'vorngl-screen' : null);
    assert.deepEqual(state.canvases.map((canvas) => [canvas.width, canvas.height]), [[1024, 768]]);
    assert.equal(state.title, "Vorn's OpenGL Framework");
    await endWithEscape(page);
  };
}

const cases = {
  yes_by_key: startQuestionCase({key: 'y'}, true),
  no_by_key: startQuestionCase({key: 'n'}, false),
  yes_by_click: startQuestionCase({click: 'Yes'}, true),
  no_by_click: startQuestionCase({click: 'No'}, false),

  // The framed window is the 1024 x 768 canvas, dark red to its corners.
  async windowed_picture({browser, server}) {
    const {page} = await web.openProgram(browser, server);
    await answerStartQuestion(page, {key: 'n'});
    await web.waitForFrames(page, 0);
    const shot = await web.screenPixels(page);
    assertDarkRedAt(shot, [[1, 1], [1022, 1], [1, 766], [1022, 766], [512, 384]], 'the window');
    assert.ok(!web.isDarkRed(shot.at(1030, 384)) && !web.isDarkRed(shot.at(512, 774)), 'nothing beyond 1024 x 768');
    await endWithEscape(page);
  },

  // F1: the 640 x 480 mode, shown over the whole 1280 x 1024 screen at twice its size
  // with black bars above and below; F1 again: the 640 x 480 framed window.
  async fullscreen_toggle({browser, server}) {
    const {page} = await web.openProgram(browser, server);
    await answerStartQuestion(page, {key: 'n'});
    await web.waitForFrames(page, 0);
    let shown = await web.frames(page);
    await web.holdKey(page, 'F1', {acrossFrames: true});
    await page.waitForFunction(() => document.fullscreenElement !== null, null, {timeout: 30000});
    await web.waitForFrames(page, shown);
    let state = await canvasState(page);
    assert.deepEqual(state.canvases.map((canvas) => [canvas.width, canvas.height]), [[640, 480]]);
    let shot = await web.screenPixels(page);
    assertBlackAt(shot, [[640, 10], [640, 1013]], 'the bars');
    assertDarkRedAt(shot, [[2, 34], [1277, 34], [640, 512], [2, 989], [1277, 989]], 'the scaled picture');

    shown = await web.frames(page);
    await web.holdKey(page, 'F1', {acrossFrames: true});
    await page.waitForFunction(() => document.fullscreenElement === null, null, {timeout: 30000});
    await web.waitForFrames(page, shown);
    state = await canvasState(page);
    assert.deepEqual(state.canvases.map((canvas) => [canvas.width, canvas.height, canvas.cssWidth]),
                     [[640, 480, 640]]);
    shot = await web.screenPixels(page);
    assertDarkRedAt(shot, [[1, 1], [638, 478]], 'the framed window');
    assert.ok(!web.isDarkRed(shot.at(700, 300)), 'nothing beyond 640 x 480');
    await endWithEscape(page);
  },

  // The browser leaves fullscreen itself on its Escape: the program goes on, its
  // 1024 x 768 picture unscaled in the page, and the next F1 opens the framed window.
  async browser_leaves_fullscreen({browser, server}) {
    const {page} = await web.openProgram(browser, server);
    await answerStartQuestion(page, {key: 'y'});
    await page.waitForFunction(() => document.fullscreenElement !== null, null, {timeout: 30000});
    await web.waitForFrames(page, 0);
    await page.evaluate(() => document.exitFullscreen());
    await page.waitForFunction(() => document.fullscreenElement === null, null, {timeout: 30000});
    let shown = await web.frames(page);
    await web.waitForFrames(page, shown);
    let state = await canvasState(page);
    assert.deepEqual(state.canvases.map((canvas) => [canvas.width, canvas.cssWidth]), [[1024, 1024]]);
    shown = await web.frames(page);
    await web.holdKey(page, 'F1', {acrossFrames: true});
    await page.waitForFunction(() => {
      const canvas = document.querySelector('canvas.vorngl-window:not(.vorngl-hidden)');
      return canvas && canvas.width === 640;
    }, null, {timeout: 30000});
    await web.waitForFrames(page, shown);
    state = await canvasState(page);
    assert.equal(state.fullscreen, null, 'the framed window, with no fullscreen to leave');
    await endWithEscape(page);
  },

  // A tab brought to the front over the program's hides it: no frames until it shows.
  async hidden_tab({server}) {
    const browser = await web.PlainChromium.start();
    try {
      const program = await browser.newTab(`${server.origin}/vorngl.html`);
      await program.waitFor("document.querySelector('dialog.vorngl-box[open]') !== null", 'the start question');
      await program.holdKey('n', 'KeyN', 78);
      await program.waitFor('(window.vornglFrames || 0) >= 3', 'the first frames');
      const cover = await browser.newTab(`${server.origin}/vorngl.html?cover`);
      await cover.bringToFront();
      await program.waitFor("document.visibilityState === 'hidden'", 'the program hidden');
      const hidden = await program.evaluate('window.vornglFrames');
      await new Promise((done) => setTimeout(done, 1000));
      assert.equal(await program.evaluate('window.vornglFrames'), hidden, 'no frame while the tab is hidden');
      await program.bringToFront();
      await program.waitFor(`window.vornglFrames >= ${hidden + 3}`, 'frames once shown');
      await program.holdKey('Escape', 'Escape', 27, {acrossFrames: true});
      await program.waitFor('window.vornglExitStatus !== undefined', 'the end');
      assert.equal(await program.evaluate('window.vornglExitStatus'), 0);
    } finally {
      await browser.close();
    }
  },

  // Half a minute with no key or button: the window is asked about the screen saver,
  // swallows the command, and the page holds a Screen Wake Lock.
  async screen_saver({browser, server}) {
    const {page} = await web.openProgram(browser, server);
    await answerStartQuestion(page, {key: 'n'});
    await web.waitForFrames(page, 0);
    assert.notEqual(await page.evaluate(() => window.vornglWakeLockHeld), true, 'no lock before the question');
    await page.waitForFunction(() => window.vornglWakeLockHeld === true, null, {timeout: 90000});
    await endWithEscape(page);
  },

  // Without WebGL the core's own box says which step failed, and the status is 1.
  async no_webgl({server}) {
    const browser = await web.launch({webgl: false});
    try {
      const {page} = await web.openProgram(browser, server);
      await answerStartQuestion(page, {key: 'n'});
      await web.waitForBox(page, 'Error');
      assert.equal(await web.boxText(page), "Cant't create a GL rendering context.");
      await web.holdKey(page, 'Enter');
      assert.equal(await web.exitStatus(page), 1);
      assert.equal(await web.frames(page), 0);
    } finally {
      await browser.close();
    }
  },

  // Closing the page asks the window to close: the teardown runs before the page
  // goes, and the page's report says the program ended as a user ends it, its
  // windows gone.
  async page_closed({browser, server}) {
    const {page} = await web.openProgram(browser, server, '?report-end=/ended');
    await answerStartQuestion(page, {key: 'n'});
    await web.waitForFrames(page, 0);
    await page.close();
    assert.deepEqual(await server.nextReport(), {status: 0, windows: 0, fullscreen: false});
  },
};

async function main() {
  const [root, name] = process.argv.slice(2);
  if (!cases[name]) {
    console.error(`usage: program_e2e.js BUILD_WEB_DIR CASE (one of: ${Object.keys(cases).join(', ')})`);
    process.exit(2);
  }
  const server = await web.startServer(require('path').resolve(root));
  const browser = await web.launch();
  try {
    await cases[name]({browser, server});
    console.log(`${name}: passed`);
  } finally {
    await browser.close();
    await server.close();
  }
}

if (process.argv[2] === '--list') {
  console.log(Object.keys(cases).join('\n'));
} else {
  main().catch((error) => {
    console.error(error.stack || error);
    process.exit(1);
  });
}
