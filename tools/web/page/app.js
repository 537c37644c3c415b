// The page: search as you type, articles, pronunciations. Every text that
// comes from a dictionary becomes a DOM text node (textContent), never
// markup. One URL per query (/?q=WORD, /?q=PATTERN&s=STRATEGY), so back and
// forward work. The page tells what it is doing in data- attributes of the
// body (state, query, audio), which tests wait for.
'use strict';
(() => {
  const $ = (id) => document.getElementById(id);
  const input = $('q');
  const list = $('completions');
  const strategy = $('strategy');
  const result = $('result');
  const player = $('player');
  const body = document.body;
  let styles = {};      // style number -> class name, from the server
  let active = -1;      // the completion chosen with the arrows
  let completing = 0;   // the latest completion asked; older answers are dropped
  let showing = 0;      // the latest query shown; the same

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  async function getJson(url) {
    const r = await fetch(url, { headers: { Accept: 'application/json' } });
    let answer = null;
    try { answer = await r.json(); } catch (_) { answer = null; }
    if (!r.ok) {
      const e = new Error((answer && answer.error) || r.status + ' ' + r.statusText);
      e.damaged = !!(answer && answer.damaged);
      throw e;
    }
    return answer;
  }

  // ---- Completions -------------------------------------------------------

  function closeList() {
    list.hidden = true;
    list.replaceChildren();
    active = -1;
    input.setAttribute('aria-expanded', 'false');
    input.removeAttribute('aria-activedescendant');
    body.dataset.completions = '0';
    body.dataset.completionsFor = '';
  }

  function showList(words, text) {
    list.replaceChildren();
    active = -1;
    words.forEach((w, i) => {
      const li = el('li', null, w);
      li.id = 'completion-' + i;
      li.setAttribute('role', 'option');
      li.setAttribute('aria-selected', 'false');
      // mousedown, not click: the input keeps its focus and the list stays.
      li.addEventListener('mousedown', (ev) => { ev.preventDefault(); choose(w); });
      list.append(li);
    });
    list.hidden = words.length === 0;
    input.setAttribute('aria-expanded', String(!list.hidden));
    body.dataset.completions = String(words.length);
    body.dataset.completionsFor = text;
  }

  async function complete() {
    const text = input.value;
    const asked = ++completing;
    if (!text.trim() || strategy.value) { closeList(); return; }
    let answer;
    try { answer = await getJson('/api/complete?n=6&q=' + encodeURIComponent(text)); } catch (_) { return; }
    if (asked !== completing) return;
    const words = [];
    for (const w of answer.words) {
      const word = typeof w === 'string' ? w : w.word;
      if (!words.includes(word)) words.push(word);
    }
    showList(words, text);
  }

  function move(step) {
    const items = list.children;
    if (list.hidden || items.length === 0) return;
    if (active >= 0) items[active].setAttribute('aria-selected', 'false');
    active = active < 0 ? (step > 0 ? 0 : items.length - 1) : (active + step + items.length) % items.length;
    items[active].setAttribute('aria-selected', 'true');
    items[active].scrollIntoView({ block: 'nearest' });
    input.setAttribute('aria-activedescendant', items[active].id);
  }

  function choose(word) {
    input.value = word;
    closeList();
    go({ q: word, s: '' });
  }

  // ---- Navigation --------------------------------------------------------

  function stateOf(loc) {
    const p = new URLSearchParams(loc.search);
    return { q: p.get('q') || '', s: p.get('s') || '' };
  }

  function urlOf(state) {
    if (!state.q) return '/';
    const p = new URLSearchParams();
    p.set('q', state.q);
    if (state.s) p.set('s', state.s);
    return '/?' + p.toString();
  }

  function go(state) {
    history.pushState(state, '', urlOf(state));
    show(state);
  }

  function wordLink(word) {
    const a = el('a', null, word);
    a.href = urlOf({ q: word, s: '' });
    a.addEventListener('click', (ev) => {
      if (ev.button !== 0 || ev.ctrlKey || ev.metaKey || ev.shiftKey || ev.altKey) return;
      ev.preventDefault();
      go({ q: word, s: '' });
    });
    return a;
  }

  // ---- Answers -----------------------------------------------------------

  function sayButton(url, word) {
    const b = el('button', 'say', '\u25B6 Listen');
    b.type = 'button';
    b.setAttribute('aria-label', 'Listen to ' + word);
    b.addEventListener('click', () => {
      body.dataset.audio = 'loading';
      player.src = url;
      player.play().catch(() => {});
    });
    return b;
  }

  function articleView(article, about) {
    const section = el('section', 'entry');
    const head = el('div', 'entry-head');
    head.append(el('h2', null, article.word), el('span', 'dict', article.dict));
    if (article.via !== undefined) head.append(el('span', 'via', 'through \u201C' + article.via + '\u201D'));
    if (article.baseFormOf !== undefined) head.append(el('span', 'via', 'base form of \u201C' + article.baseFormOf + '\u201D'));
    if (about && about.sound) head.append(sayButton(about.sound, article.word));
    section.append(head);
    const text = el('div', 'article');
    for (const [style, piece] of article.pieces) {
      const kind = styles[style] || 'text';
      if (kind === 'link' || kind === 'pair-link') {
        const a = wordLink(piece);
        a.className = kind;
        text.append(a);
      } else {
        text.append(el('span', kind, piece));
      }
    }
    section.append(text);
    return section;
  }

  async function defineView(state) {
    const answer = await getJson('/api/define?q=' + encodeURIComponent(state.q));
    const view = document.createDocumentFragment();
    if (answer.articles.length === 0) {
      view.append(el('p', 'notice', 'No entry for \u201C' + state.q + '\u201D.'));
      if (answer.suggestions && answer.suggestions.length) {
        const p = el('p', 'suggestions', 'Did you mean: ');
        answer.suggestions.forEach((w, i) => {
          if (i) p.append(', ');
          p.append(wordLink(w));
        });
        p.append('?');
        view.append(p);
      }
      return view;
    }
    answer.articles.forEach((a, i) => view.append(articleView(a, answer.about[i])));
    if (answer.truncated) view.append(el('p', 'notice', 'More articles were left out.'));
    return view;
  }

  async function matchView(state) {
    const url = '/api/match?s=' + encodeURIComponent(state.s) + '&q=' + encodeURIComponent(state.q);
    const answer = await getJson(url);
    const view = document.createDocumentFragment();
    if (answer.matches.length === 0) {
      view.append(el('p', 'notice', 'Nothing matches \u201C' + state.q + '\u201D.'));
      return view;
    }
    const ul = el('ul', 'words');
    for (const m of answer.matches) {
      const li = el('li');
      const word = typeof m === 'string' ? m : m.word;
      li.append(wordLink(word));
      if (typeof m !== 'string' && m.distance !== undefined) li.append(el('span', 'distance', String(m.distance)));
      if (typeof m !== 'string' && m.dicts) li.append(el('span', 'holders', m.dicts.join(', ')));
      ul.append(li);
    }
    view.append(ul);
    if (answer.truncated) view.append(el('p', 'notice', 'More words match; these are the first.'));
    return view;
  }

  function errorView(e) {
    const box = el('div', 'error');
    box.append(el('h2', null, e.damaged ? 'A dictionary is damaged' : 'The search failed'), el('p', null, e.message));
    return box;
  }

  async function show(state) {
    const asked = ++showing;
    body.dataset.state = 'loading';
    input.value = state.q;
    strategy.value = [...strategy.options].some((o) => o.value === state.s) ? state.s : '';
    document.title = state.q ? state.q + ' \u2013 tarvik' : 'tarvik';
    let view;
    try {
      view = !state.q ? el('p', 'notice', 'Type a word: completions follow each letter; Enter looks it up.')
        : state.s ? await matchView(state) : await defineView(state);
    } catch (e) {
      view = errorView(e);
    }
    if (asked !== showing) return;
    result.replaceChildren(view);
    body.dataset.query = state.q;
    body.dataset.state = 'ready';
  }

  // ---- Wiring ------------------------------------------------------------

  input.addEventListener('input', complete);
  input.addEventListener('blur', closeList);
  input.addEventListener('keydown', (ev) => {
    if (ev.key === 'ArrowDown') {
      ev.preventDefault();
      if (list.hidden) complete(); else move(1);
    } else if (ev.key === 'ArrowUp') {
      ev.preventDefault();
      move(-1);
    } else if (ev.key === 'Enter' && !list.hidden && active >= 0) {
      ev.preventDefault();
      choose(list.children[active].textContent);
    } else if (ev.key === 'Escape') {
      ev.preventDefault();
      if (!list.hidden) closeList(); else input.value = '';
    }
  });
  $('search').addEventListener('submit', (ev) => {
    ev.preventDefault();
    const q = input.value.trim();
    if (!q) return;
    closeList();
    go({ q, s: strategy.value || (/[*?]/.test(q) ? 'wild' : '') });
  });
  strategy.addEventListener('change', () => { if (input.value.trim()) $('search').requestSubmit(); });
  window.addEventListener('popstate', () => show(stateOf(location)));
  player.addEventListener('loadedmetadata', () => {
    body.dataset.audioDuration = String(player.duration);
    body.dataset.audio = 'loaded';
  });
  player.addEventListener('error', () => { body.dataset.audio = 'error'; });

  async function start() {
    try {
      const shelf = await getJson('/api/dictionaries');
      styles = shelf.styles;
      for (const s of shelf.strategies) {
        const o = el('option', null, s.name);
        o.value = s.name;
        o.title = s.description;
        strategy.append(o);
      }
      const names = shelf.dictionaries.map((d) => d.name);
      const sounds = shelf.sounds.map((s) => s.name + ' (' + s.language + ')');
      $('shelf').textContent = 'Dictionaries: ' + names.join('; ') +
        (sounds.length ? '. Pronunciations: ' + sounds.join('; ') + '.' : '.');
      if (shelf.problems.length) {
        const box = $('problems');
        box.append(el('strong', null, 'Some files were passed over: '));
        const ul = el('ul');
        for (const p of shelf.problems) ul.append(el('li', null, p));
        box.append(ul);
        box.hidden = false;
      }
    } catch (e) {
      result.replaceChildren(errorView(e));
    }
    const state = stateOf(location);
    history.replaceState(state, '', urlOf(state));
    show(state);
  }
  start();
})();
