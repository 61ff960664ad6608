'use strict';
// The instrument's page: live values over /live, the chart, alarms, events
// and files from the server's API. Texts come from texts.json in the page's language.
(function () {
  const lang = document.documentElement.lang === 'en' ? 'en' : 'pl';
  const locale = lang === 'pl' ? 'pl-PL' : 'en-GB';
  let T = {};
  let quantities = [];
  let session = { user: null, login: false };
  let span = 'hour';
  let plot = null;
  let shown = [0, 1]; // the x range the server reduced for
  let view = null; // a zoomed part of the span: {min, max} in seconds; null: the whole span
  const $ = (id) => document.getElementById(id);
  const el = (tag, text, cls) => {
    const e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    if (cls) e.className = cls;
    return e;
  };

  function number(v, q) {
    if (typeof v !== 'number') return '—';
    if (q && q.decimals >= 0)
      return new Intl.NumberFormat(locale, { minimumFractionDigits: q.decimals, maximumFractionDigits: q.decimals }).format(v);
    return new Intl.NumberFormat(locale, { maximumSignificantDigits: 4 }).format(v);
  }
  function timeText(iso) {
    const d = new Date(iso);
    return isNaN(d) ? iso : d.toLocaleString(locale);
  }
  async function getJson(url) {
    const r = await fetch(url, { credentials: 'same-origin', cache: 'no-store' });
    if (!r.ok) throw new Error(url + ': ' + r.status);
    return r.json();
  }

  function buildLive() {
    const live = $('live'), diag = $('diagnostic');
    live.replaceChildren();
    diag.replaceChildren();
    for (const q of quantities) {
      const box = el('div', undefined, 'value');
      box.id = 'q-' + q.key;
      box.append(el('span', q[lang], 'name'), el('span', '—', 'number'), el('span', q.unit, 'unit'));
      (q.diagnostic ? diag : live).append(box);
    }
  }
  function showState(state) {
    const s = $('state');
    s.textContent = T[state] || state;
    s.className = 'state ' + state;
    s.dataset.state = state;
  }
  function showReading(r) {
    if (!r) return;
    for (const q of quantities) {
      const box = $('q-' + q.key);
      if (box) box.querySelector('.number').textContent = number(r[q.key], q);
    }
    $('live-time').textContent = timeText(r.time) + ' · ' + T.line + ' ' + r.line;
  }

  let socket = null;
  function connectLive() {
    socket = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/live');
    socket.onmessage = (m) => {
      const msg = JSON.parse(m.data);
      showState(msg.state);
      showReading(msg.reading);
    };
    socket.onclose = () => {
      showState('offline');
      setTimeout(connectLive, 2000);
    };
  }

  // 24-hour times in the page's language; the date where the span is longer than a day.
  function timeAxisText(s, u) {
    const d = new Date(s * 1000);
    const long = u.scales.x.max - u.scales.x.min > 86400 * 1.5;
    const hm = d.toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });
    return long ? d.toLocaleDateString(locale, { day: 'numeric', month: 'numeric' }) + '\n' + hm : hm;
  }
  const colours = ['#d00000', '#e07020', '#0040d0'];
  async function loadChart() {
    const box = $('chart');
    const width = Math.max(200, Math.floor(box.clientWidth));
    const range = view ? '&from=' + view.min.toFixed(3) + '&to=' + view.max.toFixed(3) : '';
    const data = await getJson('/api/history?span=' + span + '&width=' + width + range);
    const names = data.series.map((k) => {
      const q = quantities.find((x) => x.key === k);
      return q ? q[lang] + ' [' + q.unit + ']' : k;
    });
    const rows = [data.t].concat(data.v);
    shown = [data.from, data.to];
    box.dataset.points = String(data.t.length);
    box.dataset.readings = String(data.points);
    const height = Math.max(220, Math.min(420, Math.round(width * 0.45)));
    if (!plot || plot.series.length !== names.length + 1) {
      if (plot) plot.destroy();
      plot = new uPlot({
        width: width, height: height,
        scales: { x: { time: true, range: () => [shown[0], shown[1]] } },
        series: [{ label: T.time, value: (u, v) => (v == null ? '--' : new Date(v * 1000).toLocaleString(locale)) }].concat(names.map((n, i) => ({ label: n, stroke: colours[i % colours.length], width: i === 0 ? 2 : 1, spanGaps: false }))),
        axes: [{ values: (u, splits) => splits.map((s) => timeAxisText(s, u)) }, { size: 60 }],
        // A drag asks the server for the part afresh, so a zoomed hour of a week has every column's extremes.
        cursor: { drag: { x: true, y: false, setScale: false } },
        hooks: { setSelect: [(u) => {
          if (u.select.width < 3) return;
          // A drag that ends at an edge takes the rest of that side: up to now, the latest readings.
          const right = u.select.left + u.select.width;
          const width = u.over.clientWidth;
          view = { min: u.select.left <= 2 ? u.scales.x.min : u.posToVal(u.select.left, 'x'),
                   max: right >= width - 3 ? u.scales.x.max : u.posToVal(right, 'x') };
          u.setSelect({ left: 0, top: 0, width: 0, height: 0 }, false);
          loadChart().catch(() => {});
        }] },
      }, rows, box);
      plot.over.addEventListener('dblclick', () => { view = null; loadChart().catch(() => {}); }, true);
    } else {
      plot.setSize({ width: width, height: height });
      plot.setData(rows);
    }
    plot.setScale('x', { min: data.from, max: data.to });
    window.qvtChart = plot;
  }
  function chooseSpan(s) {
    span = s;
    view = null;
    for (const b of document.querySelectorAll('button.span')) b.classList.toggle('chosen', b.dataset.span === s);
    loadChart().catch(() => {});
  }

  async function loadAlarms() {
    const data = await getJson('/api/alarms');
    const box = $('alarms');
    box.replaceChildren();
    if (!data.enabled) { box.append(el('p', T.alarmsOff)); return; }
    if (!data.alarms.length) { box.append(el('p', T.noAlarms)); return; }
    for (const a of data.alarms) {
      const row = el('div', undefined, 'alarm ' + a.level + (a.active ? ' active' : ''));
      row.dataset.rule = a.rule;
      const facts = el('div');
      facts.append(el('strong', a.rule), el('span', ' · ' + a.level + ' · ' + (a.active ? T.active : T.cleared)
        + (a.acknowledged ? ' · ' + T.acknowledged : '') + ' · ' + T.since + ' ' + timeText(a.raisedAt)
        + (a.value !== undefined ? ' · ' + number(a.value) : '') + ' ' + a.limit));
      row.append(facts);
      if (!a.acknowledged && session.user) {
        const form = el('form', undefined, 'ack');
        const comment = el('input');
        comment.name = 'comment';
        comment.placeholder = T.comment;
        const button = el('button', T.acknowledge);
        button.type = 'submit';
        form.append(comment, button);
        form.onsubmit = async (ev) => {
          ev.preventDefault();
          const body = new URLSearchParams({ rule: a.rule, comment: comment.value });
          const r = await fetch('/api/acknowledge', { method: 'POST', body: body,
            headers: { 'X-CSRF-Token': session.csrf }, credentials: 'same-origin' });
          row.dataset.result = r.ok ? 'ok' : String(r.status);
          loadAlarms().catch(() => {});
        };
        row.append(form);
      }
      box.append(row);
    }
  }

  async function loadEvents() {
    const rows = await getJson('/api/events?n=50');
    const body = $('events').tBodies[0];
    body.replaceChildren();
    for (const e of rows) {
      const tr = el('tr', undefined, e.severity || '');
      const name = el('td');
      name.append(el('span', e[lang] || e.event), el('code', e.event));
      tr.append(el('td', timeText(e.time)), name, el('td', e.details));
      body.append(tr);
    }
  }

  async function loadSession() {
    session = await getJson('/api/session');
    const account = $('account');
    account.replaceChildren();
    const form = $('login-form');
    if (session.user) {
      form.hidden = true;
      const out = el('form');
      out.method = 'post';
      out.action = '/logout';
      const csrf = el('input');
      csrf.type = 'hidden'; csrf.name = 'csrf'; csrf.value = session.csrf;
      const b = el('button', T.logout);
      b.type = 'submit';
      out.append(el('span', T.loggedInAs + ' ' + session.user + ' '), csrf, b);
      account.append(out);
      $('files-box').hidden = false;
      loadFiles().catch(() => {});
    } else {
      account.append(el('p', session.login ? T.loginToAct : T.noLogins));
      form.hidden = !session.login;
      $('files-box').hidden = true;
    }
  }

  async function loadFiles() {
    const files = await getJson('/api/files?csrf=' + encodeURIComponent(session.csrf));
    const body = $('files').tBodies[0];
    body.replaceChildren();
    for (const f of files) {
      const a = el('a', f.name);
      a.href = '/download?i=' + f.i + '&name=' + encodeURIComponent(f.name) + '&csrf=' + encodeURIComponent(session.csrf);
      a.className = 'download';
      const name = el('td');
      name.append(a);
      const tr = el('tr');
      tr.append(name, el('td', new Intl.NumberFormat(locale).format(f.size) + ' B'), el('td', timeText(f.modified)));
      body.append(tr);
    }
  }

  async function start() {
    T = (await getJson('/assets/texts.json'))[lang];
    const state = await getJson('/api/state');
    quantities = state.quantities;
    buildLive();
    showState(state.state);
    showReading(state.reading);
    connectLive();
    for (const b of document.querySelectorAll('button.span')) b.onclick = () => chooseSpan(b.dataset.span);
    chooseSpan('hour');
    await loadSession().catch(() => {});
    loadAlarms().catch(() => {});
    loadEvents().catch(() => {});
    setInterval(() => { loadAlarms().catch(() => {}); loadEvents().catch(() => {}); }, 5000);
    // The chart follows the time; a zoomed one stays put until a double-click or a span button.
    setInterval(() => { if (plot && !view) loadChart().catch(() => {}); }, 10000);
    let resized = null;
    window.addEventListener('resize', () => { clearTimeout(resized); resized = setTimeout(() => loadChart().catch(() => {}), 200); });
  }
  start().catch((e) => { showState('offline'); console.error(e); });
})();
