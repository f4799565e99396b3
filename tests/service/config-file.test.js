'use strict';
// The configuration file: options read before the command line, which wins.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { startService } = require('./harness');

const BINARY = path.resolve(__dirname, '../../build/service/kestrin-service');

test('configuration file', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrin-config-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  let files = 0;
  const configFile = (text) => {
    const file = path.join(dir, `${++files}.conf`);
    fs.writeFileSync(file, text);
    return file;
  };
  const anonymousFrom = (svc, ip) => svc.request('POST', '/auth/anonymous', { body: {}, headers: { 'X-Forwarded-For': ip } });
  const allowedOrigin = async (svc, origin) =>
    (await svc.request('GET', '/catalog/legal', { headers: { Origin: origin } })).headers.get('access-control-allow-origin');

  await t.test('options come from the file: values, a flag on its own, repeated options; comments, blanks, CRLF and a BOM are skipped', async () => {
    const file = configFile(
      '\uFEFF# the service\r\n\r\nlimit anon-per-hour=1\r\n   trust-proxy   \r\n' +
        'cors-origin https://a.example\ncors-origin https://b.example\n  # indented comment\n',
    );
    const svc = await startService(['--config', file]);
    try {
      const statuses = [];
      for (const ip of ['10.0.0.1', '10.0.0.1', '10.0.0.2']) statuses.push((await anonymousFrom(svc, ip)).status);
      assert.deepEqual(statuses, [200, 429, 200], 'one identity an hour per forwarded address');
      assert.equal(await allowedOrigin(svc, 'https://a.example'), 'https://a.example');
      assert.equal(await allowedOrigin(svc, 'https://b.example'), 'https://b.example');
      assert.equal(await allowedOrigin(svc, 'kestrin://app'), null, 'the file replaced the default origins');
    } finally {
      await svc.close();
    }
  });

  await t.test('the command line wins: its options replace the file\'s, and a --limit only that limit', async () => {
    // The harness gives --listen and --db itself, so the file's unusable ones must lose.
    const file = configFile(
      'listen 192.0.2.1:1\ndb sqlite:/nonexistent/folder/x.db\ncors-origin https://a.example\n' +
        'limit anon-per-hour=1\nlimit quote-uid-per-day=3\n',
    );
    const svc = await startService(['--config', file, '--cors-origin', 'https://c.example', '--limit', 'quote-uid-per-day=5']);
    try {
      assert.equal(await allowedOrigin(svc, 'https://c.example'), 'https://c.example');
      assert.equal(await allowedOrigin(svc, 'https://a.example'), null);
      assert.equal((await svc.request('POST', '/auth/anonymous', { body: {} })).status, 200);
      assert.equal((await svc.request('POST', '/auth/anonymous', { body: {} })).status, 429, "the file's other limit stays");
    } finally {
      await svc.close();
    }
  });

  await t.test('admin commands take the database from the file unless the command line names one', async () => {
    const svc = await startService();
    try {
      const cases = [
        [configFile(`listen 127.0.0.1:1\ndb ${svc.database}\n`), [], 'from-file'],
        [configFile('db sqlite:/nonexistent/folder/x.db\n'), ['--db', svc.database], 'from-command-line'],
      ];
      for (const [file, extra, username] of cases) {
        const run = spawnSync(BINARY, ['admin', 'create-account', '--config', file, '--username', username, ...extra], {
          input: 'secret-123\n',
          encoding: 'utf8',
        });
        assert.equal(run.status, 0, run.stderr);
        const login = await svc.request('POST', '/auth/login', { body: { username, password: 'secret-123' } });
        assert.equal(login.body.ok, true, username);
      }
    } finally {
      await svc.close();
    }
  });

  await t.test('a faulty file or --config stops the start with exit status 2 and names the line', () => {
    const cases = [
      [['--config', path.join(dir, 'missing.conf')], /cannot read the configuration file .*missing\.conf/],
      [['--config'], /--config needs a file/],
      [['--config', configFile('# fine\n--listen 127.0.0.1:1\n')], /\.conf:2: write the option without its leading "--": listen/],
      [['--config', configFile('Listen 127.0.0.1:1\n')], /\.conf:1: expected an option name, got "Listen"/],
      [['--config', configFile('config other.conf\n')], /\.conf:1: a configuration file cannot name another one/],
      [['--config', configFile('colour blue\n')], /unknown option "--colour"/],
      [['--config', configFile('listen nowhere\n')], /--listen: expected HOST:PORT/],
    ];
    for (const [args, message] of cases) {
      const run = spawnSync(BINARY, [...args, '--db', `sqlite:${dir}/unused.db`], { encoding: 'utf8', timeout: 10000 });
      assert.equal(run.status, 2, `${args.join(' ')}: ${run.stderr}`);
      assert.match(run.stderr, message);
    }
  });
});
