'use strict';
// Shared tasks on the real service: publishing to friends only, the received list in every state,
// versions, member removal with `removedMembers` and `cleared`, ticks by assignees only, the
// completion state machine, revoking, and unfriending in the middle of a share.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startService } = require('./harness');
const { account, befriend, caller } = require('./social');

const task = (extra = {}) => ({ title: '周报', note: '', date: '2026-12-20', time: '', tag: '', q: 0, done: false, ...extra });

test('shared tasks', async (t) => {
  const svc = await startService(['--limit', 'otp-ip-per-day=1000']);
  t.after(() => svc.close());
  const as = caller(svc);
  // An owner with two friends and a stranger.
  async function circle() {
    const [owner, m1, m2, stranger] = [await account(svc, '甲'), await account(svc, '乙'), await account(svc, '丙'), await account(svc)];
    await befriend(svc, owner, m1);
    await befriend(svc, m2, owner);
    return { owner, m1, m2, stranger };
  }
  const publish = (who, todoId, snapshot, members) => as(who, 'POST', '/tasks/share', { todoId, task: snapshot, members });
  const received = async (who) => (await as(who, 'GET', '/tasks/shared'))[1].received;
  const sent = async (who) => (await as(who, 'GET', '/tasks/shared'))[1].sent;
  const messages = async (who) => (await as(who, 'GET', '/notify/messages'))[1].items.map((m) => m.type);

  await t.test('publish keeps friends only and a clean snapshot; every state is listed; versions grow on change only', async () => {
    const { owner, m1, stranger } = await circle();
    const dirty = task({ q: 7, reminder: 'private', subtasks: [{ id: 'a', title: ' 整理数据 ', done: false, assignee: m1.uid }, { id: 'b', title: '   ', done: true }, { id: 'c', title: '写结论', done: 'yes' }] });
    const [status, first] = await publish(owner, 't1', dirty, [m1.uid, stranger.uid, m1.uid]);
    assert.equal(status, 200);
    assert.deepEqual(first.share.task, task({ subtasks: [{ id: 'a', title: '整理数据', done: false, assignee: m1.uid }, { id: 'c', title: '写结论', done: false }] }));
    assert.deepEqual([first.share.version, first.rejectedMembers, first.removedMembers, first.cleared], [1, [stranger.uid], [], []]);
    assert.deepEqual(first.share.members, [{ uid: m1.uid, state: 'pending', user: { name: '乙', nickname: '乙', username: '' } }]);
    assert.deepEqual(await received(stranger), []);

    const versions = [];
    for (const snapshot of [dirty, task({ title: '周报v2' }), task({ title: '周报v2' }), task({ title: '周报v2', q: 2 })]) {
      const [, r] = await publish(owner, 't1', snapshot, [m1.uid]);
      assert.equal(r.share.id, first.share.id, 'one share per owner and task');
      versions.push(r.share.version);
    }
    assert.deepEqual(versions, [1, 2, 2, 3]);

    const share = first.share.id;
    const states = [];
    for (const action of [null, 'decline', 'decline', 'accept', 'accept']) {
      if (action) assert.deepEqual(await as(m1, 'POST', `/tasks/shared/${share}/${action}`), [200, { ok: true }], action);
      const list = await received(m1);
      assert.equal(list.length, 1);
      states.push(list[0].state);
    }
    assert.deepEqual(states, ['pending', 'declined', 'declined', 'accepted', 'accepted']);
    assert.deepEqual((await received(m1))[0].owner, { uid: owner.uid, name: '甲', nickname: '甲', username: '' });
    assert.deepEqual((await messages(owner)).filter((type) => type.startsWith('share_')), ['share_accepted', 'share_declined'], 'one message per change of answer');
    for (const [who, id] of [[stranger, share], [m1, 'nope']]) {
      const [code, body] = await as(who, 'POST', `/tasks/shared/${id}/accept`);
      assert.deepEqual([code, body.error], [404, 'SHARE_NOT_FOUND']);
    }
  });

  await t.test('only the assignee ticks; removing a member reports it and clears its sub-tasks and ticks', async () => {
    const { owner, m1, m2, stranger } = await circle();
    const subtasks = [
      { id: 'a', title: '整理数据', done: false, assignee: m1.uid },
      { id: 'b', title: '画图', done: false, assignee: m2.uid },
      { id: 'c', title: '写结论', done: false },
    ];
    const [, first] = await publish(owner, 't2', task({ subtasks }), [m1.uid, m2.uid]);
    const id = first.share.id;
    await as(m1, 'POST', `/tasks/shared/${id}/accept`);
    const ticks = [
      [m2, 'b', 403, 'NOT_ASSIGNEE'], // not accepted yet
      [m1, 'b', 403, 'NOT_ASSIGNEE'],
      [m1, 'c', 403, 'NOT_ASSIGNEE'],
      [owner, 'a', 404, 'SHARE_NOT_FOUND'],
      [stranger, 'a', 404, 'SHARE_NOT_FOUND'],
      [m1, 'a', 200, undefined],
    ];
    for (const [who, subtaskId, status, error] of ticks) {
      const [code, body] = await as(who, 'POST', `/tasks/shared/${id}/check`, { subtaskId, done: true });
      assert.deepEqual([code, body.error], [status, error], subtaskId);
    }
    await as(m2, 'POST', `/tasks/shared/${id}/accept`);
    await as(m2, 'POST', `/tasks/shared/${id}/check`, { subtaskId: 'b', done: true });
    const [, mine] = await as(owner, 'GET', '/tasks/shared');
    assert.deepEqual([mine.sent[0].checks, mine.sent[0].version], [{ a: true, b: true }, 1], 'ticks leave the version alone');

    const [, after] = await publish(owner, 't2', task({ subtasks }), [m1.uid]);
    assert.deepEqual([after.removedMembers, after.cleared, after.share.checks, after.share.version], [[m2.uid], ['画图'], { a: true }, 2]);
    assert.equal(after.share.task.subtasks[1].assignee, undefined);
    assert.deepEqual(await received(m2), [], 'a removed member no longer receives it');
    assert.deepEqual(await messages(m2), ['share_member_removed']);

    // Re-assigning a sub-task drops its tick.
    const moved = subtasks.map((s) => (s.id === 'a' ? { ...s, assignee: owner.uid } : { ...s, assignee: undefined }));
    const [, reassigned] = await publish(owner, 't2', task({ subtasks: moved }), [m1.uid]);
    assert.deepEqual(reassigned.share.checks, {});

    assert.deepEqual(await as(owner, 'POST', '/tasks/share', { todoId: 't2', members: [] }), [200, { ok: true, revoked: true }]);
    assert.deepEqual(await received(m1), []);
    assert.deepEqual(await sent(owner), []);
    assert.deepEqual((await messages(m1)).slice(0, 1), ['share_revoked']);
    assert.deepEqual(await as(owner, 'POST', '/tasks/share', { todoId: 't2', members: [] }), [200, { ok: true, revoked: false }]);
  });

  await t.test('completion: who may do what, in which state', async () => {
    const { owner, m1 } = await circle();
    const [, first] = await publish(owner, 't3', task(), [m1.uid]);
    const id = first.share.id;
    const done = async (who, action, reason) => {
      const [status, body] = await as(who, 'POST', `/tasks/shared/${id}/done`, { action, reason });
      return [status, body.ok ? body.item.done.state : body.error];
    };
    assert.deepEqual(await done(m1, 'request'), [409, 'NOT_ACCEPTED']);
    await as(m1, 'POST', `/tasks/shared/${id}/accept`);
    const steps = [
      [owner, 'request', 403, 'MEMBER_ONLY'],
      [m1, 'confirm', 403, 'OWNER_ONLY'],
      [m1, 'finish', 400, 'BAD_ACTION'],
      [owner, 'confirm', 409, 'NO_REQUEST'],
      [owner, 'reject', 409, 'NO_REQUEST'],
      [m1, 'request', 200, 'pending'],
      [m1, 'request', 200, 'pending'],
      [m1, 'cancel', 200, 'none'],
      [m1, 'cancel', 200, 'none'],
      [m1, 'request', 200, 'pending'],
      [owner, 'reject', 200, 'rejected'],
      [owner, 'reject', 200, 'rejected'],
      [m1, 'request', 200, 'pending'],
      [owner, 'confirm', 200, 'confirmed'],
      [owner, 'confirm', 200, 'confirmed'],
      [m1, 'request', 409, 'ALREADY_CONFIRMED'],
      [owner, 'reject', 409, 'ALREADY_CONFIRMED'],
    ];
    const reason = '还差图表' + '。'.repeat(250);
    for (const [who, action, status, outcome] of steps) {
      assert.deepEqual(await done(who, action, action === 'reject' ? reason : undefined), [status, outcome], `${action} → ${outcome}`);
    }
    const [, mine] = await as(m1, 'GET', '/tasks/shared');
    assert.deepEqual([mine.received[0].task.done, mine.received[0].version], [true, 2], 'confirming completes the task for all');
    const [, msgs] = await as(m1, 'GET', '/notify/messages');
    const rejected = msgs.items.find((m) => m.type === 'share_done_rejected');
    assert.equal([...rejected.body].length, 200, 'the reason, cut to 200 code points');
    assert.ok(rejected.body.startsWith('还差图表'));
    assert.ok(msgs.items.some((m) => m.type === 'share_done_confirmed'));
    assert.ok((await messages(owner)).includes('share_done_request'));

    // The owner reopens: back to none; a later edit keeps it open and a request works again.
    const reopen = [
      [task({ done: true }), 'confirmed'],
      [task({ done: false }), 'none'],
      [task({ done: false, title: '周报v3' }), 'none'],
    ];
    for (const [snapshot, state] of reopen) assert.equal((await publish(owner, 't3', snapshot, [m1.uid]))[1].share.done.state, state);
    assert.deepEqual(await done(m1, 'request'), [200, 'pending']);
    assert.equal((await publish(owner, 't3', task({ done: true }), [m1.uid]))[1].share.done.state, 'confirmed', 'ticking it off settles a request');
  });

  await t.test('unfriending takes each out of the other\'s shares, and publishing to them again leaves them out', async () => {
    const { owner, m1 } = await circle();
    const subtasks = [{ id: 'a', title: '整理数据', done: false, assignee: m1.uid }];
    const [, mine] = await publish(owner, 't4', task({ subtasks }), [m1.uid]);
    await publish(m1, 'their', task({ title: '他的任务' }), [owner.uid]);
    await as(m1, 'POST', `/tasks/shared/${mine.share.id}/accept`);
    await as(m1, 'POST', `/tasks/shared/${mine.share.id}/check`, { subtaskId: 'a', done: true });
    await as(owner, 'POST', '/invite/unfriend', { uid: m1.uid });
    assert.deepEqual([await received(m1), await received(owner)], [[], []]);
    const [share] = await sent(owner);
    assert.deepEqual([share.members, share.task.subtasks[0].assignee, share.checks, share.version], [[], undefined, {}, 2]);
    const [, again] = await publish(owner, 't4', task({ subtasks }), [m1.uid]);
    assert.deepEqual([again.share.members, again.rejectedMembers, again.cleared], [[], [m1.uid], ['整理数据']]);
    assert.ok(!(await messages(m1)).includes('share_member_removed'), 'unfriending is not announced');
  });

  await t.test('refusals: anonymous owners, bad snapshots', async () => {
    const { owner, m1 } = await circle();
    const anon = await svc.anonymous();
    const [status, body] = await publish(anon, 'x', task(), [m1.uid]);
    assert.deepEqual([status, body.error], [403, 'ACCOUNT_REQUIRED']);
    assert.deepEqual(await as(anon, 'GET', '/tasks/shared'), [200, { ok: true, received: [], sent: [] }]);
    const bad = [
      [{ todoId: 't', task: task({ title: '   ' }), members: [m1.uid] }, 'INVALID_TASK'],
      [{ todoId: 't', task: 'text', members: [m1.uid] }, 'INVALID_TASK'],
      [{ todoId: 't', members: [m1.uid] }, 'INVALID_TASK'],
      [{ todoId: '', task: task(), members: [m1.uid] }, 'BAD_FIELD'],
      [{ todoId: 't', task: task(), members: m1.uid }, 'BAD_FIELD'],
    ];
    for (const [request, error] of bad) {
      const [code, reply] = await as(owner, 'POST', '/tasks/share', request);
      assert.deepEqual([code, reply.error], [400, error], JSON.stringify(request).slice(0, 60));
    }
    assert.deepEqual(await sent(owner), [], 'nothing stored');
  });
});
