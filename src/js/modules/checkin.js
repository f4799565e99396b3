// uses: KS_STORE, KS_UI, KS_VIEW, KS_ACTIONS, KS_MODULES, KS_CHECKIN_MODEL, KS_CHECKIN_DIALOGS, KS_CHECKIN_ICONS; optional: KS_CLOUD
// The check-in module: daily goals with today's overview, one card per goal with its
// streak and progress, checking in (undoing asks first), and deleting into the trash.
(function () {
  'use strict';

  var html = KS_VIEW.html;
  var iconHtml = KS_VIEW.iconHtml;
  var state = { view: null, api: null };
  // The icon pool stays for the page's life; loaded once from the service when there is one.
  var pool = { icons: KS_CHECKIN_MODEL.BUILTIN_ICONS, state: 'idle' };

  function goals() { return (KS_STORE.field('goals') || []).filter(function (g) { return g && typeof g === 'object' && g.id; }); }

  function loadPool() {
    if (pool.state !== 'idle') return;
    var cloud = window.KS_CLOUD;
    var configured = cloud && typeof cloud.api === 'function' && (typeof cloud.isConfigured !== 'function' || cloud.isConfigured());
    if (!configured) { pool.state = 'done'; return; }
    pool.state = 'loading';
    Promise.resolve().then(function () { return cloud.api('GET', '/catalog/checkin-icons'); }).then(function (r) {
      if (r && r.ok && Array.isArray(r.icons) && r.icons.length) {
        pool.icons = r.icons.filter(function (p) { return p && p.emoji; }).map(function (p) {
          return { emoji: String(p.emoji), name: String(p.name || ''), category: String(p.category || ''), image: p.image ? String(p.image) : '' };
        });
        if (!pool.icons.length) pool.icons = KS_CHECKIN_MODEL.BUILTIN_ICONS;
        // Pictures fetched for the cache replace the service addresses once they are in.
        KS_CHECKIN_ICONS.refresh(pool.icons).then(function (changed) {
          if (changed && state.view) state.view.render();
        });
      }
    }).catch(function () { /* the built-in pool stays */ }).then(function () {
      pool.state = 'done';
      if (state.view) state.view.render();
    });
  }

  function cardHtml(g, now) {
    var on = KS_CHECKIN_MODEL.checkedToday(g, now), streak = KS_CHECKIN_MODEL.streak(g, now), p = KS_CHECKIN_MODEL.progress(g);
    return KS_VIEW.join([
      html`<div class="ck-card" data-goal="${g.id}"><button type="button" class="ck-toggle${on ? ' on' : ''}" data-act="toggle" title="${on ? '今日已打卡，点击可撤销' : '今日打卡'}">${KS_CHECKIN_DIALOGS.goalIcon(pool.icons, g.emoji, 28)}</button>`,
      html`<div class="ck-body"><div class="ck-head"><span class="ck-name" data-no-i18n>${KS_CHECKIN_MODEL.displayName(g)}</span><span class="ck-streak${streak > 0 ? ' on' : ''}">${iconHtml('fire', 13)}${streak} 天</span>`,
      html`<button type="button" class="icon-btn ck-del" data-act="delete" title="删除目标（可在回收站恢复）">${iconHtml('close', 14)}</button></div>`,
      html`<div class="ck-bar"><i style="width:${p.percent}%"></i></div>`,
      html`<div class="ck-meta"><span class="ck-dot${on ? ' on' : ''}"></span><span class="ck-state">${on ? '今日已打卡' : '今日待打卡'}</span><span class="ck-total">${p.total} / ${p.target} 天</span><span class="ck-pct">${p.percent}%</span></div></div></div>`,
    ]);
  }

  function draw(view) {
    var list = goals(), now = new Date();
    state.api.setTop({
      title: '打卡', sub: list.length ? '共 ' + list.length + ' 个目标，保持节奏每天进步' : '立一个目标，每天打卡积累',
      actions: [{ label: '新建目标', icon: 'plus', primary: true, onClick: function () { KS_CHECKIN_DIALOGS.openNewGoal(pool.icons); } }],
    });
    if (!list.length) {
      KS_VIEW.setHtml(view.root, KS_VIEW.join([
        KS_VIEW.kitMarkup(KS_UI.empty('还没有打卡目标', '立一个目标，开始每天打卡积累', 'fire')),
        html`<div class="ck-empty-act"><button type="button" class="btn primary" data-act="new">新建目标</button></div>`,
      ]));
      return;
    }
    var done = list.filter(function (g) { return KS_CHECKIN_MODEL.checkedToday(g, now); }).length;
    var rate = Math.round(done / list.length * 100);
    KS_VIEW.setHtml(view.root, KS_VIEW.join([
      html`<div class="ck-overview"><div class="ck-stat"><span>今日已打卡</span><b>${done} / ${list.length}</b></div><div class="ck-stat"><span>今日待打卡</span><b>${list.length - done}</b></div>`,
      html`<div class="ck-stat"><span>今日完成率</span><b>${rate}%</b></div><div class="ck-bar big"><i style="width:${rate}%"></i></div></div>`,
      html`<div class="ck-grid">${list.map(function (g) { return cardHtml(g, now); })}</div>`,
    ]));
  }

  function toggle(id) {
    var goal = goals().filter(function (g) { return g.id === id; })[0];
    if (!goal) return Promise.resolve();
    var ask = KS_CHECKIN_MODEL.checkedToday(goal, new Date())
      ? KS_UI.confirm({ title: '取消打卡', body: '确定要撤销今天的打卡记录吗？', okLabel: '确定', cancelLabel: '取消' })
      : Promise.resolve(true);
    return ask.then(function (yes) {
      if (!yes) return;
      var r = KS_ACTIONS.toggleCheckin(id);
      if (!r || !r.ok || r.undone) return;
      var fresh = goals().filter(function (g) { return g.id === id; })[0];
      if (fresh) KS_CHECKIN_DIALOGS.openSuccess(fresh, r.date);
    });
  }

  function onClick(e) {
    var act = e.target.closest('[data-act]');
    if (!act) return;
    var what = act.getAttribute('data-act');
    if (what === 'new') { KS_CHECKIN_DIALOGS.openNewGoal(pool.icons); return; }
    var card = act.closest('[data-goal]');
    var id = card && card.getAttribute('data-goal');
    if (!id) return;
    if (what === 'toggle') toggle(id);
    else if (what === 'delete' && KS_ACTIONS.deleteGoal(id)) KS_UI.toast('已删除，可在回收站恢复');
  }

  function mount(body, api) {
    unmount();
    state.api = api;
    state.view = KS_VIEW.mount(body, { render: draw, events: { click: onClick }, capture: { error: KS_CHECKIN_DIALOGS.swapBrokenPicture } });
    loadPool();
  }
  function unmount() {
    if (state.view) state.view.unmount();
    state.view = null;
  }

  window.KS_MODULES = window.KS_MODULES || {};
  window.KS_MODULES.checkin = { id: 'checkin', name: '打卡', icon: 'fire', mount: mount, unmount: unmount };
})();
