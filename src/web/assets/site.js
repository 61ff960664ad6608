'use strict';
// The site page: one tile per instrument, the whole table from /site-live
// (at most once a second), drawn again only where a tile changed.
(() => {
  const lang = document.documentElement.lang === 'en' ? 'en' : 'pl';
  let T = {};
  const tiles = document.getElementById('tiles');
  const drawn = new Map(); // serial -> [element, last JSON]
  const quantities = [['dew_point_c', 'dewPoint', '°C', 2], ['ambient_temperature_c', 'ambient', '°C', 2],
                      ['relative_humidity_pct', 'rh', '%', 1]];

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function tile(i) {
    const t = el('article', 'tile lvl-' + (i.worst !== 'none' ? i.worst : i.status === 'online' ? 'ok' : 'down'));
    t.dataset.serial = i.serial;
    const head = el('div', 'tile-head');
    head.append(el('span', 'serial', String(i.serial)));
    if (i.name) head.append(el('span', 'tile-name', i.name));
    t.append(head);
    const state = i.implausible && i.status === 'online' ? 'implausible' : i.status;
    t.append(el('span', 'state ' + state, T.siteStates[state] || state));
    const vals = el('dl', 'tile-values');
    for (const [key, name, unit, decimals] of quantities) {
      vals.append(el('dt', '', T[name]));
      const v = i.values[key];
      vals.append(el('dd', 'number', typeof v === 'number' ? v.toFixed(decimals) + ' ' + unit : '—'));
    }
    t.append(vals);
    if (i.alarms.length) {
      const list = el('ul', 'tile-alarms');
      for (const a of i.alarms) {
        const li = el('li', 'lvl-' + a.level, (T[a.level] || a.level) + ': ' + a.id + (a.limit ? ' (' + a.limit + ')' : ''));
        if (a.acknowledged) li.classList.add('acknowledged');
        list.append(li);
      }
      t.append(list);
    }
    if (i.url) {
      const a = el('a', 'open', T.openPage);
      a.href = i.url;
      a.rel = 'noopener';
      t.append(a);
    } else {
      t.append(el('span', 'open muted', T.noPage));
    }
    return t;
  }

  function show(table) {
    const list = table.instruments || [];
    document.getElementById('count').textContent = T.siteCount + ': ' + list.length;
    const notes = [];
    document.body.classList.toggle('stale', !table.broker);
    if (!table.broker) notes.push(T.siteNoBroker);
    if (!list.length) notes.push(T.siteEmpty);
    if (table.full) notes.push(T.siteFull);
    if (table.ignored) notes.push(T.siteIgnored + ': ' + table.ignored + '.');
    document.getElementById('notes').textContent = notes.join(' ');
    const seen = new Set();
    let before = tiles.firstChild;
    for (const i of list) {
      seen.add(i.serial);
      const text = JSON.stringify(i);
      let d = drawn.get(i.serial);
      if (!d || d[1] !== text) {
        const t = tile(i);
        if (d) {
          // The old tile may be where the next one goes: keep the place, not the node.
          if (before === d[0]) before = t;
          d[0].replaceWith(t);
        }
        d = [t, text];
        drawn.set(i.serial, d);
      }
      // In the table's order: trouble first.
      if (d[0] !== before) tiles.insertBefore(d[0], before);
      before = d[0].nextSibling;
    }
    for (const [serial, d] of drawn)
      if (!seen.has(serial)) { d[0].remove(); drawn.delete(serial); }
  }

  function connect() {
    const socket = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/site-live');
    const state = document.getElementById('state');
    socket.onopen = () => { state.hidden = true; };
    socket.onmessage = (m) => { try { show(JSON.parse(m.data)); } catch (e) { console.error('site table not shown:', e); /* the next one may be */ } };
    socket.onclose = () => { state.hidden = false; setTimeout(connect, 2000); };
  }

  (async () => {
    T = (await (await fetch('/assets/texts.json', { cache: 'no-store' })).json())[lang];
    const r = await fetch('/api/site', { credentials: 'same-origin', cache: 'no-store' });
    if (r.ok) show(await r.json());
    connect();
  })();
})();
