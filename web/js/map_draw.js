// Drawing the live map (map.js holds the tab, its state and the polling).
//
// A frame has two layers. The ground (background, overview picture, detail
// tiles and roads) changes only when the picture, the tiles, the roads, the
// zoom or the canvas size change; it is drawn into a canvas of its own a
// margin larger than the view and copied onto the map, so that moving the
// map, following a player or hovering costs one copy. Signs, labels and
// players are drawn over it every frame, from small pictures made once per
// text, so that no frame lays out text again.

// How far the ground reaches beyond the view on each side, in canvas pixels.
const MAP_GROUND_MARGIN = 160;

// Asks for one drawing at the next display frame; requests in between merge.
function mapDrawSoon(M) {
  if (M.frame || M.dead) return;
  M.frame = requestAnimationFrame(function () {
    M.frame = 0;
    if (mapAlive(M)) mapDraw(M);
  });
}

// A small canvas; opaque when it is all covered anyway, which makes copying it fast.
function mapCanvas(w, h, opaque) {
  const cv = document.createElement("canvas");
  cv.width = Math.max(1, Math.ceil(w));
  cv.height = Math.max(1, Math.ceil(h));
  return { cv: cv, ctx: cv.getContext("2d", { alpha: !opaque }) };
}

// Pictures of labels and signs, by text, size and colour. A frame copies
// them; text is laid out only the first time one is needed. Bounded: past
// the limit the store starts over.
const mapSprites = new Map();
const MAP_SPRITES_MAX = 3000;

function mapSprite(key, make) {
  let s = mapSprites.get(key);
  if (!s) {
    if (mapSprites.size >= MAP_SPRITES_MAX) mapSprites.clear();
    s = make();
    mapSprites.set(key, s);
  }
  return s;
}

// A label: a dark box as wide as the text plus 8 d and 16 d high, centred on
// the point, and the text in the colour, in "Segoe UI" (then sans-serif).
function mapLabel(M, text, x, y, colour, px, bold) {
  const d = M.dpr;
  const font = (bold ? "bold " : "") + px * d + 'px "Segoe UI", sans-serif';
  const s = mapSprite("L" + font + "\n" + colour + "\n" + d + "\n" + text, function () {
    const probe = mapCanvas(1, 1).ctx;
    probe.font = font;
    const w = probe.measureText(text).width;
    // Room for the glyphs where they reach beyond the box.
    const h = Math.max(16 * d, px * d * 1.6);
    const pic = mapCanvas(w + 8 * d + 2, h);
    const c = pic.ctx;
    c.fillStyle = "rgba(0,0,0,.6)";
    c.fillRect(1, (h - 16 * d) / 2, w + 8 * d, 16 * d);
    c.font = font;
    c.textAlign = "center";
    c.textBaseline = "middle";
    c.fillStyle = colour;
    c.fillText(text, pic.cv.width / 2, h / 2);
    return pic.cv;
  });
  M.ctx.drawImage(s, Math.round(x - s.width / 2), Math.round(y - s.height / 2));
}

// An emoji sign in white, in "Segoe UI Emoji" (then sans-serif).
function mapSign(M, c, text, px, x, y) {
  const size = Math.max(1, Math.round(px * M.dpr));
  const s = mapSprite("S" + size + "\n" + text, function () {
    const pad = Math.ceil(size * 0.4);
    const pic = mapCanvas(size + 2 * pad, size + 2 * pad);
    pic.ctx.font = size + 'px "Segoe UI Emoji", sans-serif';
    pic.ctx.textAlign = "center";
    pic.ctx.textBaseline = "middle";
    pic.ctx.fillStyle = "#fff";
    pic.ctx.fillText(text, pic.cv.width / 2, pic.cv.height / 2);
    return pic.cv;
  });
  c.drawImage(s, Math.round(x - s.width / 2), Math.round(y - s.height / 2));
}

// A disc, optionally ringed, as a picture made once per look.
function mapDot(M, c, x, y, r, fill, ring, ringW) {
  const s = mapSprite("D" + r + fill + ring + ringW, function () {
    const e = Math.ceil(2 * r + (ringW || 0) + 2);
    const pic = mapCanvas(e, e);
    pic.ctx.beginPath();
    pic.ctx.arc(e / 2, e / 2, r, 0, 2 * Math.PI);
    pic.ctx.fillStyle = fill;
    pic.ctx.fill();
    if (ring) {
      pic.ctx.lineWidth = ringW;
      pic.ctx.strokeStyle = ring;
      pic.ctx.stroke();
    }
    return pic.cv;
  });
  c.drawImage(s, Math.round(x - s.width / 2), Math.round(y - s.height / 2));
}

function mapDraw(M) {
  if (!M.cv || !M.cv.isConnected || S.map !== M) return;
  const c = M.ctx, d = M.dpr, W = M.cv.width, H = M.cv.height;
  const detail = mapGround(M);
  const inside = function (p, m) { return p[0] >= -m && p[1] >= -m && p[0] <= W + m && p[1] <= H + m; };

  // Settlements.
  const places = M.overlay && Array.isArray(M.overlay.places) ? M.overlay.places : [];
  for (const pl of places) {
    if (!mapHasPos(pl)) continue;
    const p = w2c(M, pl.x, pl.z);
    if (!inside(p, 80)) continue;
    mapDot(M, c, p[0], p[1], 10 * d, "rgba(60,35,5,.8)", "#ffcf5a", 1.4 * d);
    mapSign(M, c, "🏘", 12, p[0], p[1]);
    if (pl.name) mapLabel(M, String(pl.name), p[0], p[1] + 20 * d, "#ffcf5a", 12, true);
  }

  // Points of interest.
  const drawn = [];
  const locs = M.meta && Array.isArray(M.meta.locations) ? M.meta.locations : [];
  if (locs.length && mapShowsPlaces(M)) {
    const sd = M.scale * d;
    for (const l of locs) {
      if (!mapHasPos(l)) continue;
      const cat = locCat(l.id);
      if (!M.locCats[cat]) continue;
      const p = w2c(M, l.x, l.z);
      if (!inside(p, 50)) continue;
      const big = locCatInfo(cat).big;
      mapDot(M, c, p[0], p[1], (big ? 10 : 7.5) * d, "rgba(0,0,0,.55)");
      mapSign(M, c, locIcon(l.id), big ? 13 : 10, p[0], p[1]);
      drawn.push({ loc: l, cx: p[0], cy: p[1] });
      if (l !== M.hover && sd > (big ? 0.25 : 0.9)) {
        mapLabel(M, locName(l), p[0], p[1] + (big ? 18 : 15) * d, big ? "#fff" : "#d8d2c4", 11, false);
      }
    }
  }
  M.locDrawn = drawn;

  // Vehicles.
  for (const v of mapVehicles(M)) {
    const p = w2c(M, v.x, v.z);
    if (!inside(p, 50)) continue;
    mapDot(M, c, p[0], p[1], 9 * d, "rgba(10,30,60,.75)", "#7fd3ff", 1.2 * d);
    mapSign(M, c, vehIcon(v.type), 12, p[0], p[1]);
    if (M.scale * d > 0.6) mapLabel(M, vehName(v.type), p[0], p[1] + 17 * d, "#bfe9ff", 10.5, false);
  }

  // Players.
  mapPlayers(M).forEach(function (pl, i) {
    const p = w2c(M, pl.x, pl.z);
    const colour = PLAYER_COLORS[i % PLAYER_COLORS.length];
    mapDot(M, c, p[0], p[1], 8 * d, "rgba(0,0,0,.6)");
    mapDot(M, c, p[0], p[1], 5.5 * d, colour);
    mapLabel(M, String(pl.name === undefined || pl.name === null ? "" : pl.name), p[0], p[1] - 17 * d, colour, 12, true);
  });

  // The hovered point of interest last, with its category and position.
  const h = M.hover && drawn.find(function (x) { return x.loc === M.hover; });
  if (h) {
    const l = h.loc;
    mapLabel(M, locName(l) + "  ·  " + mt("locCat")[locCat(l.id)] + "  ·  X " + Math.round(l.x) + "  Z " + Math.round(l.z),
      h.cx, h.cy + 20 * d, "#ffe08a", 11.5, false);
  }
  M.frames = (M.frames || 0) + 1;
  return detail;
}

// Puts the ground onto the map: a copy of the kept ground when it still
// shows what the view needs, else a new ground first. Asks for missing
// tiles either way. Answers whether detail mode is on.
function mapGround(M) {
  const W = M.cv.width, H = M.cv.height, m = MAP_GROUND_MARGIN;
  const detail = mapTiles(M, null);
  let g = M.ground;
  const dx = g ? Math.round(M.ox - g.ox) : 0, dy = g ? Math.round(M.oy - g.oy) : 0;
  const same = g && g.W === W && g.H === H && g.scale === M.scale && g.img === M.img && g.tileIdx === M.tileIdx &&
    g.tileVer === M.tileVer && g.overlay === M.overlay && g.size === M.size && g.radius === M.radius && g.dpr === M.dpr &&
    g.detail === detail && Math.abs(dx) <= m && Math.abs(dy) <= m;
  if (!same) {
    if (!g || g.W !== W || g.H !== H) g = M.ground = { pic: mapCanvas(W + 2 * m, H + 2 * m, true) };
    Object.assign(g, { W: W, H: H, scale: M.scale, img: M.img, tileIdx: M.tileIdx, tileVer: M.tileVer, overlay: M.overlay,
      size: M.size, radius: M.radius, dpr: M.dpr, detail: detail, ox: M.ox, oy: M.oy });
    mapGroundDraw(M, g.pic.ctx, detail);
    M.ctx.drawImage(g.pic.cv, -m, -m);
  } else {
    M.ctx.drawImage(g.pic.cv, dx - m, dy - m);
  }
  return detail;
}

// Draws the ground for the present view into a context whose (0, 0) is the
// view's corner less the margin.
function mapGroundDraw(M, c, detail) {
  const m = MAP_GROUND_MARGIN, d = M.dpr;
  const W = M.cv.width + 2 * m, H = M.cv.height + 2 * m;
  c.setTransform(1, 0, 0, 1, 0, 0);
  c.fillStyle = "#0b1a2b";
  c.fillRect(0, 0, W, H);
  c.setTransform(1, 0, 0, 1, m, m);
  if (M.img) {
    c.imageSmoothingEnabled = true;
    c.drawImage(M.img, M.ox, M.oy, M.size * M.scale, M.size * M.scale);
  }
  if (detail) mapTiles(M, c);
  // Roads: every point of a road as a dot as wide as the road, in one path.
  const roads = M.overlay && Array.isArray(M.overlay.roads) ? M.overlay.roads : [];
  if (!detail && roads.length) {
    const ppw = mapPpw(M), rmin = 1.4 * d, x0 = -m - 30, y0 = -m - 30, x1 = M.cv.width + m + 30, y1 = M.cv.height + m + 30;
    c.beginPath();
    for (const r of roads) {
      if (!Array.isArray(r)) continue;
      const p = w2c(M, Number(r[0]), Number(r[1]));
      if (!(p[0] >= x0 && p[1] >= y0 && p[0] <= x1 && p[1] <= y1)) continue;
      const rad = Math.max(rmin, (Number(r[2]) || 0) * ppw);
      c.moveTo(p[0] + rad, p[1]);
      c.arc(p[0], p[1], rad, 0, 2 * Math.PI);
    }
    c.fillStyle = "rgba(226,196,132,.9)";
    c.fill();
  }
  c.setTransform(1, 0, 0, 1, 0, 0);
}

// The range of tiles covering a rectangle of the canvas.
function mapTileRange(M, x0, y0, x1, y1) {
  const a = c2w(M, x0, y0), b = c2w(M, x1, y1);
  const t0 = mapTileAt(a[0], b[1]), t1 = mapTileAt(b[0], a[1]);
  return { x0: t0[0], z0: t0[1], x1: t1[0], z1: t1[1] };
}

// Detail tiles. Without a context: answers whether detail mode is on (an
// index, at least 0.7 canvas pixels per world unit, at most 1200 tiles in
// view) and asks for the tiles in view that are missing or outdated, nearest
// to the middle first. With one: draws the kept tiles over the view and its
// margin into it.
function mapTiles(M, c) {
  const idx = M.tileIdx;
  if (!idx) return false;
  const ppw = mapPpw(M);
  if (ppw < TILE_MIN_PPW) return false;
  const W = M.cv.width, H = M.cv.height;
  const r = mapTileRange(M, 0, 0, W, H);
  if ((r.x1 - r.x0 + 1) * (r.z1 - r.z0 + 1) > TILE_VIEW_MAX) return false;
  if (c) {
    const m = MAP_GROUND_MARGIN;
    const e = mapTileRange(M, -m, -m, W + m, H + m);
    const edge = Math.ceil(TILE_UNITS * ppw) + 1;
    for (let zz = e.z0; zz <= e.z1; zz++) {
      for (let zx = e.x0; zx <= e.x1; zx++) {
        const have = M.tileImgs.get(mapTileKey(zx, zz));
        if (!have) continue;
        const p = w2c(M, zx * TILE_UNITS - TILE_UNITS / 2, zz * TILE_UNITS + TILE_UNITS / 2);
        c.drawImage(have.img, Math.floor(p[0]), Math.floor(p[1]), edge, edge);
      }
    }
    return true;
  }
  if (M.tileBusy) return true;
  const midX = (r.x0 + r.x1) / 2, midZ = (r.z0 + r.z1) / 2;
  const now = Date.now();
  const want = [];
  for (let zz = r.z0; zz <= r.z1; zz++) {
    for (let zx = r.x0; zx <= r.x1; zx++) {
      const key = mapTileKey(zx, zz);
      const rev = idx[key];
      if (rev === undefined) continue;
      const have = M.tileImgs.get(key);
      if (have && String(have.rev) === String(rev)) continue;
      const asked = M.tilePend.get(key);
      if (asked === undefined || now - asked >= TILE_RETRY_MS) {
        want.push({ key: key, dist: Math.abs(zx - midX) + Math.abs(zz - midZ) });
      }
    }
  }
  if (want.length) {
    want.sort(function (x, y) { return x.dist - y.dist; });
    mapTileFetch(M, want.slice(0, TILE_BATCH).map(function (w) { return w.key; }));
  }
  return true;
}

// One tile request; its pictures join the cache as they load, the oldest
// leaving once it holds more than 1500.
async function mapTileFetch(M, keys) {
  M.tileBusy = true;
  const now = Date.now();
  keys.forEach(function (k) { M.tilePend.set(k, now); });
  try {
    const a = await mapCall("maptiles", { game: M.g, keys: keys });
    if (!mapAlive(M)) return;
    const tiles = a && a.tiles && typeof a.tiles === "object" ? a.tiles : {};
    for (const key of Object.keys(tiles)) {
      const t = tiles[key];
      // Only Base64 goes into the picture's address.
      if (!t || typeof t.data !== "string" || !/^[A-Za-z0-9+/]+={0,2}$/.test(t.data)) continue;
      mapImage("data:image/png;base64," + t.data).then(function (img) {
        if (!mapAlive(M)) return;
        M.tilePend.delete(key);
        M.tileImgs.delete(key);
        M.tileImgs.set(key, { rev: t.rev, img: img });
        M.tileVer += 1;
        if (M.tileImgs.size > TILE_CACHE_MAX) M.tileImgs.delete(M.tileImgs.keys().next().value);
        mapDrawSoon(M);
      }, function () { /* asked again once its mark is old */ });
    }
  } catch (e) {
    keys.forEach(function (k) { M.tilePend.delete(k); });
  } finally {
    M.tileBusy = false;
    if (!M.dead) mapDrawSoon(M);
  }
}
