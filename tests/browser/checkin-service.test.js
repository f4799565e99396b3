'use strict';
// The check-in module against the real account service: the photo of a check-in is scaled in
// the page, uploaded, replaced (the service drops the old one), and the icon pictures of the
// service's pool are kept on this computer and shown when the service is out of reach.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startServer, launch, openPage } = require('./harness');
const { solid, photoFile } = require('./png');
const { startService } = require(path.join(__dirname, '../service/harness'));

const ICONS_KEY = 'kestrin_checkin_icon_pictures_v1';
const RUN_PNG = solid(8, 8, [220, 40, 40, 255]);

let svc;
let server;
let browser;
let dataDir;

// The shipped catalogue, with a picture for 🏃.
function catalogueWithPicture() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrin-catalogue-'));
  fs.cpSync(path.join(__dirname, '../../service/data'), dir, { recursive: true });
  fs.mkdirSync(path.join(dir, 'static', 'ck'));
  fs.writeFileSync(path.join(dir, 'static', 'ck', 'run.png'), RUN_PNG);
  const file = path.join(dir, 'checkin-icons.json');
  const icons = JSON.parse(fs.readFileSync(file, 'utf8')).map((i) => (i.emoji === '🏃' ? { ...i, image: '/static/ck/run.png' } : i));
  fs.writeFileSync(file, JSON.stringify(icons));
  return dir;
}

test.before(async () => {
  dataDir = catalogueWithPicture();
  svc = await startService(['--data', dataDir]);
  server = await startServer({ files: { '/js/cloud-config.js': 'fixtures/blank.js' } });
  browser = await launch({ viewport: { width: 1280, height: 900 } });
});
test.after(async () => {
  await browser?.close();
  await server?.close();
  await svc?.close();
  if (dataDir) fs.rmSync(dataDir, { recursive: true, force: true });
});

// The page's image policy admits https and its own origin only: thumbnails served over plain
// http by the loopback service are refused (the host talks to an https service).
const pageErrors = (errors) => errors.filter((e) => !/Loading the image .*127\.0\.0\.1/.test(e));

async function open(goals) {
  const { page, errors } = await openPage(browser, null, {
    storage: { kestrin_api_base: svc.base, kestrin_payload_v1: JSON.stringify({ goals }) },
  });
  await page.goto(server.url('/index.html'));
  await page.waitForFunction(() => window.KS_CLOUD && KS_CLOUD.isEnabled() && window.KS_SHELL);
  await showCheckin(page);
  return { page, errors };
}
const showCheckin = (page) => page.evaluate(() => KS_SHELL.go('checkin'));
const log = (page) => page.evaluate(() => (KS_STORE.field('goals')[0].checkinLogs || [])[0] || null);
// Size and type of a picture on the service, read by the page (its address policy allows it).
const served = (page, p) => page.evaluate(async (url) => {
  const res = await fetch(url);
  if (!res.ok) return { status: res.status };
  const bmp = await createImageBitmap(await res.blob());
  return { status: res.status, type: res.headers.get('content-type'), width: bmp.width, height: bmp.height };
}, svc.origin + p);

async function choosePhoto(page, file) {
  await page.setInputFiles('.ck-file', file);
  await page.waitForSelector('.ck-slot.has');
}

test('a check-in photo is uploaded scaled, replaced, and the old one dropped by the service', async () => {
  const { page, errors } = await open([{ id: 'g1', name: '跑步', emoji: '🏃', target: 30, checkins: [] }]);
  await page.click('.ck-toggle');
  await page.fill('.ck-note', '五公里');
  await choosePhoto(page, photoFile(1000, 4000));
  await page.click('.ck-done');
  const first = await log(page);
  assert.equal(first.note, '五公里');
  assert.match(first.image, /^\/uploads\/checkin\/[^/]+\.jpg$/);
  assert.deepEqual(await served(page, first.image), { status: 200, type: 'image/jpeg', width: 400, height: 1600 });

  await page.click('.ck-toggle');
  await page.click('.modal .btn.primary'); // undo today's check-in
  await page.click('.ck-toggle');
  assert.equal(await page.inputValue('.ck-note'), '五公里', 'the day\'s note comes back');
  await page.click('.ck-thumb');
  await page.setInputFiles('.ck-file', photoFile(300, 200));
  await page.waitForFunction(() => !document.querySelector('.ck-slot.busy') && document.querySelector('.ck-slot.has'));
  await page.click('.ck-done');
  const second = await log(page);
  assert.notEqual(second.image, first.image);
  assert.deepEqual(await served(page, second.image), { status: 200, type: 'image/jpeg', width: 300, height: 200 });
  const gone = await svc.request('GET', first.image, { base: svc.origin });
  assert.equal(gone.status, 404, 'the replaced picture is gone (asked past the page\'s cache)');
  assert.deepEqual(pageErrors(errors), []);
  await page.close();
});

test('pool pictures are kept by emoji and shown while the service is out of reach', async () => {
  const { page, errors } = await open([{ id: 'g1', name: '跑步', emoji: '🏃', target: 30, checkins: [] }]);
  await page.waitForFunction((key) => (localStorage.getItem(key) || '').includes('🏃'), ICONS_KEY);
  const kept = await page.evaluate((key) => JSON.parse(localStorage.getItem(key)), ICONS_KEY);
  assert.deepEqual(Object.keys(kept), ['🏃']);
  assert.equal(kept['🏃'].image, '/static/ck/run.png');
  assert.equal(Buffer.from(kept['🏃'].data.replace(/^data:image\/png;base64,/, ''), 'base64').compare(RUN_PNG), 0);
  await page.waitForFunction(() => (document.querySelector('.ck-toggle img') || {}).src?.startsWith('data:image/png'));

  await page.evaluate(() => localStorage.setItem('kestrin_api_base', 'http://127.0.0.1:9/api'));
  await page.reload();
  await page.waitForFunction(() => window.KS_SHELL && KS_SHELL.getCurrent() !== null);
  await showCheckin(page);
  assert.equal(await page.$eval('.ck-toggle img', (i) => i.src.slice(0, 22)), 'data:image/png;base64,');

  // A pool without the picture (the service dropped it) drops the kept one too.
  assert.equal(await page.evaluate(() => KS_CHECKIN_ICONS.refresh([{ emoji: '🏃', name: '运动', image: '' }])), true);
  assert.deepEqual(await page.evaluate((key) => JSON.parse(localStorage.getItem(key)), ICONS_KEY), {});
  assert.equal(await page.evaluate(() => KS_CHECKIN_ICONS.pictureFor('🏃', '')), null);
  assert.deepEqual(pageErrors(errors), []);
  await page.close();
});
