// scripts/bench --web: the web program against the same frame on Emscripten's GLFW,
// in Debian's headless Chromium (SwiftShader's WebGL), driven over the DevTools
// protocol. For each: the download (gzip -9 of the page, script and module), the
// time from the start to the first frame (the program's question shows first: from
// the start to the question, and from the answer to the frame), the main thread's
// work per frame and the frame interval while drawing, and the main thread's work
// per second while the tab is hidden. Medians of the rounds.
//
//     node run_bench.js BUILD_DIR [--rounds N]
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const web = require('../../tests/web/web_session');

const programs = [
  {name: 'vorngl (web layer)', page: 'vorngl.html', files: ['vorngl.html', 'vorngl.js', 'vorngl.wasm'], asks: true},
  {name: 'Emscripten GLFW', page: 'glfw_frame.html', files: ['glfw_frame.html', 'glfw_frame.js', 'glfw_frame.wasm'],
   asks: false},
];

const sleep = (milliseconds) => new Promise((done) => setTimeout(done, milliseconds));
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

function downloadBytes(root, files) {
  return files.reduce((sum, file) => sum + zlib.gzipSync(fs.readFileSync(path.join(root, file)), {level: 9}).length, 0);
}

async function taskSeconds(tab) {
  const {metrics} = await tab.send('Performance.getMetrics');
  return metrics.find((metric) => metric.name === 'TaskDuration').value;
}

// The moment the question's dialog opened and the answer's key went down, as the page's clock says.
const watchScript = `
  window.vornglBench = {};
  new MutationObserver(() => {
    if (!window.vornglBench.askedAt && document.querySelector('dialog.vorngl-box[open]')) {
      window.vornglBench.askedAt = performance.now();
    }
  }).observe(document, {subtree: true, childList: true, attributes: true});
  window.addEventListener('keydown', () => {
    if (!window.vornglBench.answeredAt) window.vornglBench.answeredAt = performance.now();
  }, true);`;

async function measureOnce(browser, origin, program) {
  const tab = await browser.newTab('about:blank');
  await tab.send('Page.enable');
  await tab.send('Performance.enable');
  await tab.send('Page.addScriptToEvaluateOnNewDocument', {source: watchScript});
  await tab.send('Page.navigate', {url: `${origin}/${program.page}`});
  const result = {};
  if (program.asks) {
    await tab.waitFor("document.querySelector('dialog.vorngl-box[open]') !== null", 'the question');
    await tab.holdKey('n', 'KeyN', 78);
  }
  await tab.waitFor('(window.vornglFrames || 0) >= 1', 'the first frame');
  const times = await tab.evaluate('({first: window.vornglFirstFrameAt, ...window.vornglBench})');
  if (program.asks) {
    result.startToQuestion = times.askedAt;
    result.answerToFrame = times.first - times.answeredAt;
  } else {
    result.startToFrame = times.first;
  }
  await tab.waitFor('window.vornglFrames >= 30', 'the warm-up');
  const drawnFrom = await tab.evaluate('[window.vornglFrames, performance.now()]');
  const workFrom = await taskSeconds(tab);
  await sleep(3000);
  const drawnTo = await tab.evaluate('[window.vornglFrames, performance.now()]');
  const workTo = await taskSeconds(tab);
  const frames = drawnTo[0] - drawnFrom[0];
  result.frameMs = (drawnTo[1] - drawnFrom[1]) / frames;
  result.workPerFrameMs = ((workTo - workFrom) * 1000) / frames;

  const cover = await browser.newTab('about:blank');
  await cover.bringToFront();
  await tab.waitFor("document.visibilityState === 'hidden'", 'the tab hidden');
  await sleep(500);
  const hiddenFrom = [await tab.evaluate('window.vornglFrames'), await taskSeconds(tab)];
  await sleep(3000);
  const hiddenTo = [await tab.evaluate('window.vornglFrames'), await taskSeconds(tab)];
  result.hiddenFrames = hiddenTo[0] - hiddenFrom[0];
  result.hiddenWorkMsPerSecond = ((hiddenTo[1] - hiddenFrom[1]) * 1000) / 3;
  await tab.bringToFront();
  await tab.send('Page.close');
  await cover.send('Page.close');
  return result;
}

function format(value, digits = 1) {
  return value === undefined ? '' : value.toFixed(digits);
}

async function main() {
  const root = path.resolve(process.argv[2]);
  const roundsAt = process.argv.indexOf('--rounds');
  const rounds = roundsAt > 0 ? Number(process.argv[roundsAt + 1]) : 3;
  const server = await web.startServer(root);
  const rows = [];
  for (const program of programs) {
    const measured = [];
    for (let round = 0; round < rounds; ++round) {
      const browser = await web.PlainChromium.start();
      try {
        measured.push(await measureOnce(browser, server.origin, program));
      } finally {
        await browser.close();
      }
    }
    const of = (key) => (measured[0][key] === undefined ? undefined : median(measured.map((one) => one[key])));
    const start = program.asks ? `${format(of('startToQuestion'), 0)} to the question, ` +
                                 `${format(of('answerToFrame'), 0)} answer to frame`
                               : `${format(of('startToFrame'), 0)}`;
    rows.push(`| ${program.name} | ${(downloadBytes(root, program.files) / 1024).toFixed(1)} | ${start} | ` +
              `${format(of('frameMs'), 2)} | ${format(of('workPerFrameMs'), 2)} | ${of('hiddenFrames')} | ` +
              `${format(of('hiddenWorkMsPerSecond'), 2)} |`);
  }
  await server.close();
  console.log('| program | download, KiB (gzip) | start to first frame, ms | frame interval, ms | ' +
              'main-thread work a frame, ms | frames hidden (3 s) | main-thread work hidden, ms/s |');
  console.log('|---|---|---|---|---|---|---|');
  rows.forEach((row) => console.log(row));
}

main().catch((error) => {
  console.error(error.stack || error);
  process.exit(1);
});
