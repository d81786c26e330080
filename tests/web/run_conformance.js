// Runs the conformance cases' web build (conformance_web.js, built in the web tree) in
// headless Chromium, as a person at the page would: a click for each case that asks
// for the user activation fullscreen needs, Enter held for each box. GoogleTest's
// output is printed as it comes, and the status is the suite's.
//
//     node run_conformance.js BUILD_WEB_DIR [GOOGLETEST_ARGUMENT...]
'use strict';
const path = require('path');
const web = require('./web_session');

async function main() {
  const [root, ...testArguments] = process.argv.slice(2);
  const server = await web.startServer(path.resolve(root));
  const browser = await web.launch();
  const context = await browser.newContext({viewport: {width: 1280, height: 1024}});
  const page = await context.newPage();
  let actions = Promise.resolve();  // the runner's answers, one after another
  const answer = async () => {
    await web.waitForBox(page);
    await web.holdKey(page, 'Enter');
  };
  const close = async () => {
    await web.waitForBox(page);
    const closeButton = page.locator('dialog.vorngl-box[open] .vorngl-box-close');
    const offered = await closeButton.isEnabled();
    await page.evaluate((how) => { window.vornglBoxClose = how; }, offered ? 'closed' : 'answered');
    if (offered) {
      await closeButton.click({delay: 50});
    } else {
      await web.holdKey(page, 'Enter');
    }
  };
  page.on('console', (message) => {
    const text = message.text();
    if (text === '[conformance] activate') {
      actions = actions.then(() => page.mouse.click(1275, 1019, {delay: 20}));
    } else if (text === '[conformance] answer the box') {
      actions = actions.then(answer);
    } else if (text === '[conformance] close the box') {
      actions = actions.then(close);
    } else {
      console.log(text);
    }
  });
  page.on('pageerror', (error) => {
    if (error.name !== 'ExitStatus') console.log(`page error: ${error.message}`);
  });
  const query = testArguments.map((argument) => `arg=${encodeURIComponent(argument)}`).join('&');
  await page.goto(`${server.origin}/conformance.html?${query}`);
  await page.waitForFunction(() => window.vornglExitStatus !== undefined, null, {timeout: 0, polling: 200});
  const status = await page.evaluate(() => window.vornglExitStatus);
  await browser.close();
  await server.close();
  process.exit(status);
}

main().catch((error) => {
  console.error(error.stack || error);
  process.exit(1);
});
