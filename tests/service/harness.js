// Starts the real account service on a random loopback port and talks HTTP to it.
// KESTRIN_TEST_PG (set by scripts/with-postgres.sh) switches every service to PostgreSQL, with a
// fresh database per service so tests never see each other's rows.
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const crypto = require('node:crypto');

const ROOT = path.resolve(__dirname, '../..');
// KESTRIN_SERVICE_BINARY runs the tests against another build (a sanitizer build, say).
const BINARY = process.env.KESTRIN_SERVICE_BINARY || path.join(ROOT, 'build/service/kestrin-service');

function freshDatabase() {
  const pg = process.env.KESTRIN_TEST_PG;
  if (!pg) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrin-service-test-'));
    return { location: `sqlite:${dir}/service.db`, dispose: () => fs.rmSync(dir, { recursive: true, force: true }) };
  }
  const name = 't_' + crypto.randomBytes(6).toString('hex');
  execFileSync('psql', ['-q', '-d', pg, '-c', `CREATE DATABASE ${name}`]);
  return {
    location: pg.replace(/\/postgres(\?|$)/, `/${name}$1`),
    dispose: () => execFileSync('psql', ['-q', '-d', pg, '-c', `DROP DATABASE IF EXISTS ${name} WITH (FORCE)`]),
  };
}

class ServiceProcess {
  constructor(database, args, env = {}) {
    this.database = database;
    this.args = args;
    this.env = env;
    this.log = '';
  }

  async start() {
    this.log = '';
    this.child = spawn(BINARY, ['--listen', '127.0.0.1:0', '--db', this.database, ...this.args], {
      stdio: ['ignore', 'ignore', 'pipe'],
      env: { ...process.env, ...this.env },
    });
    this.child.stderr.setEncoding('utf8');
    this.exited = new Promise((resolve) => this.child.on('exit', resolve));
    const port = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('service did not start:\n' + this.log)), 10000);
      this.child.stderr.on('data', (chunk) => {
        this.log += chunk;
        const m = /listening on https?:\/\/[^ ]*:(\d+) /.exec(this.log);
        if (m) {
          clearTimeout(timer);
          resolve(Number(m[1]));
        }
      });
      this.child.on('exit', (code) => {
        clearTimeout(timer);
        reject(new Error(`service exited with ${code}:\n${this.log}`));
      });
    });
    this.origin = `http://127.0.0.1:${port}`;
    this.base = this.origin + '/api';
  }

  async stop(signal = 'SIGTERM') {
    if (!this.child || this.child.exitCode !== null || this.child.signalCode) return;
    this.child.kill(signal);
    await this.exited;
  }

  // The one-time codes the service wrote to its log for a phone, oldest first.
  codesFor(phone) {
    return [...this.log.matchAll(new RegExp(`\\[sms\\] code for ${phone}: (\\d{6})`, 'g'))].map((m) => m[1]);
  }

  // Asks for a code and reads it from the log (the log line may arrive just after the reply).
  async sendCode(phone) {
    const before = this.codesFor(phone).length;
    const reply = await this.request('POST', '/auth/otp/send', { body: { phone } });
    if (!reply.body?.ok) return { reply, code: null };
    for (let i = 0; i < 200 && this.codesFor(phone).length === before; i++) await new Promise((r) => setTimeout(r, 10));
    return { reply, code: this.codesFor(phone).at(-1) ?? null };
  }

  // One request; returns { status, headers, body (parsed JSON or null), text }.
  async request(method, urlPath, { token, body, raw, headers = {}, base } = {}) {
    const h = { ...headers };
    if (token) h.Authorization = `Bearer ${token}`;
    let payload;
    if (raw !== undefined) payload = raw;
    else if (body !== undefined) {
      payload = typeof body === 'string' ? body : JSON.stringify(body);
      h['Content-Type'] = h['Content-Type'] || 'application/json';
    }
    const res = await fetch((base ?? this.base) + urlPath, { method, headers: h, body: payload });
    const buf = Buffer.from(await res.arrayBuffer());
    const text = buf.toString('utf8');
    let parsed = null;
    try {
      parsed = JSON.parse(text);
    } catch {}
    return { status: res.status, headers: res.headers, body: parsed, text, bytes: buf };
  }

  // Runs an admin command against this service's database; the password goes to standard input.
  admin(args, password) {
    return execFileSync(BINARY, ['admin', ...args, '--db', this.database], { input: password + '\n', encoding: 'utf8' });
  }

  async anonymous() {
    const r = await this.request('POST', '/auth/anonymous', { body: {} });
    if (!r.body?.ok) throw new Error('anonymous sign-in failed: ' + r.text);
    return r.body;
  }

  // Sends a code to phone and verifies it: an account token for that number.
  async signInByCode(phone) {
    const sent = await this.sendCode(phone);
    if (!sent.code) throw new Error('send failed: ' + sent.reply.text);
    const r = await this.request('POST', '/auth/otp/verify', { body: { phone, code: sent.code } });
    if (!r.body?.ok) throw new Error('verify failed: ' + r.text);
    return r.body;
  }
}

// Starts a service for one test file; call the returned stop() in after(). env adds to the
// service's environment.
async function startService(args = [], { env } = {}) {
  const db = freshDatabase();
  const svc = new ServiceProcess(db.location, args, env);
  await svc.start();
  // Another copy of the service on the same database, as behind a load balancer.
  svc.sibling = async () => {
    const other = new ServiceProcess(db.location, args);
    await other.start();
    return other;
  };
  const originalStop = svc.stop.bind(svc);
  svc.close = async () => {
    // The data goes with the folder or database, so there is nothing to shut down gently.
    await originalStop('SIGKILL');
    db.dispose();
  };
  return svc;
}

// Distinct valid phone numbers for one run.
let phoneCounter = Math.floor(Math.random() * 1e6);
function newPhone() {
  phoneCounter += 1;
  return '139' + String(phoneCounter).padStart(8, '0');
}

module.exports = { startService, newPhone, backend: process.env.KESTRIN_TEST_PG ? 'postgresql' : 'sqlite' };
