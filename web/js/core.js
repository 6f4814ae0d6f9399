var LANG = "{{LANG}}";
const DISCORD = "%%DISCORD_INVITE%%";

// Page state; the screens add their own fields while running.
const S = { st: null, me: null, page: "library", games: null, news: null, err: "", gameSel: "",
  filter: "all", q: "", nfilter: "all", upd: null, timer: 0 };

function $(sel) { return document.querySelector(sel); }

function esc(v) {
  if (v === null || v === undefined) return "";
  return String(v).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;").replace(/'/g, "&#39;");
}

// The logo mark: a ring with two small rings inside, in the accent colour.
function bubble(size) {
  return '<svg width="' + size + '" height="' + size + '" viewBox="0 0 44 44" aria-hidden="true" fill="none" ' +
    'stroke="var(--accent)"><circle cx="22" cy="22" r="20" stroke-width="3"/>' +
    '<circle cx="16" cy="18" r="5" stroke-width="2.5"/><circle cx="27" cy="26" r="3.5" stroke-width="2.5"/></svg>';
}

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
