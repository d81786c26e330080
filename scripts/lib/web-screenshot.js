// scripts/run --web without a display: the page in headless Chromium, the question
// answered No, a screenshot once the window has drawn, then Escape. Prints the status.
//     node web-screenshot.js BUILD_WEB_DIR SCREENSHOT
'use strict';
const path = require('path');
const web = require(path.join(__dirname, '../../tests/web/web_session'));

(async () => {
  const [root, screenshot] = process.argv.slice(2);
  const server = await web.startServer(path.resolve(root));
  const browser = await web.launch();
  let status = 1;
  try {
    const {page} = await web.openProgram(browser, server);
    await web.waitForBox(page, 'Start FullScreen');
    await web.holdKey(page, 'n');
    await web.waitForFrames(page, 0, 10);
    await page.screenshot({path: screenshot});
    await web.holdKey(page, 'Escape', {acrossFrames: true});
    status = await web.exitStatus(page);
    console.log(`The program drew its window and ended with status ${status}.`);
  } finally {
    await browser.close();
    await server.close();
  }
  process.exit(status);
})().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
