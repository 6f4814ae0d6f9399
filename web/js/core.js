// The page's shared ground: language, community constants, the page state and
// the small helpers every screen builds on. All scripts of the page are joined
// into one strict-mode script, so these top-level names are visible everywhere.

// The program fills {{LANG}} before loading the page; boot replaces it with the
// language of the saved settings.
var LANG = "{{LANG}}";
const DISCORD = "%%DISCORD_INVITE%%";

// Page state; the screens add their own fields while running (changes, updTimer,
// offTimer, wallet, plans, banners, gameTab, refreshN, map, adm, saving).
const S = { st: null, me: null, page: "library", games: null, news: null, err: "", gameSel: "",
  filter: "all", q: "", nfilter: "all", upd: null, timer: 0, screen: 0 };

// The screen token. Every drawing of a screen (and every boot run, which is
// about to draw one) takes a new token; work that awaits an answer first reads
// the token with screenToken() and, once the answer is in, draws only while
// stillOn(token). A late answer thus never draws over a screen the user has
// left or that was drawn anew since, for example in another language.
function newScreen() { S.screen += 1; return S.screen; }
function screenToken() { return S.screen; }
function stillOn(token) { return token === S.screen; }

// Text lookup. A key missing in the current language falls back to English and
// then to the key itself, so a forgotten text shows up as its key rather than
// as an empty spot. Placeholders {0}..{9} take the arguments unchanged: callers
// escape whatever comes from outside.
function L(key) {
  const args = arguments;
  const table = typeof T === "undefined" ? null : T;
  let text = key;
  if (table && table[LANG] && Object.prototype.hasOwnProperty.call(table[LANG], key)) text = table[LANG][key];
  else if (table && table.en && Object.prototype.hasOwnProperty.call(table.en, key)) text = table.en[key];
  return String(text).replace(/\{(\d)\}/g, function (_, n) {
    const v = args[Number(n) + 1];
    return v === null || v === undefined ? "" : String(v);
  });
}

function $(sel) { return document.querySelector(sel); }

function esc(v) {
  if (v === null || v === undefined) return "";
  return String(v).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;").replace(/'/g, "&#39;");
}

// Line drawings on a 24x24 area. Each entry is the inner markup; strokes take
// the colour of the surrounding svg element. "play" is the one filled shape.
const ICONS = {
  download: '<path d="M12 3v12"/><path d="M7 10l5 5 5-5"/><path d="M4 20h16"/>',
  lib: '<rect x="3" y="3" width="7.5" height="7.5" rx="1.5"/><rect x="13.5" y="3" width="7.5" height="7.5" rx="1.5"/>' +
    '<rect x="3" y="13.5" width="7.5" height="7.5" rx="1.5"/><rect x="13.5" y="13.5" width="7.5" height="7.5" rx="1.5"/>',
  news: '<path d="M4 5h13v14H6a2 2 0 0 1-2-2z"/><path d="M17 9h3v8a2 2 0 0 1-2 2h-1"/>' +
    '<path d="M7 9h7"/><path d="M7 12.5h7"/><path d="M7 16h4"/>',
  shop: '<path d="M5 8h14l-1 12H6z"/><path d="M9 10V7a3 3 0 0 1 6 0v3"/>',
  cup: '<path d="M7 4h10v5a5 5 0 0 1-10 0z"/><path d="M7 6H4a3 3 0 0 0 3 4"/><path d="M17 6h3a3 3 0 0 1-3 4"/>' +
    '<path d="M12 14v4"/><path d="M8 21h8"/><path d="M9.5 18h5"/>',
  set: '<path d="M18.7 9.5L21.4 10.1L21.4 13.9L18.7 14.5L18.6 15L20 17.3L17.3 20L15 18.6L14.5 18.7L13.9 21.4' +
    'L10.1 21.4L9.5 18.7L9 18.6L6.7 20L4 17.3L5.4 15L5.3 14.5L2.6 13.9L2.6 10.1L5.3 9.5L5.4 9L4 6.7L6.7 4L9 5.4' +
    'L9.5 5.3L10.1 2.6L13.9 2.6L14.5 5.3L15 5.4L17.3 4L20 6.7L18.6 9z"/><circle cx="12" cy="12" r="3"/>',
  shield: '<path d="M12 3l8 3v6c0 4.5-3.4 8-8 9-4.6-1-8-4.5-8-9V6z"/><path d="M8.5 12l2.5 2.5 4.5-5"/>',
  play: '<path d="M8 5l11 7-11 7z" fill="currentColor"/>',
  chat: '<path d="M4 5h16v11H10l-5 4v-4H4z"/><path d="M8 9.5h8"/><path d="M8 12.5h5"/>',
  left: '<path d="M15 5l-7 7 7 7"/>',
  copy: '<rect x="9" y="9" width="11" height="11" rx="2"/><path d="M15 9V6a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v7a2 2 0 0 0 2 2h3"/>'
};

function icon(name, colour, size) {
  const s = size || 22;
  return '<svg class="ico" width="' + s + '" height="' + s + '" viewBox="0 0 24 24" aria-hidden="true" focusable="false" ' +
    'fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" ' +
    'style="color:' + esc(colour || "currentColor") + '">' + (ICONS[name] || "") + "</svg>";
}

// The logo mark: a ring with two small rings inside, in the accent colour.
function bubble(size) {
  return '<svg width="' + size + '" height="' + size + '" viewBox="0 0 44 44" aria-hidden="true" fill="none" ' +
    'stroke="var(--accent)"><circle cx="22" cy="22" r="20" stroke-width="3"/>' +
    '<circle cx="16" cy="18" r="5" stroke-width="2.5"/><circle cx="27" cy="26" r="3.5" stroke-width="2.5"/></svg>';
}

// The word mark that stands beside the bubble.
function wordMark() { return "<span>Tide<em>wick</em></span>"; }

function applySettings(st) {
  const root = document.documentElement;
  const scale = (st && st.fontScale) || 100;
  root.style.fontSize = scale + "%";
  document.body.style.fontSize = (16 * scale / 100) + "px";
  root.classList.toggle("contrast", !!(st && st.contrast));
  root.classList.toggle("calm", !!(st && st.lessMotion));
  root.classList.toggle("big", !!(st && st.bigButtons));
  root.lang = LANG;
}

// A short message at the bottom of the window. The text is shown as plain text,
// so error messages of the program need no escaping.
function toast(text) {
  const el = document.createElement("div");
  el.className = "toast";
  el.setAttribute("role", "status");
  el.textContent = text === null || text === undefined ? "" : String(text);
  const standing = document.querySelectorAll(".toast").length;
  if (standing) el.style.bottom = (20 + standing * 60) + "px";
  document.body.appendChild(el);
  setTimeout(function () { el.remove(); }, 2600);
}

// A modal dialog around the given markup. init(el, close) binds the dialog's
// controls; close(value) removes it and settles the returned promise. Escape
// closes with null; a click beside the dialog is ignored so that a stray click
// never throws away what was typed. Dialogs may stack.
function dialog(html, init) {
  return new Promise(function (resolve) {
    const back = document.createElement("div");
    back.className = "dlg-bg";
    back.innerHTML = '<div class="dlg" role="dialog" aria-modal="true" tabindex="-1">' + html + "</div>";
    const el = back.firstChild;
    const before = document.activeElement;
    let open = true;
    function close(value) {
      if (!open) return;
      open = false;
      back.remove();
      // Give the focus back to where it was, when that control is still drawn.
      if (before && before.isConnected && typeof before.focus === "function") before.focus();
      resolve(value);
    }
    back.addEventListener("keydown", function (e) {
      if (e.key === "Escape") { e.preventDefault(); e.stopPropagation(); close(null); return; }
      // Keep Tab inside the dialog; the page behind it is not reachable while it is open.
      if (e.key !== "Tab") return;
      const all = Array.prototype.filter.call(el.querySelectorAll(
        "a[href], button, input, select, textarea, [tabindex]:not([tabindex='-1'])"), function (c) {
        return !c.disabled && c.type !== "hidden" && c.getClientRects().length > 0;
      });
      if (!all.length) { e.preventDefault(); return; }
      const first = all[0], last = all[all.length - 1];
      if (e.shiftKey && (document.activeElement === first || document.activeElement === el)) {
        e.preventDefault(); last.focus();
      } else if (!e.shiftKey && document.activeElement === last) {
        e.preventDefault(); first.focus();
      }
    });
    // A press on the dimmed area must not take the focus out of the dialog,
    // or Escape would no longer reach it.
    back.addEventListener("mousedown", function (e) { if (e.target === back) e.preventDefault(); });
    const head = el.querySelector("h1, h2, h3");
    if (head) {
      if (!head.id) head.id = "dlgH" + Math.random().toString(36).slice(2, 8);
      el.setAttribute("aria-labelledby", head.id);
    }
    document.body.appendChild(back);
    if (init) init(el, close);
    const first = el.querySelector("input:not([type=hidden]), textarea, .btn.pri");
    (first || el).focus();
  });
}

// A yes/no question: true for yes, false for cancel, null for Escape.
function ask(title, html, yes) {
  return dialog('<h2 class="disp">' + esc(title) + "</h2><div>" + html + "</div>" +
    '<div class="row end"><button class="btn" data-no>' + L("cancel") + "</button>" +
    '<button class="btn pri" data-yes>' + esc(yes) + "</button></div>", function (el, close) {
    el.querySelector("[data-no]").onclick = function () { close(false); };
    el.querySelector("[data-yes]").onclick = function () { close(true); };
  });
}

// The small formatter for descriptions: "- " or "• " lines become a list,
// **text** becomes bold, https:// addresses become links that only carry the
// address (screens decide whether and how to open them).
function mdLine(line) {
  return esc(line).replace(/\*\*(.+?)\*\*/g, "<b>$1</b>")
    .replace(/https:\/\/[^\s<]+/g, function (a) {
      return '<a href="#" class="lnk" data-href="' + a + '">' + a + "</a>";
    });
}

function md(text) {
  const lines = String(text === null || text === undefined ? "" : text).split(/\r?\n/);
  let out = "", inList = false;
  for (const line of lines) {
    const item = /^\s*[-•]\s+(.*)$/.exec(line);
    if (item) {
      if (!inList) { out += '<ul class="md">'; inList = true; }
      out += "<li>" + mdLine(item[1]) + "</li>";
      continue;
    }
    if (inList) { out += "</ul>"; inList = false; }
    out += line.trim() === "" ? '<div class="mdgap"></div>' : '<div class="mdp">' + mdLine(line) + "</div>";
  }
  if (inList) out += "</ul>";
  return out;
}

// Links made by md go nowhere by themselves; a screen that wants them open binds
// their data-href. This keeps the page from jumping to "#" in any case.
document.addEventListener("click", function (e) {
  const a = e.target.closest && e.target.closest('a[href="#"]');
  if (a) e.preventDefault();
});

// Binds a click handler that calls the program. The handler answers a promise
// of its whole work; clicks that come before it settles are ignored, so that a
// double click or a second Enter never sends the call twice.
function bindCall(el, fn) {
  let running = false;
  el.onclick = async function (e) {
    if (running) return;
    running = true;
    try {
      await fn(e);
    } finally {
      running = false;
    }
  };
}

// Opens the links md made below root through the program.
function bindLinks(root) {
  root.querySelectorAll("a[data-href]").forEach(function (a) {
    bindCall(a, function (e) {
      e.preventDefault();
      return goOpen(a.dataset.href).catch(function (err) { toast(errText(err)); });
    });
  });
}

// The changes of one changelog record in the page's language.
function changeLines(rec) {
  if (!rec) return [];
  const mine = LANG === "de" ? rec.de : rec.en;
  if (Array.isArray(mine)) return mine;
  if (Array.isArray(rec.de)) return rec.de;
  return [];
}

function changesHTML(lines) {
  return '<ul class="chg">' + (lines || []).map(function (l) { return "<li>" + esc(l) + "</li>"; }).join("") + "</ul>";
}

// The launcher's own changelog as items of the news screen.
function launcherNews() {
  const list = Array.isArray(S.changes) ? S.changes : [];
  return list.filter(function (r) { return r && r.version; }).map(function (r) {
    return { id: "v" + r.version, tag: "launcher", title: "Tidewick " + r.version, date: r.date,
      author: "Tidewick", text: changeLines(r).map(function (l) { return "• " + l; }).join("\n") };
  });
}

// True when version a is below version b. Only the first three numbers count;
// anything that is not a number reads as 0, so "1.2" equals "1.2.0".
function verLess(a, b) {
  function parts(v) {
    const p = String(v === null || v === undefined || v === "" ? "0" : v).split(".");
    const out = [];
    for (let i = 0; i < 3; i++) {
      const n = i < p.length && /^\s*\d+\s*$/.test(p[i]) ? parseInt(p[i], 10) : 0;
      out.push(n);
    }
    return out;
  }
  const x = parts(a), y = parts(b);
  for (let i = 0; i < 3; i++) if (x[i] !== y[i]) return x[i] < y[i];
  return false;
}
