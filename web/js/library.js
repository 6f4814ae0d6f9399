// The library: the grid of the community's game servers, and the pieces the
// game page shares with it: loading games and plans, the action button and
// its rules, the state tag, sizes, and the banner pictures.

// Plans and banners are keyed by game id, which comes from the server; maps
// without a prototype keep an id such as "__proto__" an ordinary key.
S.plans = Object.create(null);
S.banners = Object.create(null);
S.refreshN = 0;
S.gameTab = "";

// Banner fetches that are under way, by key, so that the library and the game
// page asking at the same moment share one call.
const bannerAsking = Object.create(null);

// How often the main area refreshes itself.
const REFRESH_MS = 15000;

function list(v) { return Array.isArray(v) ? v : []; }
function str(v) { return v === null || v === undefined ? "" : String(v); }

// --- derived values of a game --------------------------------------------

// Mods the player sees: plain mods plus packages, without the loader pack.
function modCount(g) {
  return list(g && g.mods).length + list(g && g.ts).filter(function (p) { return !(p && p.pack); }).length;
}

// The mods of a game as lines of plain text (callers escape them): the
// server's descriptive list when it has one, else the folders of the plain
// mods and the names and versions of the packages.
function modNames(g) {
  const ml = list(g && g.modList);
  if (ml.length) {
    return ml.map(function (m) {
      m = m || {};
      let line = str(m.name);
      if (str(m.version)) line += " " + str(m.version);
      if (str(m.side)) line += " (" + L("side_" + m.side) + ")";
      return line;
    });
  }
  const out = list(g && g.mods).map(function (m) { return str(m && m.folder); });
  for (const p of list(g && g.ts)) {
    if (p && !p.pack) out.push(str(p.name) + " " + str(p.version));
  }
  return out;
}

// True when the server has mods, a plan for this PC has arrived, and that plan
// says something is still to be done. Without a plan (not loaded yet, or the
// call failed) nothing is claimed, so the button falls back to its usual rules.
function needsInstall(g) {
  if (!g || (modCount(g) === 0 && list(g.ts).length === 0)) return false;
  const plan = S.plans[str(g.id)];
  return !!plan && !plan.ready;
}

const hexColour = /^#[0-9a-fA-F]{6}$/;

function gcolor(g) {
  return g && typeof g.color === "string" && hexColour.test(g.color) ? g.color : "#2f5d7c";
}

function fmtSize(bytes) {
  const b = Number(bytes) || 0;
  if (b >= 1073741824) return (b / 1073741824).toFixed(1) + " GB";
  if (b >= 1048576) return (b / 1048576).toFixed(1) + " MB";
  return Math.max(1, Math.round(b / 1024)) + " KB";
}

function stateTag(g) {
  const st = str(g && g.state);
  const kind = st === "running" ? "ok" : st === "starting" || st === "failed" || st === "crashing" ? "warn" : "off";
  // The state comes from the server: an unknown one shows as its key, escaped.
  return '<span class="tag ' + kind + '">' + esc(L("st_" + st)) + "</span>";
}

// The players line, or nothing when the server does not count players.
function playersLine(g) {
  if (typeof g.players !== "number" || !(g.players >= 0)) return "";
  return esc(g.players) + " / " + esc(g.maxPlayers) + " " + L("players");
}

// --- the action button ----------------------------------------------------

// A tile's button draws its icon as a mask made of the same drawing: one
// element instead of a vector tree per tile keeps a large grid quick to build.
(function () {
  const css = ["download", "play", "copy"].map(function (n) {
    const svg = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#000" ' +
      'stroke-width="2" stroke-linecap="round" stroke-linejoin="round">' + ICONS[n] + "</svg>";
    const url = 'url("data:image/svg+xml,' + encodeURIComponent(svg) + '")';
    return ".mi-" + n + "{-webkit-mask-image:" + url + ";mask-image:" + url + "}";
  }).join("\n");
  const style = document.createElement("style");
  style.textContent = css;
  document.head.appendChild(style);
})();

function tileIcon(name) { return '<span class="mi mi-' + name + '" aria-hidden="true"></span>'; }

// The one button of a game, by the first rule that applies: install what the
// plan says is missing, play, copy the address, wait for the start, or off.
// big: the game page's button, a frame in the game's button colour over the
// banner; on a tile an active button is filled with the accent colour.
function action(g, big) {
  const id = esc(g.id);
  const running = g.state === "running";
  // On the game page the frame takes the game's own button colour when it
  // has a valid one; the style sheet falls back to the accent colour.
  const frame = big && typeof g.button === "string" && hexColour.test(g.button) ? ' style="--fc:' + g.button + '"' : "";
  const on = (big ? "btn big frame" : "btn pri act") + '"' + frame;
  const ic = big ? icon : tileIcon;
  if (needsInstall(g)) {
    return '<button class="' + on + ' data-inst="' + id + '">' + ic("download") + "<span>" + L("install") +
      "</span></button>";
  }
  if (running && (str(g.join) || modCount(g) !== 0 || g.noEac)) {
    return '<button class="' + on + ' data-play="' + id + '">' + ic("play") + "<span>" + L("play") +
      "</span></button>";
  }
  if (running && str(g.address)) {
    return '<button class="' + on + ' data-copy="' + esc(g.address) + '">' + ic("copy") + "<span>" +
      L("copy_addr") + "</span></button>";
  }
  return '<button class="' + (big ? "btn big frame" : "btn act") + '"' + frame + " disabled>" +
    L(g.state === "starting" ? "soon_ready" : "is_off") + "</button>";
}

function gameById(id) {
  return list(S.games).find(function (g) { return str(g.id) === id; });
}

// Wires the action buttons inside root. The buttons carry only the game's id
// (or the address); the game is looked up when pressed, so a press after a
// refresh works on the newest record.
function bindActions(root) {
  root.querySelectorAll("[data-play], [data-inst]").forEach(function (b) {
    b.onclick = function () {
      const inst = b.hasAttribute("data-inst");
      const g = gameById(inst ? b.dataset.inst : b.dataset.play);
      if (g) playGame(g, inst);
    };
  });
  root.querySelectorAll("[data-copy]").forEach(function (b) {
    bindCall(b, async function () {
      const addr = b.dataset.copy;
      try {
        await goClipboardWrite(addr);
      } catch (e) {
        toast(errText(e));
        return;
      }
      // Toasts show plain text, so the address goes in as it is.
      toast(L("copied", addr));
    });
  });
}

// --- loading ----------------------------------------------------------------

// Loads the games and then the plans. False when the session has ended (the
// sign-in screen has taken over); any other failure keeps the old list and
// leaves its text in S.err for the library's error line.
async function loadGames() {
  try {
    const answer = await goGames();
    S.games = list(answer).filter(function (g) { return g && typeof g === "object"; });
    S.err = "";
  } catch (e) {
    if (failed(e)) return false;
    S.err = errText(e);
  }
  await loadPlans();
  return true;
}

// One plan call after the other, so that the program is not asked for all
// game folders at once. A failed call keeps the plan from before.
async function loadPlans() {
  for (const g of list(S.games)) {
    const id = str(g.id);
    if (modCount(g) === 0 && list(g.ts).length === 0) {
      delete S.plans[id];
      continue;
    }
    try {
      S.plans[id] = await goModsPlan(g);
    } catch (e) {
      // The previous plan, if any, stays.
    }
  }
}

async function loadNews() {
  try {
    S.news = list(await goNews());
  } catch (e) {
    if (failed(e)) return false;
  }
  return true;
}

// --- banners ----------------------------------------------------------------

function bannerKey(g) { return str(g.id) + "/" + str(g.banner); }

// The banner picture of a game: asked once per id and banner version. An
// answer is kept even when empty (the server has no picture); a failed call
// keeps nothing, so the next drawing asks again.
async function getBanner(g) {
  if (!g || !str(g.banner)) return "";
  const key = bannerKey(g);
  if (key in S.banners) return S.banners[key];
  if (!(key in bannerAsking)) {
    bannerAsking[key] = goBanner(str(g.id), str(g.banner)).then(function (url) {
      S.banners[key] = typeof url === "string" ? url : "";
    }, function () {}).then(function () { delete bannerAsking[key]; });
  }
  await bannerAsking[key];
  return key in S.banners ? S.banners[key] : "";
}

// Only pictures the program made (data:image/…) or https addresses are shown.
const pictureAddr = /^(data:image\/|https:\/\/)/i;

function percent(v, dflt) {
  const n = Number(v);
  return v === null || v === undefined || v === "" || !isFinite(n) ? dflt : n;
}

// The banner's two layers for a game, as elements: the picture, cropped to
// cover the area around the focus point and zoomed, and a shade that keeps
// the white text readable (top and bottom on a tile, the left on the game
// page). Nothing when the game has no banner or it is not loaded yet. The
// address is set as a property, never written into markup.
function bannerLayer(g, page) {
  if (!g || !str(g.banner)) return null;
  const url = S.banners[bannerKey(g)];
  if (!url || !pictureAddr.test(url)) return null;
  const f = g.focus && typeof g.focus === "object" ? g.focus : {};
  const x = percent(f.x, 50), y = percent(f.y, 50), zoom = percent(f.zoom, 100);
  const frag = document.createDocumentFragment();
  const pic = document.createElement("div");
  pic.className = "bnr";
  const img = document.createElement("img");
  img.alt = "";
  img.decoding = "async";
  img.style.objectPosition = x + "% " + y + "%";
  img.style.transformOrigin = x + "% " + y + "%";
  if (zoom !== 100) img.style.transform = "scale(" + zoom / 100 + ")";
  img.src = url;
  pic.appendChild(img);
  const shade = document.createElement("div");
  shade.className = "bnr " + (page ? "shade-h" : "shade-v");
  frag.appendChild(pic);
  frag.appendChild(shade);
  return frag;
}

// Puts the banner behind the content of el, unless el has one already.
function putBanner(el, g, page) {
  if (!el || el.querySelector(":scope > .bnr")) return false;
  const layer = bannerLayer(g, page);
  if (!layer) return false;
  el.prepend(layer);
  return true;
}

function tileHead(id) {
  return document.querySelector('.gcard[data-gh="' + CSS.escape(id) + '"] > .ghead');
}

// Fetches the banners of all games in turn after the library is drawn and
// puts each on its tile as it arrives; the tiles stay as they are. A newer
// drawing starts its own run, and this one stops.
let bannerRun = 0;
async function loadBanners() {
  const run = ++bannerRun;
  for (const g of list(S.games)) {
    if (!str(g.banner) || bannerKey(g) in S.banners) continue;
    await getBanner(g);
    if (run !== bannerRun || !libraryShown()) return;
    putBanner(tileHead(str(g.id)), g, false);
  }
}

// --- the library ------------------------------------------------------------

function libraryShown() {
  return S.page === "library" && !S.gameSel && !!$("#main");
}

// The first maintenance item of the news, in the news list's order.
function latestBanner() {
  return list(S.news).find(function (n) { return n && n.tag === "maintenance"; }) || null;
}

function libraryGames() {
  const q = str(S.q).trim().toLowerCase();
  return list(S.games).filter(function (g) {
    if (S.filter === "run" && g.state !== "running") return false;
    return !q || (str(g.game) + " " + str(g.label)).toLowerCase().indexOf(q) >= 0;
  });
}

function tile(g) {
  const id = esc(g.id);
  const players = playersLine(g);
  return '<div class="gcard" data-gh="' + id + '">' +
    '<button class="ghead" style="background-color:' + gcolor(g) + '">' +
    '<span class="gtop"><span class="gname">' + esc(g.game) + "</span>" + stateTag(g) + "</span>" +
    '<span class="glabel" title="' + esc(g.label) + '">' + esc(g.label) + "</span></button>" +
    '<div class="gbody">' + (players ? '<div class="gplayers quiet">' + players + "</div>" : "") +
    action(g, false) + "</div></div>";
}

// The tiles of the last drawing by game id, with the markup and banner they
// were made from. Most drawings (a key in the search field, the refresh with
// nothing new) show tiles that are made already; those stay where they are,
// banner picture included, and only changed tiles are built.
let tileNodes = new Map();

// What a tile's banner layers are made from.
function bannerSig(g) {
  return bannerKey(g) + "\n" + JSON.stringify(g.focus === undefined ? null : g.focus);
}

// Brings the grid to the tiles of the shown games, in order.
function fillGrid(grid, shown) {
  const next = new Map();
  const nodes = new Array(shown.length);
  const fresh = [];
  shown.forEach(function (g, i) {
    const id = str(g.id);
    const html = tile(g);
    const bsig = bannerSig(g);
    const old = next.has(id) ? null : tileNodes.get(id);
    // An id the server sends twice gets a tile of its own each time.
    if (old && old.html === html && old.bsig === bsig) {
      nodes[i] = old.el;
      next.set(id, old);
    } else {
      fresh.push({ i: i, id: id, html: html, bsig: bsig, old: old });
    }
  });
  if (fresh.length) {
    // One parse for all new tiles, into this document: a banner layer moved
    // over from an old tile then stays in its document and is not loaded anew.
    const box = document.createElement("div");
    box.innerHTML = fresh.map(function (f) { return f.html; }).join("");
    const made = Array.from(box.children);
    fresh.forEach(function (f, k) {
      const el = made[k];
      nodes[f.i] = el;
      if (!next.has(f.id)) next.set(f.id, { el: el, html: f.html, bsig: f.bsig });
      bindTile(el);
      // A tile made anew for its text (players, state) takes over the old
      // tile's banner layers when the picture is the same, so the picture is
      // not decoded again.
      if (f.old && f.old.bsig === f.bsig) {
        const layers = f.old.el.firstChild.querySelectorAll(":scope > .bnr");
        for (let j = layers.length - 1; j >= 0; j--) el.firstChild.prepend(layers[j]);
      }
    });
  }
  tileNodes = next;

  // Take out what is no longer shown, then put every tile in its place; tiles
  // already in place are not touched.
  const keep = new Set(nodes);
  for (const c of Array.from(grid.children)) if (!keep.has(c)) c.remove();
  let at = grid.firstChild;
  for (const el of nodes) {
    if (el === at) at = at.nextSibling;
    else grid.insertBefore(el, at);
  }
  grid.hidden = nodes.length === 0;

  // Pictures already known go on at once (a tile that has one keeps it);
  // loadBanners brings the rest.
  shown.forEach(function (g, i) {
    if (str(g.banner) && S.banners[bannerKey(g)]) putBanner(nodes[i].firstChild, g, false);
  });
}

function bindTile(el) {
  el.firstChild.onclick = function () {
    S.gameSel = el.dataset.gh;
    S.gameTab = "";
    drawPage();
    window.scrollTo(0, 0);
  };
  bindActions(el);
}

// The heading with the search field and the filters. The field's text is
// not part of it: while the user types, the field stays as it is.
function libHeadHTML() {
  return '<h1 class="disp">' + L("library") + "</h1>" +
    '<div class="row libtools"><label class="vh" for="libQ">' + L("search") + "</label>" +
    '<input type="search" id="libQ" placeholder="' + esc(L("search")) + '" spellcheck="false" autocomplete="off">' +
    '<div class="row libfilter" role="group">' +
    ["all", "run"].map(function (f) {
      return '<button class="btn' + (S.filter === f ? " sel" : "") + '" data-filter="' + f + '" aria-pressed="' +
        (S.filter === f) + '">' + L(f === "all" ? "all" : "running") + "</button>";
    }).join("") + "</div></div>";
}

function bindLibHead(head) {
  const q = head.querySelector("#libQ");
  q.addEventListener("input", function (e) {
    S.q = q.value;
    // Redrawing in the middle of a composed character would break it off.
    if (!e.isComposing) drawLibrary(true);
  });
  q.addEventListener("compositionend", function () { S.q = q.value; drawLibrary(true); });
  head.querySelectorAll("[data-filter]").forEach(function (b) {
    b.onclick = function () {
      S.filter = b.dataset.filter;
      drawLibrary(true);
      const again = $('[data-filter="' + S.filter + '"]');
      if (again) again.focus();
    };
  });
}

// The error line, the maintenance note, and the line for an empty grid.
function libMsgHTML(shown) {
  let html = "";
  if (S.err) {
    html += '<div class="err liberr" role="alert"><span>' + esc(S.err) + "</span>" +
      '<button class="btn sm" id="libRetry">' + L("retry") + "</button></div>";
  }
  const note = latestBanner();
  if (note) {
    const first = Array.from(str(note.text).split(/\r?\n/)[0]).slice(0, 140).join("");
    html += '<div class="libnote" role="note"><b>' + esc(note.title) + "</b>" +
      (first ? "<span>" + esc(first) + "</span>" : "") + "</div>";
  }
  if (!list(S.games).length && !S.err) html += '<p class="quiet libnone">' + L("none_games") + "</p>";
  else if (!shown.length) html += '<p class="quiet libnone">' + L("none_hit") + "</p>";
  return html;
}

// Draws the library. Unless noLoad, the games (and the news, once) are loaded
// first; a drawing whose load ends after the user went elsewhere draws nothing.
// The screen is drawn in three parts (heading, messages, grid), and a part
// whose content is the same as before is left standing: the search field keeps
// its focus and caret, an error is not announced anew, and a tile under the
// keyboard focus keeps it.
async function drawLibrary(noLoad) {
  if (!$("#main")) return;
  if (!noLoad) {
    // Any screen drawn meanwhile, this one included, makes the answers stale.
    const token = screenToken();
    const still = function () { return stillOn(token) && libraryShown(); };
    if (!S.games) $("#main").innerHTML = '<p class="quiet">' + L("loading") + "</p>";
    if (!(await loadGames()) || !still()) return;
    if (!S.news && (!(await loadNews()) || !still())) return;
  }
  const main = $("#main");
  let head = main.firstElementChild;
  if (!head || !head.classList.contains("libhead") || main.children.length !== 3) {
    main.innerHTML = '<div class="libhead"></div><div class="libmsg"></div><div class="grid libgrid" hidden></div>';
    head = main.firstElementChild;
  }
  const msg = head.nextElementSibling, grid = msg.nextElementSibling;

  const headHTML = libHeadHTML();
  if (head.sig !== headHTML) {
    const old = head.querySelector("#libQ");
    const typing = old && document.activeElement === old ? [old.selectionStart, old.selectionEnd] : null;
    head.innerHTML = headHTML;
    head.sig = headHTML;
    bindLibHead(head);
    if (typing) {
      const q = head.querySelector("#libQ");
      q.value = S.q;
      q.focus();
      q.setSelectionRange(typing[0], typing[1]);
    }
  }
  const q = head.querySelector("#libQ");
  if (q.value !== S.q) q.value = S.q;

  const shown = libraryGames();
  const msgHTML = libMsgHTML(shown);
  if (msg.sig !== msgHTML) {
    msg.innerHTML = msgHTML;
    msg.sig = msgHTML;
    const retry = msg.querySelector("#libRetry");
    if (retry) bindCall(retry, function () { return drawLibrary(); });
  }

  const act = document.activeElement;
  const onTile = act && grid.contains(act) ? act : null;
  fillGrid(grid, shown);
  if (onTile && onTile.isConnected && document.activeElement !== onTile) onTile.focus({ preventScroll: true });

  clearTimeout(S.timer);
  S.timer = setTimeout(refreshLibrary, REFRESH_MS);
  loadBanners();
}

// The library's timer: count the refresh, renew the news every fourth time,
// and draw with a fresh load. A timer left over from a screen that is gone
// does nothing.
async function refreshLibrary() {
  S.timer = 0;
  if (!libraryShown()) return;
  const token = screenToken();
  S.refreshN = (S.refreshN || 0) + 1;
  if (S.refreshN % 4 === 0) {
    try {
      S.news = list(await goNews());
    } catch (e) {
      if (failed(e)) return;
    }
    if (!stillOn(token) || !libraryShown()) return;
  }
  drawLibrary();
}
