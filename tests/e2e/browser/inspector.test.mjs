// The inspector's page in Debian's chromium, headless: every node of two graphs in the pictures,
// a value that changes, pause holding the evaluation counters while frames go on, step adding
// one; the end of the run. Usage: node inspector.test.mjs DFNSPHERE REPOSITORY SCREENSHOT
// DFNSPHERE_PRELOAD, when set, is dfnsphere's LD_PRELOAD (the sanitizer builds need it).
import { spawn, execFileSync } from 'node:child_process';
import { appendFileSync, copyFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

const [binary, repository, screenshot] = process.argv.slice(2);
const children = [];
let profile = null;

function fail(message) {
  console.error('FAILED: ' + message);
  process.exitCode = 1;
  throw new Error(message);
}

function check(condition, message) {
  if (!condition) fail(message);
}

// Resolves with the first line matching the pattern on the stream, within the time.
function waitForLine(stream, pattern, seconds) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('no ' + pattern + ' in: ' + text)), seconds * 1000);
    stream.on('data', (chunk) => {
      text += chunk;
      const match = text.match(pattern);
      if (match) { clearTimeout(timer); resolve(match); }
    });
  });
}

async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '640x480x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  children.push(xvfb);
  const [, display] = await waitForLine(xvfb.stdio[3], /(\d+)\n/, 30);
  return ':' + display;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(what, condition, seconds = 60) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) fail('timed out waiting for ' + what);
    await sleep(50);
  }
}

async function main() {
  const display = await startXvfb();
  const environment = { ...process.env, DISPLAY: display };
  if (process.env.DFNSPHERE_PRELOAD) environment.LD_PRELOAD = process.env.DFNSPHERE_PRELOAD;
  const run = spawn(binary, ['--offscreen', '--size', '160x120', '--fixed-step', '0.01',
    '--seed', '7', '--inspect', '0', '-c', 'examples/demo.ini'],
  { cwd: repository, env: environment, stdio: ['ignore', 'ignore', 'pipe'] });
  children.push(run);
  let errors = '';
  run.stderr.on('data', (chunk) => { errors += chunk; });
  const [, url] = await waitForLine(run.stderr, /inspector: (http:\/\/127\.0\.0\.1:\d+\/)\n/, 60);

  profile = mkdtempSync(join(tmpdir(), 'dfnsphere-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--user-data-dir=' + profile];
  if (process.getuid() === 0) args.push('--no-sandbox');
  const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  const browser = await puppeteer.launch({ executablePath, args, headless: true,
    defaultViewport: { width: 1100, height: 1400 } });
  try {
    const page = await browser.newPage();
    await page.goto(url);

    // Both graphs drawn, every node in them by name.
    const pictures = await until('the pictures', () => page.evaluate(() => {
      const boxes = [...document.querySelectorAll('.picture')];
      return boxes.length === 2 && boxes.every((box) => box.querySelector('svg'))
        ? boxes.map((box) => ({ graph: box.dataset.graph,
          titles: [...box.querySelectorAll('g.node text')].map((t) => t.textContent).join('\n') }))
        : null;
    }));
    const graphs = await page.evaluate(async () => (await (await fetch('/api/graphs')).json()).graphs);
    check(graphs.length === 2, 'two graphs');
    for (const [i, graph] of graphs.entries())
      for (const node of graph.nodes)
        check(pictures[i].titles.includes(node.name), 'node ' + node.name + ' of ' + graph.name + ' drawn');

    // The orbit's clock time changes on the page.
    const valueOf = (node, port) => page.evaluate((n, p) => {
      const row = [...document.querySelectorAll('#values tbody tr')]
        .find((r) => r.children[1].textContent === n && r.children[3].textContent === p);
      return row ? { value: row.children[4].textContent, counter: Number(row.children[5].textContent),
        frame: Number(document.getElementById('frame').textContent) } : null;
    }, node, port);
    const first = await until('a clock value', async () => { const v = await valueOf('clock', 'time'); return v && v.value !== '' ? v : null; });
    await until('the clock value to change', async () => (await valueOf('clock', 'time')).value !== first.value);

    // Pause: the counters stop while the frames go on.
    await page.click('#pause');
    await until('the paused state', () => page.evaluate(() => document.getElementById('state').textContent === 'paused'));
    const paused = await valueOf('clock', 'time');
    await until('frames while paused', async () => (await valueOf('clock', 'time')).frame > paused.frame + 10);
    const later = await valueOf('clock', 'time');
    check(later.counter === paused.counter, 'the counter holds while paused: ' + paused.counter + ' then ' + later.counter);

    // Step: one more.
    await page.click('#step');
    await until('one step', async () => (await valueOf('clock', 'time')).counter === paused.counter + 1);
    const frameAfterStep = (await valueOf('clock', 'time')).frame;
    await until('frames after the step', async () => (await valueOf('clock', 'time')).frame > frameAfterStep + 10);
    check((await valueOf('clock', 'time')).counter === paused.counter + 1, 'a step adds exactly one');

    await page.click('#resume');
    await until('counting again', async () => (await valueOf('clock', 'time')).counter > paused.counter + 3);
    await page.screenshot({ path: screenshot, fullPage: true });
    await reloadsOnce(browser, display);

    // The run ends: the page says so and offers no control.
    run.kill('SIGTERM');
    const status = await new Promise((resolve) => run.on('exit', (code) => resolve(code)));
    check(status === 0, 'dfnsphere ends on SIGTERM with status 0, not ' + status + ':\n' + errors);
    const header = await until('the end on the page', () => page.evaluate(() => {
      const state = document.getElementById('state').textContent;
      return state !== 'running' ? {
        state, connection: document.getElementById('connection').textContent,
        enabled: ['pause', 'resume', 'step'].filter((id) => !document.getElementById(id).disabled),
      } : null;
    }));
    check(header.state === 'ended' && header.connection === 'the run has ended' &&
      header.enabled.length === 0, 'the ended run on the page: ' + JSON.stringify(header));
  } finally {
    await browser.close();
  }
  console.log('PASSED');
}

// Under --watch a reload raises the revision: the page fetches the graphs once, although events
// with the new revision keep coming while the answer is held back, as a large graph's layout
// holds it.
async function reloadsOnce(browser, display) {
  const folder = mkdtempSync(join(tmpdir(), 'dfnsphere-watch-'));
  try {
    copyFileSync(join(repository, 'examples/pulse/pulse.xml'), join(folder, 'pulse.xml'));
    copyFileSync(join(repository, 'examples/pulse/pulse.py'), join(folder, 'pulse.py'));
    const environment = { ...process.env, DISPLAY: display };
    if (process.env.DFNSPHERE_PRELOAD) environment.LD_PRELOAD = process.env.DFNSPHERE_PRELOAD;
    const run = spawn(binary, ['--offscreen', '--size', '160x120', '--fixed-step', '0.01',
      '--watch', '--inspect', '0', 'pulse.xml'],
    { cwd: folder, env: environment, stdio: ['ignore', 'ignore', 'pipe'] });
    children.push(run);
    let errors = '';
    run.stderr.on('data', (chunk) => { errors += chunk; });
    const [, url] = await waitForLine(run.stderr, /inspector: (http:\/\/127\.0\.0\.1:\d+\/)\n/, 60);
    const page = await browser.newPage();
    await page.goto(url);
    await until('the first picture', () => page.evaluate(() => document.querySelector('.picture svg') !== null));
    let fetches = 0;
    let holding = false;
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (!request.url().endsWith('/api/graphs')) { request.continue(); return; }
      ++fetches;
      // Held until a few events with the new revision have come.
      holding = true;
      setTimeout(() => { holding = false; request.continue(); }, 1000);
    });
    appendFileSync(join(folder, 'pulse.xml'), '<!-- saved again -->\n');
    await until('the reload on the page', () => page.evaluate(() =>
      document.getElementById('reload').textContent.startsWith('reloaded pulse.xml')));
    await until('the answer let through', () => !holding);
    check(fetches === 1, 'one fetch of the graphs for one reload, not ' + fetches);

    // A callback that fails stops its node: the picture marks it, as it marks an invalid one.
    writeFileSync(join(folder, 'pulse.py'), 'def pulse():\n    raise ValueError("broken")\n\n' +
      'dfnNode.registerInPortFloat("time")\n' +
      'for channel in ("red", "green", "blue"):\n    dfnNode.registerOutPortFloat(channel)\n' +
      'dfnNode.registerEvalCallback(pulse)\n');
    const marked = await until('the stopped node marked', () => page.evaluate(() => {
      const ids = [...document.querySelectorAll('.picture g.stopped')].map((g) => g.id);
      return ids.length > 0 ? ids : null;
    }));
    check(marked.length === 1, 'one stopped node marked in the picture: ' + JSON.stringify(marked));
    check(/stopped; saving its script makes it anew/.test(errors), 'the stop reported: ' + errors);
    await page.close();
    run.kill('SIGTERM');
    const status = await new Promise((resolve) => run.on('exit', (code) => resolve(code)));
    check(status === 0, 'the watched run ends on SIGTERM with status 0, not ' + status + ':\n' + errors);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

try {
  await main();
} catch (error) {
  console.error(error.message);
  process.exitCode = 1;
} finally {
  for (const child of children) if (child.exitCode === null) child.kill('SIGTERM');
  if (profile) rmSync(profile, { recursive: true, force: true });
}
