// Drawing the live map (map.js holds the tab, its state and the polling).
//
// The map is kept for one zoom in square pieces reaching a margin beyond the
// view, each a canvas of its own in one container, which the engine's
// compositor moves: moving the map by whole pixels moves the container and
// draws nothing. A piece shows the ground (background, overview picture,
// detail tiles or roads) and the signs over it (settlements, points of
// interest, vehicles, players, labels), made of small pictures drawn once
// per text. Pieces coming into reach are drawn a part a frame or a few,
// pieces out of reach are let go. Where the rules put each sign is worked
// out once for the pieces and what the map shows; every frame then sees
// which signs are within their margin of the view. Where a sign came, went
// or moved (at an edge of the view, the hovered place, players after a
// poll) the pieces under it are drawn again over the rectangle of the
// change, ground and signs, as is the square of a tile that arrived. A zoom step or a new picture starts new pieces over the old
// ones, which stay below, scaled to the new zoom by the compositor, until
// the new pieces in view are drawn.
//
// The signs lie on the pieces rather than on a layer of their own: a
// see-through layer over the whole view would cost the compositor, when it
// works without a graphics processor, as much again as the ground in every
// frame.

// How far the pieces reach beyond the view on each side, in canvas pixels:
// enough that a zoom step out by one wheel notch (0.8) about the middle of
// the view still finds the old pieces under all of it.
const MAP_GROUND_MARGIN = 256;
// The edge of the square pieces the map is kept in, in canvas pixels, and of
// the parts a piece is drawn in, a part a time: every canvas in the page
// costs the engine a little in every frame, so the pieces are few, and a
// frame's drawing is cut finer.
const MAP_PIECE = 512;
const MAP_PART = 256;
// How long a frame may spend on the map, in milliseconds, before it leaves
// the rest of the drawing to the next frames; a part is begun only when the
// time the last parts took still fits. While the map is dragged, frames
// keep to less: the margin gives the pieces coming into view time, and a
// drag wants every frame on time.
const MAP_SLICE_MS = 4;
const MAP_SLICE_DRAG_MS = 2;
// How many older grounds may stand in under the one being drawn (each zoom
// step while the ground still settles adds one).
const MAP_STAND_INS = 2;
// How many canvases of let-go pieces are kept for the pieces to come. A
// canvas made or thrown away costs the engine far more than one drawn on
// again (a garbage collection that finalises canvases can hold a frame up
// for tens of milliseconds), so while the map zooms, the grounds and their
// stand-ins pass their canvases on; a ground that has settled and stayed
// put for MAP_POOL_REST_MS lets the store shrink to MAP_POOL_REST (a piece
// of ground holds a megabyte).
const MAP_PIECE_POOL = 64;
const MAP_POOL_REST = 8;
const MAP_POOL_REST_MS = 3000;

// Asks for one drawing at the next display frame; requests in between merge.
function mapDrawSoon(M) {
  if (M.frame || M.dead) return;
  M.frame = requestAnimationFrame(function () {
    M.frame = 0;
    if (mapAlive(M)) mapDraw(M);
  });
}

// A small canvas off the page; opaque when it is all covered anyway, which
// makes copying it fast.
function mapCanvas(w, h, opaque) {
  const cv = document.createElement("canvas");
  cv.width = Math.max(1, Math.ceil(w));
  cv.height = Math.max(1, Math.ceil(h));
  return { cv: cv, ctx: cv.getContext("2d", { alpha: !opaque }) };
}

// Whether the map's canvases hand their drawing over to an OffscreenCanvas.
// Chromium (the window on Windows) copies every plain canvas in the page
// for its compositor in every frame, which a handed-over one spares; WebKit
// (the window on Linux) shows what is drawn on a handed-over canvas only a
// rendering or more later, so that a piece could join the page empty.
const MAP_HAND_OVER = /Chrome\//.test(navigator.userAgent);

// A canvas for a piece, w × h canvas pixels, drawn through an OffscreenCanvas
// where that helps and through its own context otherwise.
function mapLayerCanvas(w, h, opaque) {
  let cv = document.createElement("canvas"), ctx = null;
  cv.width = w;
  cv.height = h;
  if (MAP_HAND_OVER && typeof cv.transferControlToOffscreen === "function") {
    try {
      ctx = cv.transferControlToOffscreen().getContext("2d", { alpha: !opaque });
    } catch (e) {
      ctx = null;
    }
    if (!ctx) {
      // A canvas handed over has no context of its own any more.
      cv = document.createElement("canvas");
      cv.width = w;
      cv.height = h;
    }
  }
  if (!ctx) ctx = cv.getContext("2d", { alpha: !opaque });
  cv.className = "mp-pc";
  cv.style.width = w + "px";
  cv.style.height = h + "px";
  return { cv: cv, ctx: ctx };
}

// Makes a canvas's drawing happen now rather than when the frame hands it on,
// so that a frame's time limit counts it.
function mapFlush(c) {
  c.getImageData(0, 0, 1, 1);
}

// A container for the pieces of one ground, over those made before. Inside
// it, lengths are canvas pixels: its scale turns them into the page's CSS
// pixels.
function mapLayerEl(M) {
  const el = document.createElement("div");
  el.className = "mp-layer";
  M.layersEl.appendChild(el);
  return el;
}

// Shows a ground's own pixels k times as large and moved by (tx, ty) canvas
// pixels; the style is touched only when it changes.
function mapPlace(o, el, d, tx, ty, k) {
  const t = "scale(" + 1 / d + ") translate(" + tx + "px, " + ty + "px)" + (k === 1 ? "" : " scale(" + k + ")");
  if (o.placed === t) return;
  o.placed = t;
  el.style.transform = t;
}

// Pictures of labels and signs, by text, size and colour. A frame places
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
  mapSignAt(M, mapLabelPicture(M, text, colour, px, bold), x, y);
}

function mapLabelPicture(M, text, colour, px, bold) {
  const d = M.dpr;
  const font = (bold ? "bold " : "") + px * d + 'px "Segoe UI", sans-serif';
  return mapSprite("L" + font + "\n" + colour + "\n" + d + "\n" + text, function () {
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
}

// A mark: discs and emoji signs centred on one point, drawn in the given
// order, as one picture made once per look, so that a sign over its disc is
// one copy. A part is ["disc", radius, fill, ring, ring width] (radii and
// widths in canvas pixels, the ring optional) or ["sign", text, size] (a
// white emoji in "Segoe UI Emoji", then sans-serif, the size in CSS pixels).
function mapMark(M, x, y, parts) {
  mapSignAt(M, mapMarkPicture(M, parts), x, y);
}

function mapMarkPicture(M, parts) {
  const d = M.dpr;
  let key = "M" + d;
  for (const p of parts) key += "\n" + p.join("|");
  return mapSprite(key, function () {
    let e = 1;
    for (const p of parts) {
      if (p[0] === "disc") {
        e = Math.max(e, Math.ceil(2 * p[1] + (p[3] ? p[4] : 0) + 2));
      } else {
        const size = Math.max(1, Math.round(p[2] * d));
        e = Math.max(e, size + 2 * Math.ceil(size * 0.4));
      }
    }
    const pic = mapCanvas(e, e), k = pic.ctx, h = e / 2;
    for (const p of parts) {
      if (p[0] === "disc") {
        k.beginPath();
        k.arc(h, h, p[1], 0, 2 * Math.PI);
        k.fillStyle = p[2];
        k.fill();
        if (p[3]) {
          k.lineWidth = p[4];
          k.strokeStyle = p[3];
          k.stroke();
        }
      } else {
        k.font = Math.max(1, Math.round(p[2] * d)) + 'px "Segoe UI Emoji", sans-serif';
        k.textAlign = "center";
        k.textBaseline = "middle";
        k.fillStyle = "#fff";
        k.fillText(p[1], h, h);
      }
    }
    return pic.cv;
  });
}

// Puts a picture centred on a point, at whole pixels, next in the frame's
// list of signs.
function mapSignAt(M, pic, x, y) {
  const l = M.signList;
  l.pics.push(pic);
  l.xs.push(Math.round(x - pic.width / 2));
  l.ys.push(Math.round(y - pic.height / 2));
}

// What a point of interest looks like: its category, its name and the
// pictures of its sign and (once it is first shown) its label, worked out
// once per location (again when the language or the pixel ratio changes),
// as a frame places hundreds of them.
const mapLocLooks = new WeakMap();

function mapLocLook(M, l) {
  let k = mapLocLooks.get(l);
  if (!k || k.lang !== LANG || k.d !== M.dpr) {
    const cat = locCat(l.id), big = locCatInfo(cat).big, d = M.dpr;
    k = { lang: LANG, d: d, cat: cat, big: big, name: locName(l),
      mark: mapMarkPicture(M, [["disc", (big ? 10 : 7.5) * d, "rgba(0,0,0,.55)"], ["sign", locIcon(l.id), big ? 13 : 10]]),
      label: null };
    mapLocLooks.set(l, k);
  }
  return k;
}

// One frame: the ground is placed, the signs are worked out for the view and
// laid on the pieces, and pieces are drawn where they lack parts or changed.
// Answers whether detail mode is on.
function mapDraw(M) {
  if (!M.cv || !M.cv.isConnected || S.map !== M) return;
  const t0 = performance.now();
  const detail = mapTiles(M);
  const fresh = mapGroundPlace(M, detail);
  // The signs stand where the ground shows the map: while it is dragged by
  // a fraction of a pixel, at the whole pixel.
  const g = M.ground;
  mapSigns(M, g, Math.round(M.ox - g.ox), Math.round(M.oy - g.oy));
  mapGroundWork(M, t0, fresh);
  M.frames = (M.frames || 0) + 1;
  return detail;
}

// The signs a ground can show, worked out once for it and for what the map
// shows (places, points of interest and their categories, vehicles,
// players, the hovered place, the language), in the order they are drawn:
// a group for each point, with its sign and label pictures placed in the
// ground's own pixels, and the point itself there, which decides whether the
// group is drawn (within m pixels of the view; players always; the hovered
// place's long label with its place).
function mapSignSet(M, g) {
  const d = M.dpr;
  const V = { radius: M.radius, size: M.size, scale: M.scale, ox: g.ox, oy: g.oy };
  const groups = [];
  const group = function (p, m, loc) {
    const q = { x: p[0], y: p[1], m: m, dep: null, on: false, pics: [], xs: [], ys: [],
      seen: loc ? { loc: loc, cx: 0, cy: 0 } : null };
    // mapMark, mapLabel and mapSignAt place into M.signList: here, the group.
    M.signList = q;
    groups.push(q);
    return q;
  };

  // Settlements.
  const places = M.overlay && Array.isArray(M.overlay.places) ? M.overlay.places : [];
  for (const pl of places) {
    if (!mapHasPos(pl)) continue;
    const p = w2c(V, pl.x, pl.z);
    group(p, 80);
    mapMark(M, p[0], p[1], [["disc", 10 * d, "rgba(60,35,5,.8)", "#ffcf5a", 1.4 * d], ["sign", "🏘", 12]]);
    if (pl.name) mapLabel(M, String(pl.name), p[0], p[1] + 20 * d, "#ffcf5a", 12, true);
  }

  // Points of interest.
  let hovered = null;
  const locs = M.meta && Array.isArray(M.meta.locations) ? M.meta.locations : [];
  if (locs.length && mapShowsPlaces(M)) {
    const sd = M.scale * d;
    for (const l of locs) {
      if (!mapHasPos(l)) continue;
      const look = mapLocLook(M, l);
      if (!M.locCats[look.cat]) continue;
      const p = w2c(V, l.x, l.z);
      const q = group(p, 50, l);
      mapSignAt(M, look.mark, p[0], p[1]);
      if (l === M.hover) {
        hovered = q;
      } else if (sd > (look.big ? 0.25 : 0.9)) {
        if (!look.label) look.label = mapLabelPicture(M, look.name, look.big ? "#fff" : "#d8d2c4", 11, false);
        mapSignAt(M, look.label, p[0], p[1] + (look.big ? 18 : 15) * d);
      }
    }
  }

  // Vehicles.
  for (const v of mapVehicles(M)) {
    const p = w2c(V, v.x, v.z);
    group(p, 50);
    mapMark(M, p[0], p[1], [["disc", 9 * d, "rgba(10,30,60,.75)", "#7fd3ff", 1.2 * d], ["sign", vehIcon(v.type), 12]]);
    if (M.scale * d > 0.6) mapLabel(M, vehName(v.type), p[0], p[1] + 17 * d, "#bfe9ff", 10.5, false);
  }

  // Players.
  mapPlayers(M).forEach(function (pl, i) {
    const p = w2c(V, pl.x, pl.z);
    const colour = PLAYER_COLORS[i % PLAYER_COLORS.length];
    group(p, Infinity);
    mapMark(M, p[0], p[1], [["disc", 8 * d, "rgba(0,0,0,.6)"], ["disc", 5.5 * d, colour]]);
    mapLabel(M, String(pl.name === undefined || pl.name === null ? "" : pl.name), p[0], p[1] - 17 * d, colour, 12, true);
  });

  // The hovered point of interest last, with its category and position.
  if (hovered) {
    const l = M.hover;
    group([hovered.x, hovered.y], 0).dep = hovered;
    mapLabel(M, locName(l) + "  ·  " + mt("locCat")[locCat(l.id)] + "  ·  X " + Math.round(l.x) + "  Z " + Math.round(l.z),
      hovered.x, hovered.y + 20 * d, "#ffe08a", 11.5, false);
  }
  M.signList = null;
  return { g: g, overlay: M.overlay, meta: M.meta, pub: M.pub, cats: LOC_CATS.map(function (c) { return !!M.locCats[c.key]; }),
    showVeh: M.showVeh, hover: M.hover, lang: LANG, groups: groups, laid: -1, drawn: [] };
}

// Whether the signs worked out for a ground still hold.
function mapSignSetFits(M, g, set) {
  if (!set || set.g !== g || set.overlay !== M.overlay || set.meta !== M.meta || set.pub !== M.pub ||
    set.showVeh !== M.showVeh || set.hover !== M.hover || set.lang !== LANG) return false;
  for (let n = 0; n < LOC_CATS.length; n++) {
    if (set.cats[n] !== !!M.locCats[LOC_CATS[n].key]) return false;
  }
  return true;
}

// The frame's signs, with the view moved by sx, sy whole pixels from where
// the ground was made: each group is drawn when its point is within its
// margin of the view. When pieces came into reach, the signs are laid on
// all pieces anew; when a group came or went, only the pieces under its
// pictures take their signs anew. The places drawn (for the mouse) follow
// the view in every frame.
function mapSigns(M, g, sx, sy) {
  let set = M.signSet;
  if (!mapSignSetFits(M, g, set)) set = M.signSet = mapSignSet(M, g);
  const W = M.cv.width, H = M.cv.height, P = MAP_PIECE, groups = set.groups;
  let flipped = null;
  for (let n = 0; n < groups.length; n++) {
    const q = groups[n];
    let on;
    if (q.dep) {
      on = q.dep.on;
    } else {
      const x = q.x + sx, y = q.y + sy, m = q.m;
      on = x >= -m && y >= -m && x <= W + m && y <= H + m;
    }
    if (on !== q.on) {
      q.on = on;
      (flipped || (flipped = [])).push(q);
    }
  }
  if (set.laid !== g.pieceGen) {
    const list = { pics: [], xs: [], ys: [] };
    for (const q of groups) {
      if (!q.on) continue;
      for (let k = 0; k < q.pics.length; k++) {
        list.pics.push(q.pics[k]);
        list.xs.push(q.xs[k]);
        list.ys.push(q.ys[k]);
      }
    }
    mapSignsLay(M, g, list);
    set.laid = g.pieceGen;
  } else if (flipped) {
    const keys = new Set();
    for (const q of flipped) {
      for (let k = 0; k < q.pics.length; k++) {
        const r = mapPieceRange(q.xs[k], q.ys[k], q.xs[k] + q.pics[k].width, q.ys[k] + q.pics[k].height);
        for (let j = r.j0; j <= r.j1; j++) for (let i = r.i0; i <= r.i1; i++) keys.add(mapPieceKey(i, j));
      }
    }
    keys.forEach(function (key) {
      const p = g.pieces.get(key);
      if (p) mapPieceSigns(p, mapSignsOn(groups, p.i * P, p.j * P));
    });
  }
  if (flipped) set.drawn = groups.filter(function (q) { return q.on && q.seen; });
  for (const q of set.drawn) {
    q.seen.cx = q.x + sx;
    q.seen.cy = q.y + sy;
  }
  if (flipped || M.locDrawn.length !== set.drawn.length) M.locDrawn = set.drawn.map(function (q) { return q.seen; });
}

// The signs of the groups drawn that lie on the piece whose corner is at
// X, Y of the ground, in their order.
function mapSignsOn(groups, X, Y) {
  const P = MAP_PIECE, out = { pics: [], xs: [], ys: [] };
  for (const q of groups) {
    if (!q.on) continue;
    for (let k = 0; k < q.pics.length; k++) {
      const pic = q.pics[k], x = q.xs[k], y = q.ys[k];
      if (x < X + P && y < Y + P && x + pic.width > X && y + pic.height > Y) {
        out.pics.push(pic);
        out.xs.push(x);
        out.ys.push(y);
      }
    }
  }
  return out;
}

// Lays the frame's list of signs (the ground's own pixels) on the pieces of
// the ground. A sign that stayed on the map while the map moved by whole
// pixels keeps its place in its piece; where a piece's signs differ from
// those it was drawn with, the rectangle of the difference is marked for
// drawing anew.
function mapSignsLay(M, g, list) {
  const P = MAP_PIECE, want = new Map();
  for (let k = 0; k < list.pics.length; k++) {
    const pic = list.pics[k], w = pic.width, h = pic.height;
    const x = list.xs[k], y = list.ys[k];
    for (let j = Math.floor(y / P); j <= Math.floor((y + h - 1) / P); j++) {
      for (let i = Math.floor(x / P); i <= Math.floor((x + w - 1) / P); i++) {
        const key = mapPieceKey(i, j);
        let q = want.get(key);
        if (!q) {
          // Only pieces that are kept take signs.
          if (!g.pieces.has(key)) continue;
          q = { pics: [], xs: [], ys: [] };
          want.set(key, q);
        }
        q.pics.push(pic);
        q.xs.push(x);
        q.ys.push(y);
      }
    }
  }
  const none = { pics: [], xs: [], ys: [] };
  g.pieces.forEach(function (p, key) { mapPieceSigns(p, want.get(key) || none); });
}

// Gives a piece its signs; where they differ from those it was drawn with,
// the rectangle of the difference is marked for drawing anew (a piece with
// no part drawn yet draws its signs when it is).
function mapPieceSigns(p, q) {
  if (mapSameSigns(p.signs, q)) return;
  if (p.parts.some(function (x) { return x.exact; })) {
    mapPieceDirty(p, mapSignsChanged(p.signs, q, p.i * MAP_PIECE, p.j * MAP_PIECE));
  }
  p.signs = q;
}

function mapSameSigns(a, b) {
  const n = a.pics.length;
  if (b.pics.length !== n) return false;
  for (let k = 0; k < n; k++) {
    if (a.pics[k] !== b.pics[k] || a.xs[k] !== b.xs[k] || a.ys[k] !== b.ys[k]) return false;
  }
  return true;
}

// Where a piece's signs changed: the rectangle (the piece's own pixels) over
// every sign that is in one list and not in the other. Both lists keep the
// frame's order of drawing, so a sign in both lies in the same order to the
// others and needs no drawing where nothing changed around it.
function mapSignsChanged(a, b, X, Y) {
  const count = new Map();
  const key = function (l, n) { return mapSpriteId(l.pics[n]) + "," + l.xs[n] + "," + l.ys[n]; };
  for (let n = 0; n < a.pics.length; n++) {
    const k = key(a, n);
    count.set(k, (count.get(k) || 0) + 1);
  }
  const r = { x0: Infinity, y0: Infinity, x1: -Infinity, y1: -Infinity };
  const grow = function (l, n) {
    r.x0 = Math.min(r.x0, l.xs[n] - X);
    r.y0 = Math.min(r.y0, l.ys[n] - Y);
    r.x1 = Math.max(r.x1, l.xs[n] - X + l.pics[n].width);
    r.y1 = Math.max(r.y1, l.ys[n] - Y + l.pics[n].height);
  };
  for (let n = 0; n < b.pics.length; n++) {
    const k = key(b, n), c = count.get(k);
    if (c) count.set(k, c - 1);
    else grow(b, n);
  }
  for (let n = 0; n < a.pics.length; n++) {
    const k = key(a, n), c = count.get(k);
    if (c) {
      count.set(k, c - 1);
      grow(a, n);
    }
  }
  // The same signs in another order: the piece is drawn anew.
  return r.x0 <= r.x1 ? r : { x0: 0, y0: 0, x1: MAP_PIECE, y1: MAP_PIECE };
}

// A number for each picture of a sign, for telling them apart in a key.
const mapSpriteIds = new WeakMap();
let mapSpriteNext = 0;

function mapSpriteId(pic) {
  let id = mapSpriteIds.get(pic);
  if (id === undefined) {
    id = ++mapSpriteNext;
    mapSpriteIds.set(pic, id);
  }
  return id;
}

// --- ground -------------------------------------------------------------------

// Makes sure a ground serves the view and places it and the grounds standing
// in under it; answers whether the ground is new this frame. The ground is
// kept for one view (zoom, picture, roads, detail mode, pixel ratio and the
// fraction of a pixel the map stands at) in square pieces of MAP_PIECE
// canvas pixels, placed from the view's corner at the time it was made;
// moving the map by whole pixels moves the pieces.
function mapGroundPlace(M, detail) {
  let g = M.ground, fresh = false;
  if (!mapGroundFits(M, g, detail)) {
    fresh = true;
    g = mapGroundNew(M, detail);
  }
  const d = M.dpr;
  mapPlace(g, g.el, d, Math.round(M.ox - g.ox), Math.round(M.oy - g.oy), 1);
  mapGroundNeed(M, g);
  for (const s of M.standIns) {
    const k = M.scale / s.scale;
    mapPlace(s, s.el, d, M.ox - s.ox * k, M.oy - s.oy * k, k);
  }
  return fresh;
}

// A new ground for the view. The old one stands in under it, as do those
// under the old one, up to MAP_STAND_INS, unless they show another picture
// (which is no longer there) or were drawn for another pixel ratio; with
// none left, a stand-in of the overview picture alone is drawn at once.
function mapGroundNew(M, detail) {
  const g = { scale: M.scale, size: M.size, radius: M.radius, dpr: M.dpr, img: M.img, pic: M.imgPic || M.img,
    detail: detail, overlay: detail ? null : M.overlay, ox: M.ox, oy: M.oy, pieces: new Map(), pieceGen: 0, need: null,
    dots: null, left: 0, el: null, placed: "" };
  // A ground that drew nothing yet has nothing to show.
  const old = M.ground;
  if (old && [...old.pieces.values()].some(function (p) { return p.shown; })) M.standIns.push(old);
  else if (old) mapGroundDrop(M, old);
  M.standIns = M.standIns.filter(function (s) {
    if (mapStandsIn(s, g)) return true;
    mapGroundDrop(M, s);
    return false;
  });
  while (M.standIns.length > MAP_STAND_INS) mapGroundDrop(M, M.standIns.shift());
  if (!M.standIns.length) M.standIns.push(mapOverviewStandIn(M, g));
  g.el = mapLayerEl(M);
  M.ground = g;
  return g;
}

// Whether the kept ground still serves the view: same zoom, picture, detail
// mode and (outside detail mode) roads, and a move by whole pixels. While
// the map is dragged a move by a fraction of a pixel is shown a fraction
// off; the ground is drawn anew once the mouse lets go.
function mapGroundFits(M, g, detail) {
  if (!g || g.scale !== M.scale || g.size !== M.size || g.radius !== M.radius || g.dpr !== M.dpr || g.img !== M.img ||
    g.detail !== detail || g.overlay !== (detail ? null : M.overlay)) return false;
  return !!M.drag || (mapWhole(M.ox - g.ox) && mapWhole(M.oy - g.oy));
}

function mapWhole(x) {
  return Math.abs(x - Math.round(x)) < 1e-6;
}

// Whether an old ground may stand in for a new one.
function mapStandsIn(old, g) {
  return old.img === g.img && old.size === g.size && old.radius === g.radius && old.dpr === g.dpr;
}

// A ground of one canvas over the view with the overview picture scaled
// without smoothing, to stand in where no older ground can.
function mapOverviewStandIn(M, g) {
  const W = M.cv.width, H = M.cv.height;
  const s = { scale: g.scale, size: g.size, radius: g.radius, dpr: g.dpr, img: g.img, ox: g.ox, oy: g.oy,
    pieces: new Map(), el: mapLayerEl(M), placed: "", canvas: mapLayerCanvas(W, H, true) };
  const c = s.canvas.ctx;
  c.fillStyle = "#0b1a2b";
  c.fillRect(0, 0, W, H);
  if (g.pic) {
    c.imageSmoothingEnabled = false;
    c.drawImage(g.pic, g.ox, g.oy, g.size * g.scale, g.size * g.scale);
  }
  s.el.appendChild(s.canvas.cv);
  return s;
}

// Lets go of a ground: its container leaves the page, its pieces' canvases
// go back to the store.
function mapGroundDrop(M, g) {
  g.pieces.forEach(function (p) { mapPieceFree(M, p); });
  g.pieces.clear();
  if (g.el) g.el.remove();
  g.el = null;
}

// Keeps a piece for every square of the ground in reach (the view and the
// margin around it); pieces that have moved well out of reach are let go.
function mapGroundNeed(M, g) {
  const W = M.cv.width, H = M.cv.height, m = MAP_GROUND_MARGIN;
  const sx = Math.round(M.ox - g.ox), sy = Math.round(M.oy - g.oy);
  const need = g.need = mapPieceRange(-m - sx, -m - sy, W + m - sx, H + m - sy);
  g.pieces.forEach(function (p, key) {
    if (p.i < need.i0 - 1 || p.i > need.i1 + 1 || p.j < need.j0 - 1 || p.j > need.j1 + 1) {
      mapPieceFree(M, p);
      g.pieces.delete(key);
    }
  });
  for (let j = need.j0; j <= need.j1; j++) {
    for (let i = need.i0; i <= need.i1; i++) {
      const key = mapPieceKey(i, j);
      if (g.pieces.has(key)) continue;
      g.pieceGen++;
      g.pieces.set(key, { i: i, j: j, pic: null, shown: false, signs: { pics: [], xs: [], ys: [] },
        parts: [0, 1, 2, 3].map(function () { return { exact: false, dirty: null }; }) });
    }
  }
}

// Marks the rectangle r of a piece (its own pixels) for drawing anew, in
// each part drawn already that it touches; a part not drawn yet will show
// what is there when it is.
function mapPieceDirty(p, r) {
  const A = MAP_PART;
  p.parts.forEach(function (q, n) {
    if (!q.exact) return;
    const X = (n % 2) * A, Y = (n >> 1) * A;
    const x0 = Math.max(X, r.x0), y0 = Math.max(Y, r.y0), x1 = Math.min(X + A, r.x1), y1 = Math.min(Y + A, r.y1);
    if (x0 >= x1 || y0 >= y1) return;
    const d = q.dirty;
    q.dirty = d ? { x0: Math.min(d.x0, x0), y0: Math.min(d.y0, y0), x1: Math.max(d.x1, x1), y1: Math.max(d.y1, y1) }
      : { x0: x0, y0: y0, x1: x1, y1: y1 };
  });
}

// Draws parts of the pieces in reach and the rectangles marked in them, in
// view first: changes on pieces shown, then missing parts from the middle
// outwards (a piece's parts one after the other), then the margin. Stops
// when the frame's time (counted from t0) would be spent by the next one,
// judged by what parts took lately, and asks for another frame while any
// is left. A piece joins the page once all of its parts are drawn; once
// every piece in view has, the stand-ins under the ground are let go.
function mapGroundWork(M, t0, fresh) {
  const g = M.ground, W = M.cv.width, H = M.cv.height, P = MAP_PIECE, A = MAP_PART, need = g.need;
  const sx = Math.round(M.ox - g.ox), sy = Math.round(M.oy - g.oy);
  const view = mapPieceRange(-sx, -sy, W - sx, H - sy);
  const inView = function (p) { return p.i >= view.i0 && p.i <= view.i1 && p.j >= view.j0 && p.j <= view.j1; };
  const mx = W / 2 - sx, my = H / 2 - sy;
  const work = [];
  g.pieces.forEach(function (p) {
    if (p.i < need.i0 || p.i > need.i1 || p.j < need.j0 || p.j > need.j1) return;
    const dist = Math.abs((p.i + 0.5) * P - mx) + Math.abs((p.j + 0.5) * P - my);
    p.parts.forEach(function (q, n) {
      if (q.exact && !q.dirty) return;
      work.push({ p: p, n: n, rank: (inView(p) ? 0 : 2e9) + (q.exact && p.shown ? 0 : 1e9) + dist + n / 4 });
    });
  });
  work.sort(function (a, b) { return a.rank - b.rank; });
  const slice = M.drag ? MAP_SLICE_DRAG_MS : MAP_SLICE_MS;
  let done = 0;
  for (const w of work) {
    const p = w.p, q = p.parts[w.n];
    const X = (w.n % 2) * A, Y = (w.n >> 1) * A;
    const r = q.exact ? q.dirty : { x0: X, y0: Y, x1: X + A, y1: Y + A };
    const share = (r.x1 - r.x0) * (r.y1 - r.y0) / (A * A);
    // At least one a frame, so that the map settles on any machine; not in
    // the frame that made a new ground, nor while the map is dragged.
    const t1 = performance.now();
    if (done >= M.pieceMax || ((done || fresh || M.drag) && t1 - t0 + M.partMs * Math.max(0.1, share) > slice)) break;
    if (!p.pic) p.pic = mapPieceCanvas(M, p);
    mapPieceDraw(M, g, p, r);
    q.exact = true;
    q.dirty = null;
    mapFlush(p.pic.ctx);
    if (share === 1) M.partMs = 0.8 * M.partMs + 0.2 * (performance.now() - t1);
    if (!p.shown && p.parts.every(function (x) { return x.exact; })) {
      p.shown = true;
      g.el.appendChild(p.pic.cv);
    }
    done++;
  }

  let viewShown = true;
  g.pieces.forEach(function (p) { if (!p.shown && inView(p)) viewShown = false; });
  if (viewShown && M.standIns.length) {
    M.standIns.forEach(function (s) { mapGroundDrop(M, s); });
    M.standIns = [];
  }
  g.left = work.length - done;
  if (g.left) mapDrawSoon(M);
  clearTimeout(M.poolTimer);
  M.poolTimer = g.left || M.standIns.length ? 0 : setTimeout(function () {
    M.poolTimer = 0;
    M.piecePool.length = Math.min(M.piecePool.length, MAP_POOL_REST);
  }, MAP_POOL_REST_MS);
}

// A piece's key in its ground: a number, as a frame looks pieces up for
// every sign.
function mapPieceKey(i, j) {
  return i * 65536 + j;
}

// The pieces that cover a rectangle of the ground's own pixels (x1, y1 excluded).
function mapPieceRange(x0, y0, x1, y1) {
  const P = MAP_PIECE;
  return { i0: Math.floor(x0 / P), j0: Math.floor(y0 / P), i1: Math.ceil(x1 / P) - 1, j1: Math.ceil(y1 / P) - 1 };
}

// Canvases of pieces are used again rather than made anew and left to the
// garbage collector. A piece's canvas joins the page when it is drawn.
function mapPieceCanvas(M, p) {
  const pic = M.piecePool.pop() || mapLayerCanvas(MAP_PIECE, MAP_PIECE, true);
  pic.cv.style.left = p.i * MAP_PIECE + "px";
  pic.cv.style.top = p.j * MAP_PIECE + "px";
  return pic;
}

function mapPieceFree(M, p) {
  if (!p.pic) return;
  p.pic.cv.remove();
  if (M.piecePool.length < MAP_PIECE_POOL) M.piecePool.push(p.pic);
  p.pic = null;
  p.shown = false;
}

// Draws the rectangle r of a piece (the piece's own pixels): background,
// overview picture, the detail tiles or the roads, then the piece's signs
// in their order. Everything is drawn in the ground's own pixels, moved by
// the piece's corner, so that a piece shows exactly its part of the whole.
function mapPieceDraw(M, g, p, r) {
  const c = p.pic.ctx, P = MAP_PIECE, X = p.i * P, Y = p.j * P;
  // Where opaque tiles cover all of the rectangle, nothing under them shows.
  const covered = g.detail && mapTilesCover(M, g, X + r.x0, Y + r.y0, X + r.x1, Y + r.y1);
  c.save();
  c.beginPath();
  c.rect(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
  c.clip();
  if (!covered) {
    c.fillStyle = "#0b1a2b";
    c.fillRect(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
  }
  c.setTransform(1, 0, 0, 1, -X, -Y);
  if (g.pic && !covered) {
    c.imageSmoothingEnabled = true;
    c.drawImage(g.pic, g.ox, g.oy, g.size * g.scale, g.size * g.scale);
  }
  if (g.detail) mapTilesDraw(M, g, c, X + r.x0, Y + r.y0, X + r.x1, Y + r.y1);
  else mapRoadsDraw(M, g, c, X + r.x0, Y + r.y0, X + r.x1, Y + r.y1);
  const l = p.signs;
  for (let n = 0; n < l.pics.length; n++) {
    const pic = l.pics[n], x = l.xs[n] - X, y = l.ys[n] - Y;
    if (x < r.x1 && y < r.y1 && x + pic.width > r.x0 && y + pic.height > r.y0) c.drawImage(pic, l.xs[n], l.ys[n]);
  }
  c.restore();
}

// Roads in a rectangle of the ground: every point of a road as a dot as wide
// as the road (at least 1.4 d), in one path; points more than 30 px outside
// the rectangle cannot reach into it and are left out.
function mapRoadsDraw(M, g, c, x0, y0, x1, y1) {
  const roads = g.overlay && Array.isArray(g.overlay.roads) ? g.overlay.roads : [];
  if (!roads.length) return;
  if (!g.dots) {
    // Where each point lies on the ground, worked out once per ground.
    const ppw = g.scale * g.size / (2 * g.radius), rmin = 1.4 * g.dpr;
    g.dots = [];
    for (const r of roads) {
      if (!Array.isArray(r)) continue;
      const i = w2i(g, Number(r[0]), Number(r[1]));
      const x = g.ox + i[0] * g.scale, y = g.oy + i[1] * g.scale;
      if (isFinite(x) && isFinite(y)) g.dots.push(x, y, Math.max(rmin, (Number(r[2]) || 0) * ppw));
    }
  }
  const d = g.dots;
  c.beginPath();
  for (let k = 0; k < d.length; k += 3) {
    const x = d[k], y = d[k + 1], rad = d[k + 2];
    if (x < x0 - 30 || y < y0 - 30 || x > x1 + 30 || y > y1 + 30) continue;
    c.moveTo(x + rad, y);
    c.arc(x, y, rad, 0, 2 * Math.PI);
  }
  c.fillStyle = "rgba(226,196,132,.9)";
  c.fill();
}

// The range of tiles covering a rectangle of the canvas.
function mapTileRange(M, x0, y0, x1, y1) {
  const a = c2w(M, x0, y0), b = c2w(M, x1, y1);
  const t0 = mapTileAt(a[0], b[1]), t1 = mapTileAt(b[0], a[1]);
  return { x0: t0[0], z0: t0[1], x1: t1[0], z1: t1[1] };
}

// Where a tile's picture goes on the ground: the floored position of its
// top-left corner (x = zx·64 − 32, z = zz·64 + 32), and its edge.
function mapTilePlace(g, zx, zz) {
  const i = w2i(g, zx * TILE_UNITS - TILE_UNITS / 2, zz * TILE_UNITS + TILE_UNITS / 2);
  return [Math.floor(g.ox + i[0] * g.scale), Math.floor(g.oy + i[1] * g.scale),
    Math.ceil(TILE_UNITS * g.scale * g.size / (2 * g.radius)) + 1];
}

// The tiles whose pictures reach into a rectangle of the ground: a picture
// reaches up to one pixel before its square and two beyond it.
function mapTilesOver(g, x0, y0, x1, y1) {
  const a = i2w(g, (x0 - 2 - g.ox) / g.scale, (y0 - 2 - g.oy) / g.scale);
  const b = i2w(g, (x1 + 1 - g.ox) / g.scale, (y1 + 1 - g.oy) / g.scale);
  return [mapTileAt(a[0], b[1]), mapTileAt(b[0], a[1])];
}

// Whether kept opaque pictures of tiles the index lists cover all of a
// rectangle of the ground: each square of the tiles over it has one, and
// the pictures overlap their neighbours by a pixel.
function mapTilesCover(M, g, x0, y0, x1, y1) {
  const idx = M.tileIdx;
  if (!idx) return false;
  const t = mapTilesOver(g, x0, y0, x1, y1);
  for (let zz = t[0][1]; zz <= t[1][1]; zz++) {
    for (let zx = t[0][0]; zx <= t[1][0]; zx++) {
      const key = mapTileKey(zx, zz);
      if (idx[key] === undefined) return false;
      const have = M.tileImgs.get(key);
      if (!have || !have.opaque) return false;
    }
  }
  return true;
}

// Draws the kept tiles that the index lists over a rectangle of the ground,
// row by row from the south, each row from the west, as over the whole view.
function mapTilesDraw(M, g, c, x0, y0, x1, y1) {
  const idx = M.tileIdx;
  if (!idx) return;
  const t = mapTilesOver(g, x0, y0, x1, y1), t0 = t[0], t1 = t[1];
  for (let zz = t0[1]; zz <= t1[1]; zz++) {
    for (let zx = t0[0]; zx <= t1[0]; zx++) {
      const key = mapTileKey(zx, zz);
      if (idx[key] === undefined) continue;
      const have = M.tileImgs.get(key);
      if (!have) continue;
      const t = mapTilePlace(g, zx, zz);
      c.drawImage(have.img, t[0], t[1], t[2], t[2]);
    }
  }
}

// A tile's picture arrived, changed or left the cache: the pieces it covers
// draw that square anew (the tiles and signs over it too, in their order),
// instead of the whole ground.
function mapGroundTile(M, key) {
  const g = M.ground;
  if (!g || !g.detail) return;
  const z = String(key).split("_").map(Number);
  const t = mapTilePlace(g, z[0], z[1]);
  const P = MAP_PIECE, r = mapPieceRange(t[0], t[1], t[0] + t[2], t[1] + t[2]);
  for (let j = r.j0; j <= r.j1; j++) {
    for (let i = r.i0; i <= r.i1; i++) {
      const p = g.pieces.get(mapPieceKey(i, j));
      if (p) mapPieceDirty(p, { x0: t[0] - i * P, y0: t[1] - j * P, x1: t[0] + t[2] - i * P, y1: t[1] + t[2] - j * P });
    }
  }
  mapDrawSoon(M);
}

// Detail tiles: answers whether detail mode is on (an index, at least 0.7
// canvas pixels per world unit, at most 1200 tiles in view) and asks for the
// tiles in view that are missing or outdated, nearest to the middle first.
function mapTiles(M) {
  const idx = M.tileIdx;
  if (!idx) return false;
  const ppw = mapPpw(M);
  if (ppw < TILE_MIN_PPW) return false;
  const W = M.cv.width, H = M.cv.height;
  const r = mapTileRange(M, 0, 0, W, H);
  if ((r.x1 - r.x0 + 1) * (r.z1 - r.z0 + 1) > TILE_VIEW_MAX) return false;
  if (M.tileBusy) return true;
  // The tiles last looked over (q.r) need nothing new, with the same index
  // and cache, until the oldest request of a missing tile may be made again,
  // but for those that left the cache since (q.lost); a frame looks over
  // those and the tiles of the view outside them.
  const now = Date.now(), q = M.tileQuiet;
  const known = q.r && q.idx === idx && q.gen === M.tileGen && now < q.until ? q.r : null;
  if (known && !q.lost.length && mapTileRangeIn(r, known)) return true;
  const midX = (r.x0 + r.x1) / 2, midZ = (r.z0 + r.z1) / 2;
  const want = [];
  let until = known ? q.until : Infinity;
  const look = function (zx, zz) {
    const key = mapTileKey(zx, zz);
    const rev = idx[key];
    if (rev === undefined) return;
    const have = M.tileImgs.get(key);
    if (have && (have.rev === rev || String(have.rev) === String(rev))) return;
    const asked = M.tilePend.get(key);
    if (asked === undefined || now - asked >= TILE_RETRY_MS) {
      want.push({ key: key, dist: Math.abs(zx - midX) + Math.abs(zz - midZ) });
    } else {
      until = Math.min(until, asked + TILE_RETRY_MS);
    }
  };
  for (let zz = r.z0; zz <= r.z1; zz++) {
    const row = !known || zz < known.z0 || zz > known.z1;
    for (let zx = r.x0; zx <= r.x1; zx++) {
      if (row || zx < known.x0 || zx > known.x1) look(zx, zz);
    }
  }
  if (known) {
    for (const z of q.lost) {
      if (z[0] >= r.x0 && z[0] <= r.x1 && z[1] >= r.z0 && z[1] <= r.z1) look(z[0], z[1]);
    }
  }
  // Once the tiles wanted are asked for, the view needs nothing new until
  // their requests may be made again, unless more are wanted than one
  // request takes.
  if (want.length) until = Math.min(until, now + TILE_RETRY_MS);
  M.tileQuiet = { r: want.length > TILE_BATCH ? null : r, idx: idx, gen: M.tileGen, until: until, lost: [] };
  if (want.length) {
    want.sort(function (x, y) { return x.dist - y.dist; });
    mapTileFetch(M, want.slice(0, TILE_BATCH).map(function (w) { return w.key; }));
  }
  return true;
}

// Whether the tile range a lies within the tile range b.
function mapTileRangeIn(a, b) {
  return a.x0 >= b.x0 && a.x1 <= b.x1 && a.z0 >= b.z0 && a.z1 <= b.z1;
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
      mapTilePicture(t.data).then(function (img) {
        if (!mapAlive(M)) {
          mapTileFree(img);
          return;
        }
        M.tilePend.delete(key);
        if (M.tileImgs.has(key)) mapTileFree(M.tileImgs.get(key).img);
        M.tileImgs.delete(key);
        M.tileImgs.set(key, { rev: t.rev, img: img, opaque: mapPngOpaque(t.data) });
        // A tile that arrived at the revision the index lists asks for
        // nothing new; one at another revision may be asked for again, so
        // the tiles in view are all looked over at the next drawing.
        const listed = M.tileIdx ? M.tileIdx[key] : undefined;
        if (listed === undefined || String(listed) !== String(t.rev)) M.tileGen++;
        mapGroundTile(M, key);
        if (M.tileImgs.size > TILE_CACHE_MAX) {
          const oldest = M.tileImgs.keys().next().value;
          mapTileFree(M.tileImgs.get(oldest).img);
          M.tileImgs.delete(oldest);
          // One that left among the tiles looked over is looked at again;
          // one outside them is found when it comes into view.
          const at = String(oldest).split("_").map(Number), q = M.tileQuiet;
          if (q.r && at[0] >= q.r.x0 && at[0] <= q.r.x1 && at[1] >= q.r.z0 && at[1] <= q.r.z1) q.lost.push(at);
          mapGroundTile(M, oldest);
        }
        mapDrawSoon(M);
      }, function () { /* asked again once its mark is old */ });
    }
  } catch (e) {
    keys.forEach(function (k) { M.tilePend.delete(k); });
    // Asked for again at the next drawing.
    M.tileQuiet = { r: null, idx: null, gen: 0, until: 0, lost: [] };
  } finally {
    M.tileBusy = false;
    if (!M.dead) mapDrawSoon(M);
  }
}

// Lets go of a tile's picture at once: the pieces keep what they drew of it,
// and a decoded picture left to the garbage collector holds its pixels
// until a collection, which their number makes a long one.
function mapTileFree(pic) {
  if (pic && typeof pic.close === "function") pic.close();
}

// Whether a PNG (Base64) is opaque by its header: grey or colour without an
// alpha channel and without a transparent colour (a tRNS chunk before the
// picture's data). Anything else, or a header that cannot be read, counts
// as see-through.
function mapPngOpaque(b64) {
  let bin;
  try {
    bin = atob(b64.slice(0, 1368));
  } catch (e) {
    return false;
  }
  const u32 = function (o) {
    const b = function (k) { return bin.charCodeAt(o + k); };
    return ((b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3)) >>> 0;
  };
  if (bin.slice(0, 8) !== "\x89PNG\r\n\x1a\n" || bin.slice(12, 16) !== "IHDR") return false;
  const colour = bin.charCodeAt(25);
  if (colour !== 0 && colour !== 2) return false;
  for (let o = 8; o + 8 <= bin.length; o += 12 + u32(o)) {
    const type = bin.slice(o + 4, o + 8);
    if (type === "tRNS") return false;
    if (type === "IDAT") return true;
  }
  return false;
}

// A tile's PNG (Base64) as a picture decoded once, away from the page's
// thread where the engine can, so that drawing it never decodes it again.
// It goes through a picture element: a Blob of its bytes would cost the
// page's thread more than the rest together, hundreds of times while tiles
// arrive.
function mapTilePicture(b64) {
  return mapImage("data:image/png;base64," + b64).then(function (img) {
    if (typeof createImageBitmap !== "function") return img;
    return (typeof img.decode === "function" ? img.decode() : Promise.resolve()).then(function () {
      return createImageBitmap(img);
    });
  });
}
