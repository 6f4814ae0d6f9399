// The live map tab of a game page: the world map that the server's map
// plug-in renders, detail tiles when zoomed in, roads and settlements, points
// of interest, vehicles and the players who share their position, polled
// every 10 seconds through the shop relay. Everything the server names
// (places, players, the world) is drawn as canvas text or escaped; nothing of
// it becomes markup.
//
// One map state object M lives per opened tab in S.map. Every function here
// takes the M it works for, so a late answer for a map that was left finds
// itself no longer current (mapAlive) and stops.

// Points of interest by category, in menu order; the last one is the fallback.
// def: shown until the player chooses otherwise; big: drawn larger and
// labelled from a smaller zoom on.
const LOC_CATS = [
  { key: "start", icon: "⛩", def: true, big: true },
  { key: "boss", icon: "💀", def: true, big: true },
  { key: "vendor", icon: "💰", def: true, big: true },
  { key: "dungeon", icon: "🏰", def: true, big: true },
  { key: "rune", icon: "🪨", def: false, big: false },
  { key: "camp", icon: "⛺", def: false, big: false },
  { key: "ruin", icon: "🏚", def: false, big: false },
  { key: "nature", icon: "🌋", def: false, big: false },
  { key: "other", icon: "•", def: false, big: false }
];
const LOC_CAT_BY_KEY = {};
LOC_CATS.forEach(function (c) { LOC_CAT_BY_KEY[c.key] = c; });
const LOC_ICON = { StartTemple: "⛩", Vendor_BlackForest: "💰", Hildir_camp: "🛍", BogWitch_Camp: "🧪" };
const LOC_BOSS = ["Eikthyrnir", "GDKing", "Bonemass", "Dragonqueen", "GoblinKing", "Mistlands_DvergrBossEntrance1",
  "FaderLocation"];
const PLAYER_COLORS = ["#ffd84a", "#5ad1ff", "#ff7ad9", "#7dff7a", "#ff9f43", "#c9a0ff", "#ff5e5e", "#4affc3"];
const MAP_LOC_KEY = "twk.mapLocCats";
const MAP_POLL_MS = 10000;
const TILE_UNITS = 64;
const TILE_CACHE_MAX = 1500;
const TILE_BATCH = 24;
const TILE_RETRY_MS = 8000;
const TILE_VIEW_MAX = 1200;
const TILE_MIN_PPW = 0.7;

// A text of the map's own dictionary in the page's language (German when the
// language has no entry); entries that take numbers get them.
function mt(key) {
  const mine = MT[LANG] && Object.prototype.hasOwnProperty.call(MT[LANG], key) ? MT[LANG][key] : MT.de[key];
  if (typeof mine !== "function") return mine === undefined ? key : mine;
  return mine.apply(null, Array.prototype.slice.call(arguments, 1));
}

// The time of day of a day fraction (0..1) as HH:MM.
function mapClock(f) {
  const h = f * 24;
  const hh = Math.floor(h), mm = Math.floor((h - hh) * 60);
  return String(hh).padStart(2, "0") + ":" + String(mm).padStart(2, "0");
}

// The relay. The shop's helper is used when it is part of the page; the
// answer is an object either way (a text answer is read as JSON).
async function mapCall(name, args) {
  if (typeof shopCall === "function") return shopCall(name, args);
  const v = await goShop(name, args);
  if (v === null || v === undefined) return {};
  if (typeof v === "string") return v.trim() === "" ? {} : JSON.parse(v);
  return v;
}

function mapErrText(e) {
  return typeof errText === "function" ? errText(e) : String(e && e.message !== undefined ? e.message : e);
}

// --- coordinates --------------------------------------------------------------

// World (x, z; z grows towards the top) to overview-image pixels, north up.
function w2i(M, x, z) {
  const R = M.radius, N = M.size;
  return [(x + R) / (2 * R) * N, (R - z) / (2 * R) * N];
}

function i2w(M, ix, iy) {
  const R = M.radius, N = M.size;
  return [ix / N * 2 * R - R, R - iy / N * 2 * R];
}

// World to canvas device pixels.
function w2c(M, x, z) {
  const i = w2i(M, x, z);
  return [M.ox + i[0] * M.scale, M.oy + i[1] * M.scale];
}

// Canvas device pixels to world.
function c2w(M, cx, cy) {
  return i2w(M, (cx - M.ox) / M.scale, (cy - M.oy) / M.scale);
}

// Canvas pixels per world unit.
function mapPpw(M) {
  return M.scale * M.size / (2 * M.radius);
}

// The detail tile a world point lies in: tile (zx, zz) spans 64 units around
// (zx·64, zz·64), so its borders lie at odd multiples of 32.
function mapTileAt(x, z) {
  return [Math.floor((x + TILE_UNITS / 2) / TILE_UNITS), Math.floor((z + TILE_UNITS / 2) / TILE_UNITS)];
}

function mapTileKey(zx, zz) { return zx + "_" + zz; }

// --- classification and names -------------------------------------------------

const locCatSeen = new Map();

// The category key of a location id; the first rule that matches wins.
function locCat(id) {
  id = String(id === null || id === undefined ? "" : id);
  let c = locCatSeen.get(id);
  if (c) return c;
  const l = id.toLowerCase();
  const has = function (parts) { return parts.some(function (p) { return l.indexOf(p) >= 0; }); };
  if (id === "StartTemple") c = "start";
  else if (LOC_BOSS.indexOf(id) >= 0) c = "boss";
  else if (l.indexOf("vendor_") === 0 || l === "hildir_camp" || l === "bogwitch_camp") c = "vendor";
  else if (has(["crypt", "cave", "dvergrtownentrance", "fortress", "morgenhole", "putridhole", "dungeon"])) c = "dungeon";
  else if (has(["vegvisir", "runestone", "waymarker"])) c = "rune";
  else if (has(["camp", "village", "goblin", "greydwarf", "settlement"])) c = "camp";
  else if (has(["nest", "firehole", "tarpit", "giant", "lava", "geyser", "meteor", "leviathan", "excavation", "mine"])) c = "nature";
  else if (has(["ruin", "tower", "hut", "cabin", "farm", "well", "dolmen", "stonehenge", "shipsetting", "grave", "house",
    "temple", "statue", "pillar", "wreck", "bridge", "castle", "wall", "structure", "altar", "tomb"])) c = "ruin";
  else c = "other";
  locCatSeen.set(id, c);
  return c;
}

function locCatInfo(key) { return LOC_CAT_BY_KEY[key] || LOC_CAT_BY_KEY.other; }

function locIcon(id) {
  if (Object.prototype.hasOwnProperty.call(LOC_ICON, id)) return LOC_ICON[id];
  return locCatInfo(locCat(id)).icon;
}

// An id without a known name, made readable: no biome prefix, blanks for
// underscores and between words, no trailing number.
function locPretty(id) {
  const s = String(id === null || id === undefined ? "" : id)
    .replace(/^(Mistlands|Ashlands|Swamp|Mountain|Plains|Meadows|BlackForest|DeepNorth)_/i, "")
    .replace(/_/g, " ")
    .replace(/([a-z])([A-Z])/g, "$1 $2")
    .replace(/[\s\d]+$/, "")
    .trim();
  return s || String(id);
}

// The shown name of a location: its fixed name, its own name, the first
// pattern rule, or the readable id.
function locName(loc) {
  const id = String(loc && loc.id !== undefined && loc.id !== null ? loc.id : "");
  const fixed = mt("locName");
  if (Object.prototype.hasOwnProperty.call(fixed, id)) return fixed[id];
  if (loc && loc.name && String(loc.name) !== id) return String(loc.name);
  const l = id.toLowerCase();
  for (const rule of LOC_NAMES) {
    const anywhere = rule[0][0] === "*";
    const p = (anywhere ? rule[0].slice(1) : rule[0]).toLowerCase();
    if (anywhere ? l.indexOf(p) >= 0 : l.indexOf(p) === 0) return LANG === "en" ? rule[2] : rule[1];
  }
  return locPretty(id);
}

function vehName(type) {
  const t = String(type === null || type === undefined ? "" : type);
  const names = mt("vehName");
  if (Object.prototype.hasOwnProperty.call(names, t)) return names[t];
  return t.replace(/_/g, " ");
}

function vehIcon(type) {
  return /cart|wagon|karren/i.test(String(type || "")) ? "🛒" : "⛵";
}

// The player's choice of categories, category by category over the defaults;
// storage that cannot be read leaves the defaults.
function locCatsLoad() {
  const out = {};
  LOC_CATS.forEach(function (c) { out[c.key] = c.def; });
  try {
    const saved = JSON.parse(localStorage.getItem(MAP_LOC_KEY));
    if (saved && typeof saved === "object") {
      LOC_CATS.forEach(function (c) { if (typeof saved[c.key] === "boolean") out[c.key] = saved[c.key]; });
    }
  } catch (e) { /* the defaults stand */ }
  return out;
}

function locCatsSave(cats) {
  try { localStorage.setItem(MAP_LOC_KEY, JSON.stringify(cats)); } catch (e) { /* the choice lasts this tab only */ }
}

// --- the share rules ------------------------------------------------------------

function mapShare(M) { return M.pub && M.pub.share && typeof M.pub.share === "object" ? M.pub.share : null; }
// Places count as shared unless the share says otherwise.
function mapShowsPlaces(M) { const s = mapShare(M); return !s || s.orte !== false; }
function mapAllowsVehicles(M) { const s = mapShare(M); return !!s && s.gefaehrte === true; }
function mapShowsVehicles(M) { return M.showVeh && mapAllowsVehicles(M); }
// The server lists only players who share their position in the game, so
// every player it sends is drawn; the share's "spieler" only picks the hint
// under the list.
function mapPlayers(M) {
  return M.pub && Array.isArray(M.pub.players) ? M.pub.players.filter(mapHasPos) : [];
}

function mapVehicles(M) {
  return mapShowsVehicles(M) && Array.isArray(M.pub.gefaehrte) ? M.pub.gefaehrte.filter(mapHasPos) : [];
}

function mapHasPos(p) { return !!p && typeof p.x === "number" && typeof p.z === "number" && isFinite(p.x) && isFinite(p.z); }

// --- the tab ------------------------------------------------------------------------

function mapTab(g) {
  const box = $("#gMap");
  if (!box) return;
  const old = S.map;
  const M = {
    g: g.id, have: {}, meta: null, pub: null, tileIdx: null, overlay: null,
    img: null, imgPic: null, imgRev: null, loadingImg: false,
    tileImgs: new Map(), tilePend: new Map(), tileBusy: false,
    size: 1024, radius: 10500, scale: 1, ox: 0, oy: 0, fitted: false,
    showVeh: true, follow: null, hover: null, locCats: locCatsLoad(), locDrawn: [], drag: null, timer: 0,
    // Beyond the state that the map is about: its elements, the drawing
    // (map_draw.js: the kept pieces of the map, the older ones standing in
    // under them while they are drawn, the signs worked out for the ground
    // and the list that signs are placed into while they are, the
    // canvases kept for pieces and when that store shrinks, how many parts
    // a frame may draw besides its time limit and how long a part has taken
    // lately, how often the tile cache lost a tile or took one at another
    // revision than the index lists, and which tiles were last looked over
    // and until when they need nothing), the pending frame, the window
    // listeners and what was last put into the page.
    cv: null, layersEl: null, ground: null, standIns: [], signSet: null, signList: null, piecePool: [], poolTimer: 0,
    pieceMax: Infinity, partMs: 0, tileGen: 0, tileQuiet: { r: null, idx: null, gen: 0, until: 0, lost: [] }, dpr: 1,
    frame: 0, dead: false,
    onResize: null, onUp: null, shown: {}, polls: 0
  };
  S.map = M;
  if (old && old !== M) mapAlive(old);

  box.innerHTML = '<div class="mp-head"><div id="mpInfo" class="mp-info soft"></div>' +
    '<div class="mp-tools" id="mpTools"><button class="btn sm" id="mpLoc" aria-haspopup="true" aria-expanded="false" hidden>' +
    '</button><button class="btn sm" id="mpVeh" aria-pressed="true" hidden></button>' +
    '<button class="btn sm" id="mpFit"></button></div></div>' +
    '<div class="mp-body"><div class="mp-wrap" id="mpWrap"><canvas id="mpCv"></canvas>' +
    '<div class="mp-layers" id="mpLayers"></div>' +
    '<div class="mp-status" id="mpStatus" role="status"></div><div class="mp-coords" id="mpXY"></div></div>' +
    '<div class="card mp-side"><h3 class="mp-st disp" id="mpTitle"></h3><div id="mpList" class="mp-list"></div>' +
    '<p class="quiet mp-help">' + mt("helpPub") + "</p></div></div>";
  // The canvas takes the mouse; the pieces of the map over it let it through.
  M.cv = $("#mpCv");
  M.layersEl = $("#mpLayers");
  mapStatus(M, L("loading"), false);
  $("#mpFit").textContent = mt("fit");
  $("#mpFit").onclick = function () { mapFit(M); };
  $("#mpVeh").onclick = function () {
    M.showVeh = !M.showVeh;
    mapTools(M);
    mapSide(M);
    mapDrawSoon(M);
  };
  $("#mpLoc").onclick = function (e) {
    e.stopPropagation();
    mapLocMenu(M);
  };
  mapMouse(M);
  M.onResize = function () { if (mapAlive(M)) mapResize(M); };
  M.onUp = function () {
    if (!mapAlive(M) || !M.drag) return;
    M.drag = null;
    M.cv.style.cursor = "grab";
    // A drag by fractions of a pixel showed the ground a fraction off.
    mapDrawSoon(M);
  };
  window.addEventListener("resize", M.onResize);
  window.addEventListener("mouseup", M.onUp);
  mapHead(M);
  mapTools(M);
  mapSide(M);
  mapResize(M);
  mapPoll(M);
}

// True while M is the open map and its canvas is in the page. The first time
// it finds otherwise it lets go of the window and of the pending poll.
function mapAlive(M) {
  if (!M) return false;
  if (!M.dead && S.map === M && M.cv && M.cv.isConnected) return true;
  if (!M.dead) {
    M.dead = true;
    window.removeEventListener("resize", M.onResize);
    window.removeEventListener("mouseup", M.onUp);
    clearTimeout(M.timer);
    M.timer = 0;
    if (M.frame) cancelAnimationFrame(M.frame);
    M.frame = 0;
    M.tileImgs.forEach(function (t) { mapTileFree(t.img); });
    M.tileImgs.clear();
    M.img = null;
    M.imgPic = null;
    M.ground = null;
    M.standIns = [];
    M.signSet = null;
    M.signList = null;
    M.piecePool = [];
    clearTimeout(M.poolTimer);
  }
  return false;
}

// The line over the map's top: plain text, or an error; empty hides it.
function mapStatus(M, text, isErr) {
  const el = M.cv && M.cv.isConnected ? $("#mpStatus") : null;
  M.status = text || "";
  M.statusErr = !!isErr;
  if (!el) return;
  el.textContent = M.status;
  el.hidden = !M.status;
  el.classList.toggle("err", M.statusErr);
}

// Puts markup into an element only when it differs from what was put there
// last, so a poll that changes nothing touches nothing.
function mapPut(M, sel, html) {
  if (M.shown[sel] === html) return false;
  const el = $(sel);
  if (!el) return false;
  M.shown[sel] = html;
  el.innerHTML = html;
  return true;
}

// --- polling --------------------------------------------------------------------------

async function mapPoll(M) {
  if (!mapAlive(M)) return;
  M.timer = 0;
  try {
    const a = await mapCall("mapstate", { game: M.g, have: M.have });
    if (!mapAlive(M)) return;
    mapTake(M, a);
  } catch (e) {
    if (!mapAlive(M)) return;
    if (M.img) mapStatus(M, mt("offline"), false);
    else mapStatus(M, mapErrText(e), true);
  }
  if (!mapAlive(M)) return;
  clearTimeout(M.timer);
  M.timer = setTimeout(function () { mapPoll(M); }, MAP_POLL_MS);
}

// Takes one mapstate answer into M. Parts of the page are redrawn only when
// something they show has changed; answers true when anything did.
function mapTake(M, a) {
  a = a && typeof a === "object" ? a : {};
  M.polls += 1;
  let changed = false;
  if (a.installed === false) {
    if (M.status !== mt("generating")) { mapStatus(M, mt("generating"), false); changed = true; }
  } else {
    const files = a.files && typeof a.files === "object" ? a.files : {};
    for (const name of Object.keys(files)) {
      const f = files[name];
      if (!f || typeof f !== "object") continue;
      M.have[name] = f.rev;
      if (!("json" in f)) continue;
      const j = f.json;
      changed = true;
      if (name === "map.json") {
        M.meta = j && typeof j === "object" ? j : null;
        if (M.meta && Number(M.meta.size)) M.size = Number(M.meta.size);
        if (M.meta && Number(M.meta.radius)) M.radius = Number(M.meta.radius);
      } else if (name === "status.json") {
        M.pub = j && typeof j === "object" ? j : null;
        const p = M.follow !== null ? mapPlayers(M).find(function (x) { return String(x.name) === M.follow; }) : null;
        if (p) mapCenterOn(M, p.x, p.z);
      } else if (name === "tiles.json") {
        const before = M.tileIdx || {};
        M.tileIdx = j && j.tiles && typeof j.tiles === "object" ? j.tiles : {};
        // A kept tile the index takes up or leaves changes the ground there.
        for (const key of M.tileImgs.keys()) {
          if ((before[key] === undefined) !== (M.tileIdx[key] === undefined)) mapGroundTile(M, key);
        }
      } else if (name === "overlay.json") {
        M.overlay = j && typeof j === "object" ? j : null;
      }
    }
    const pics = a.pics && typeof a.pics === "object" ? a.pics : {};
    if (!Object.prototype.hasOwnProperty.call(pics, "map.png")) {
      if (M.status !== mt("generating")) { mapStatus(M, mt("generating"), false); changed = true; }
    } else if (!M.loadingImg && (M.img === null || String(pics["map.png"]) !== String(M.imgRev))) {
      mapLoadImg(M);
    } else if (M.img && !M.loadingImg && M.status) {
      // The server answers again: a note of an earlier failure no longer holds.
      mapStatus(M, "", false);
    }
  }
  if (!changed) return false;
  mapHead(M);
  mapTools(M);
  mapSide(M);
  mapDrawSoon(M);
  return true;
}

// Loads the overview picture in pieces; a new revision between two pieces
// starts it over.
async function mapLoadImg(M) {
  M.loadingImg = true;
  let url = "";
  try {
    let offset = 0, size = 1, rev = null;
    let parts = [];
    while (offset < size) {
      const a = await mapCall("mappic", { game: M.g, name: "map.png", offset: offset });
      if (!mapAlive(M)) return;
      if (rev !== null && String(a.rev) !== String(rev)) {
        parts = [];
        offset = 0;
        rev = a.rev;
        size = Math.max(1, Number(a.size) || 0);
        continue;
      }
      rev = a.rev;
      size = Number(a.size) || 0;
      const bytes = mapBytes(a.data);
      if (!bytes.length) break;
      parts.push(bytes);
      offset += bytes.length;
      mapStatus(M, mt("loading", (offset / 1048576).toFixed(1), (size / 1048576).toFixed(1)), false);
    }
    url = URL.createObjectURL(new Blob(parts, { type: "image/png" }));
    const img = await mapImage(url);
    const pic = await mapDecoded(img);
    if (!mapAlive(M)) return;
    M.img = img;
    M.imgPic = pic;
    M.imgRev = rev;
    M.fitted = false;
    mapStatus(M, "", false);
    mapResize(M);
  } catch (e) {
    if (mapAlive(M)) mapStatus(M, mapErrText(e), true);
  } finally {
    M.loadingImg = false;
    if (url) URL.revokeObjectURL(url);
  }
}

// Base64 to bytes; anything else is no bytes.
function mapBytes(b64) {
  if (typeof b64 !== "string" || !b64) return new Uint8Array(0);
  const bin = atob(b64);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

// A picture decoded once for drawing: the engine may keep an element's
// picture undecoded and decode (and evict) it again for every drawing.
function mapDecoded(img) {
  if (typeof createImageBitmap !== "function") return Promise.resolve(img);
  return createImageBitmap(img).catch(function () { return img; });
}

// A picture element for an address, once it has loaded.
function mapImage(src) {
  return new Promise(function (resolve, reject) {
    const img = new Image();
    img.onload = function () { resolve(img); };
    img.onerror = function () { reject(new Error("?")); };
    img.src = src;
  });
}

// --- view ------------------------------------------------------------------------------

function mapResize(M) {
  if (!mapAlive(M)) return;
  const wrap = M.cv.parentElement;
  const w = wrap.clientWidth, h = wrap.clientHeight;
  M.dpr = window.devicePixelRatio || 1;
  M.cv.width = Math.max(100, Math.floor(w * M.dpr));
  M.cv.height = Math.max(100, Math.floor(h * M.dpr));
  M.cv.style.width = w + "px";
  M.cv.style.height = h + "px";
  if (!M.fitted) {
    M.fitted = true;
    mapFit(M);
  } else {
    mapDrawSoon(M);
  }
}

function mapFit(M) {
  const W = M.cv.width, H = M.cv.height;
  M.scale = Math.min(W, H) / M.size;
  M.ox = (W - M.size * M.scale) / 2;
  M.oy = (H - M.size * M.scale) / 2;
  M.follow = null;
  mapSide(M);
  mapDrawSoon(M);
}

function mapZoomAt(M, cx, cy, factor) {
  const s = Math.min(40, Math.max(0.05, M.scale * factor));
  const ix = (cx - M.ox) / M.scale, iy = (cy - M.oy) / M.scale;
  M.scale = s;
  M.ox = cx - ix * s;
  M.oy = cy - iy * s;
  mapDrawSoon(M);
}

function mapCenterOn(M, x, z, minScale) {
  if (minScale && M.scale < minScale) M.scale = minScale;
  const i = w2i(M, x, z);
  M.ox = M.cv.width / 2 - i[0] * M.scale;
  M.oy = M.cv.height / 2 - i[1] * M.scale;
  mapDrawSoon(M);
}

// --- mouse --------------------------------------------------------------------------------

function mapMouse(M) {
  const cv = M.cv;
  cv.style.cursor = "grab";
  const at = function (e) {
    const r = cv.getBoundingClientRect();
    return [(e.clientX - r.left) * M.dpr, (e.clientY - r.top) * M.dpr];
  };
  cv.addEventListener("wheel", function (e) {
    e.preventDefault();
    if (!mapAlive(M) || !e.deltaY) return;
    const p = at(e);
    mapZoomAt(M, p[0], p[1], e.deltaY < 0 ? 1.25 : 0.8);
  }, { passive: false });
  cv.addEventListener("mousedown", function (e) {
    if (e.button !== 0) return;
    e.preventDefault();
    const p = at(e);
    M.drag = { x: p[0], y: p[1], ox: M.ox, oy: M.oy };
    cv.style.cursor = "grabbing";
  });
  cv.addEventListener("mousemove", function (e) {
    if (!mapAlive(M)) return;
    const p = at(e);
    const w = c2w(M, p[0], p[1]);
    const xy = $("#mpXY"), text = "X " + Math.round(w[0]) + "  ·  Z " + Math.round(w[1]);
    // While the map is dragged the same point stays under the pointer; new
    // text would lay out the page again in every frame.
    if (xy && xy.textContent !== text) xy.textContent = text;
    if (M.drag) {
      const dx = p[0] - M.drag.x, dy = p[1] - M.drag.y;
      M.ox = M.drag.ox + dx;
      M.oy = M.drag.oy + dy;
      if (Math.abs(dx) + Math.abs(dy) > 4 && M.follow !== null) {
        M.follow = null;
        mapSide(M);
      }
      mapDrawSoon(M);
      return;
    }
    let best = null, bestD = 12 * M.dpr;
    for (const l of M.locDrawn) {
      const d = Math.hypot(l.cx - p[0], l.cy - p[1]);
      if (d <= bestD) { best = l.loc; bestD = d; }
    }
    if (best !== M.hover) {
      M.hover = best;
      mapDrawSoon(M);
    }
  });
  cv.addEventListener("mouseleave", function () {
    if (M.hover && !M.drag) { M.hover = null; mapDrawSoon(M); }
  });
  cv.addEventListener("dblclick", function (e) {
    if (!mapAlive(M)) return;
    const p = at(e);
    mapZoomAt(M, p[0], p[1], 2);
  });
}

// --- page parts around the canvas ------------------------------------------------------------

function mapHead(M) {
  const parts = [];
  const world = (M.pub && M.pub.world) || (M.meta && M.meta.world);
  if (world) parts.push(String(world));
  if (M.pub && M.pub.day !== undefined && M.pub.day !== null) {
    parts.push(mt("day", M.pub.day, typeof M.pub.dayFraction === "number" ? M.pub.dayFraction : undefined));
  }
  if (M.meta && M.meta.explored !== undefined && M.meta.explored !== null) parts.push(mt("explored", M.meta.explored));
  mapPut(M, "#mpInfo", esc(parts.join("  ·  ")));
}

function mapCatsShown(M) {
  return LOC_CATS.filter(function (c) { return M.locCats[c.key]; }).length;
}

function mapTools(M) {
  const loc = $("#mpLoc"), veh = $("#mpVeh");
  if (!loc || !veh) return;
  const n = mapCatsShown(M);
  const text = mt("locations") + (n !== 0 && n !== LOC_CATS.length ? " (" + n + ")" : "") + " ▾";
  if (loc.textContent !== text) loc.textContent = text;
  const places = mapShowsPlaces(M);
  if (loc.hidden === places) loc.hidden = !places;
  if (!places) mapLocMenuClose();
  const vehText = mt("vehicles");
  if (veh.textContent !== vehText) veh.textContent = vehText;
  const allow = mapAllowsVehicles(M);
  if (veh.hidden === allow) veh.hidden = !allow;
  veh.classList.toggle("sel", M.showVeh);
  veh.setAttribute("aria-pressed", M.showVeh ? "true" : "false");
}

function mapLocMenuClose() {
  const open = $("#mpMenu");
  if (open) open.remove();
  const btn = $("#mpLoc");
  if (btn) btn.setAttribute("aria-expanded", "false");
  document.removeEventListener("click", mapLocMenuOutside, true);
}

function mapLocMenuOutside(e) {
  const menu = $("#mpMenu");
  if (menu && menu.contains(e.target)) return;
  const btn = $("#mpLoc");
  if (btn && btn.contains(e.target)) return;
  mapLocMenuClose();
}

// The category menu under the places button; pressing the button again closes it.
function mapLocMenu(M, keep) {
  if ($("#mpMenu") && !keep) { mapLocMenuClose(); return; }
  const counts = {};
  const locs = M.meta && Array.isArray(M.meta.locations) ? M.meta.locations : [];
  for (const l of locs) { if (l) { const c = locCat(l.id); counts[c] = (counts[c] || 0) + 1; } }
  const names = mt("locCat");
  let html = "";
  for (const c of LOC_CATS) {
    html += '<label class="mp-ck"><input type="checkbox" data-cat="' + c.key + '"' + (M.locCats[c.key] ? " checked" : "") +
      '><span class="mp-ci">' + c.icon + "</span><span>" + names[c.key] + '</span><span class="mp-cn quiet">' +
      (counts[c.key] || 0) + "</span></label>";
  }
  html += '<div class="row mp-cb"><button class="btn sm" data-all>' + mt("locAll") + '</button><button class="btn sm" data-none>' +
    mt("locNone") + "</button></div>";
  let menu = $("#mpMenu");
  if (!menu) {
    menu = document.createElement("div");
    menu.id = "mpMenu";
    menu.className = "mp-menu";
    $("#mpTools").appendChild(menu);
    document.addEventListener("click", mapLocMenuOutside, true);
  }
  menu.innerHTML = html;
  $("#mpLoc").setAttribute("aria-expanded", "true");
  menu.querySelectorAll("input[data-cat]").forEach(function (box) {
    box.onchange = function () {
      M.locCats[box.dataset.cat] = box.checked;
      locCatsSave(M.locCats);
      mapTools(M);
      mapDrawSoon(M);
    };
  });
  const all = function (on) {
    LOC_CATS.forEach(function (c) { M.locCats[c.key] = on; });
    locCatsSave(M.locCats);
    mapTools(M);
    mapLocMenu(M, true);
    mapDrawSoon(M);
  };
  menu.querySelector("[data-all]").onclick = function () { all(true); };
  menu.querySelector("[data-none]").onclick = function () { all(false); };
}

function mapSide(M) {
  if (!M.cv || !M.cv.isConnected) return;
  const title = M.pub ? mt("online", M.pub.online === undefined || M.pub.online === null ? 0 : M.pub.online) : mt("waiting");
  const s = mapShare(M);
  let html = '<p class="quiet mp-hint">' + mt("pubHint", !!s && s.spieler === true) + "</p>";
  const players = mapPlayers(M);
  if (players.length) {
    html += '<div class="mp-st">' + mt("players", players.length) + "</div>";
    players.forEach(function (p, i) {
      const on = M.follow !== null && String(p.name) === M.follow;
      html += '<div class="mp-row' + (on ? " on" : "") + '" role="button" tabindex="0" data-pl="' + i + '"' +
        (on ? ' aria-pressed="true"' : ' aria-pressed="false"') + '><span class="mp-dot" style="background:' +
        PLAYER_COLORS[i % PLAYER_COLORS.length] + '"></span><b>' + esc(p.name) + '</b><div class="quiet mp-pos">' +
        mt("pos", Math.round(p.x), Math.round(p.z)) + "</div></div>";
    });
  }
  const vehicles = mapVehicles(M);
  if (vehicles.length) {
    html += '<div class="mp-st">' + mt("vehTitle", vehicles.length) + "</div>";
    vehicles.forEach(function (v, i) {
      html += '<div class="mp-row" role="button" tabindex="0" data-vh="' + i + '"><span class="mp-ci">' + vehIcon(v.type) +
        "</span>" + esc(vehName(v.type)) + '<div class="quiet mp-pos">' + mt("pos", Math.round(v.x), Math.round(v.z)) +
        "</div></div>";
    });
  }
  mapPut(M, "#mpTitle", esc(title));
  if (!mapPut(M, "#mpList", html)) return;
  const list = $("#mpList");
  const act = function (row) {
    if (row.dataset.pl !== undefined) {
      const p = players[Number(row.dataset.pl)];
      if (!p) return;
      if (M.follow === String(p.name)) {
        M.follow = null;
      } else {
        M.follow = String(p.name);
        mapCenterOn(M, p.x, p.z, 1.5);
      }
    } else {
      const v = vehicles[Number(row.dataset.vh)];
      if (!v) return;
      M.follow = null;
      mapCenterOn(M, v.x, v.z, 1.5);
    }
    mapSide(M);
  };
  list.querySelectorAll(".mp-row").forEach(function (row) {
    row.onclick = function () { act(row); };
    row.onkeydown = function (e) {
      if (e.key === "Enter" || e.key === " ") { e.preventDefault(); act(row); }
    };
  });
}
