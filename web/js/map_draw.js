// Drawing the live map (map.js holds the tab, its state and the polling).
//
// A frame has two layers. The ground (background, overview picture, detail
// tiles and roads) changes only when the picture, the tiles, the roads or
// the zoom change; it is kept in canvases of its own reaching a margin
// beyond the view and copied onto the map, so that moving the map,
// following a player or hovering costs copies. Signs, labels and players are
// drawn over it every frame, from small pictures made once per text, so that
// no frame lays out text again.

// How far the ground reaches beyond the view on each side, in canvas pixels.
const MAP_GROUND_MARGIN = 160;
// The edge of the square pieces the ground is kept in, in canvas pixels.
const MAP_PIECE = 256;
// How long a frame may spend on the ground, in milliseconds, before it
// leaves the rest to the next frames; the signs over it take a few more.
// While the map is dragged, frames keep to less: the margin gives the
// pieces coming into view time, and a drag wants every frame on time.
const MAP_SLICE_MS = 5;
const MAP_SLICE_DRAG_MS = 2;
// How many canvases of pieces a zoom step lets go of are kept for the pieces
// the next frames draw.
const MAP_PIECE_POOL = 32;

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
  mapCopyAt(M.ctx, s, x, y);
}

// A mark: discs and emoji signs centred on one point, drawn in the given
// order, as one picture made once per look, so that a sign over its disc is
// one copy a frame. A part is ["disc", radius, fill, ring, ring width] (radii
// and widths in canvas pixels, the ring optional) or ["sign", text, size] (a
// white emoji in "Segoe UI Emoji", then sans-serif, the size in CSS pixels).
function mapMark(M, c, x, y, parts) {
  mapCopyAt(c, mapMarkPicture(M, parts), x, y);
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

// Copies a picture centred on a point, at whole pixels.
function mapCopyAt(c, pic, x, y) {
  c.drawImage(pic, Math.round(x - pic.width / 2), Math.round(y - pic.height / 2));
}

// What a point of interest looks like: its category, its name and the
// picture of its sign, worked out once per location (again when the
// language or the pixel ratio changes), as a frame draws hundreds of them.
const mapLocLooks = new WeakMap();

function mapLocLook(M, l) {
  let k = mapLocLooks.get(l);
  if (!k || k.lang !== LANG || k.d !== M.dpr) {
    const cat = locCat(l.id), big = locCatInfo(cat).big, d = M.dpr;
    k = { lang: LANG, d: d, cat: cat, big: big, name: locName(l),
      mark: mapMarkPicture(M, [["disc", (big ? 10 : 7.5) * d, "rgba(0,0,0,.55)"], ["sign", locIcon(l.id), big ? 13 : 10]]) };
    mapLocLooks.set(l, k);
  }
  return k;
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
    mapMark(M, c, p[0], p[1], [["disc", 10 * d, "rgba(60,35,5,.8)", "#ffcf5a", 1.4 * d], ["sign", "🏘", 12]]);
    if (pl.name) mapLabel(M, String(pl.name), p[0], p[1] + 20 * d, "#ffcf5a", 12, true);
  }

  // Points of interest.
  const drawn = [];
  const locs = M.meta && Array.isArray(M.meta.locations) ? M.meta.locations : [];
  if (locs.length && mapShowsPlaces(M)) {
    const sd = M.scale * d;
    for (const l of locs) {
      if (!mapHasPos(l)) continue;
      const look = mapLocLook(M, l);
      if (!M.locCats[look.cat]) continue;
      const p = w2c(M, l.x, l.z);
      if (!inside(p, 50)) continue;
      mapCopyAt(c, look.mark, p[0], p[1]);
      drawn.push({ loc: l, cx: p[0], cy: p[1] });
      if (l !== M.hover && sd > (look.big ? 0.25 : 0.9)) {
        mapLabel(M, look.name, p[0], p[1] + (look.big ? 18 : 15) * d, look.big ? "#fff" : "#d8d2c4", 11, false);
      }
    }
  }
  M.locDrawn = drawn;

  // Vehicles.
  for (const v of mapVehicles(M)) {
    const p = w2c(M, v.x, v.z);
    if (!inside(p, 50)) continue;
    mapMark(M, c, p[0], p[1], [["disc", 9 * d, "rgba(10,30,60,.75)", "#7fd3ff", 1.2 * d], ["sign", vehIcon(v.type), 12]]);
    if (M.scale * d > 0.6) mapLabel(M, vehName(v.type), p[0], p[1] + 17 * d, "#bfe9ff", 10.5, false);
  }

  // Players.
  mapPlayers(M).forEach(function (pl, i) {
    const p = w2c(M, pl.x, pl.z);
    const colour = PLAYER_COLORS[i % PLAYER_COLORS.length];
    mapMark(M, c, p[0], p[1], [["disc", 8 * d, "rgba(0,0,0,.6)"], ["disc", 5.5 * d, colour]]);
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

// Puts the ground onto the map and answers whether detail mode is on; asks
// for missing tiles too. The ground is kept for one view (zoom, picture,
// roads, detail mode and the fraction of a pixel the map stands at) in
// square pieces of MAP_PIECE canvas pixels, placed from the view's corner at
// the time it was made; moving the map by whole pixels moves the pieces.
//
// A new ground starts with a stand-in: what the old ground showed, scaled to
// the new zoom without smoothing, in one canvas over the view (where the old
// ground had nothing, the overview picture the same way). A frame shows the
// pieces drawn already and the stand-in where there are none yet, then draws
// pieces properly, those in view first and from the middle outwards, until
// its time (MAP_SLICE_MS) is spent, and asks for another frame while any
// piece is left. So a zoom step or a new picture costs a scaled copy at once
// and settles over the next frames, and every piece ends up drawn in full,
// the way a ground drawn at once would be.
function mapGround(M) {
  const t0 = performance.now();
  const W = M.cv.width, H = M.cv.height, P = MAP_PIECE, m = MAP_GROUND_MARGIN;
  const detail = mapTiles(M);
  let g = M.ground, fresh = false;
  if (!mapGroundFits(M, g, detail)) {
    fresh = true;
    const old = g;
    g = M.ground = { scale: M.scale, size: M.size, radius: M.radius, dpr: M.dpr, img: M.img, detail: detail,
      overlay: detail ? null : M.overlay, ox: M.ox, oy: M.oy, pieces: new Map(), need: null, dots: null, left: 0,
      standIn: null };
    if (mapStandsIn(old, g) && old.scale === g.scale && mapWhole(M.ox - old.ox) && mapWhole(M.oy - old.oy)) {
      // Only detail mode, the roads or the pixel ratio changed: the new
      // ground lies on the old one's grid and takes its pieces over as they
      // are, as stand-ins to be drawn anew.
      g.ox = old.ox;
      g.oy = old.oy;
      g.standIn = old.standIn;
      old.standIn = null;
      old.pieces.forEach(function (q, key) {
        if (q.pic) g.pieces.set(key, { i: q.i, j: q.j, pic: q.pic, exact: false, dirty: null });
        q.pic = null;
      });
    } else {
      g.standIn = mapStandIn(M, g, old);
    }
    // The old ground has served its turn: its canvases go back to the stores.
    if (old) {
      old.pieces.forEach(function (q) { mapPieceFree(M, q); });
      mapStandInFree(M, old);
    }
  }
  const sx = Math.round(M.ox - g.ox), sy = Math.round(M.oy - g.oy);
  const need = g.need = mapPieceRange(-m - sx, -m - sy, W + m - sx, H + m - sy);
  const view = mapPieceRange(-sx, -sy, W - sx, H - sy);
  const inView = function (p) { return p.i >= view.i0 && p.i <= view.i1 && p.j >= view.j0 && p.j <= view.j1; };
  const show = function (p) { M.ctx.drawImage(p.pic.cv, p.i * P + sx, p.j * P + sy); };

  const st = g.standIn;
  const work = [];
  for (let j = need.j0; j <= need.j1; j++) {
    for (let i = need.i0; i <= need.i1; i++) {
      const key = i + "_" + j;
      let p = g.pieces.get(key);
      if (!p) {
        p = { i: i, j: j, pic: null, exact: false, dirty: null };
        g.pieces.set(key, p);
      }
      if (inView(p)) {
        if (p.pic) {
          show(p);
        } else if (st && i * P >= 0 && j * P >= 0 && (i + 1) * P <= st.cv.width && (j + 1) * P <= st.cv.height) {
          M.ctx.drawImage(st.cv, i * P, j * P, P, P, i * P + sx, j * P + sy, P, P);
        } else {
          // A piece in view beyond the stand-in (the map was moved
          // meanwhile) gets one of its own.
          p.pic = mapPieceCanvas(M);
          mapPieceStandIn(M, g, p);
          show(p);
        }
      }
      if (!p.exact || p.dirty) work.push(p);
    }
  }

  const mx = W / 2 - sx, my = H / 2 - sy;
  const rank = function (p) {
    return (inView(p) ? 0 : 1e9) + Math.abs((p.i + 0.5) * P - mx) + Math.abs((p.j + 0.5) * P - my);
  };
  work.sort(function (a, b) { return rank(a) - rank(b); });
  const slice = M.drag ? MAP_SLICE_DRAG_MS : MAP_SLICE_MS;
  let done = 0;
  for (const p of work) {
    // At least one piece a frame, so that the ground settles on any machine;
    // not in the frame that made a new ground, nor out of view while the map
    // is dragged.
    if (done >= M.pieceMax || ((done || fresh || (M.drag && !inView(p))) && performance.now() - t0 >= slice)) break;
    if (!p.pic) p.pic = mapPieceCanvas(M);
    mapPieceDraw(M, g, p, p.exact ? p.dirty : null);
    p.exact = true;
    p.dirty = null;
    // Copying a piece makes the engine paint it now; one read pixel does the
    // same for a piece out of view. Either way its cost falls into this frame
    // and is counted against the frame's time, not into a later frame.
    if (inView(p)) show(p);
    else p.pic.ctx.getImageData(0, 0, 1, 1);
    done++;
  }

  // Pieces that have moved well out of reach are let go.
  g.pieces.forEach(function (p, key) {
    if (p.i < need.i0 - 1 || p.i > need.i1 + 1 || p.j < need.j0 - 1 || p.j > need.j1 + 1) {
      mapPieceFree(M, p);
      g.pieces.delete(key);
    }
  });
  g.left = work.length - done;
  if (g.left) mapDrawSoon(M);
  else mapStandInFree(M, g);
  return detail;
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

// Whether an old ground may stand in for a new one: not one of another
// picture, which would show what is no longer there.
function mapStandsIn(old, g) {
  return !!old && old.img === g.img && old.size === g.size && old.radius === g.radius;
}

// The pieces that cover a rectangle of the ground's own pixels (x1, y1 excluded).
function mapPieceRange(x0, y0, x1, y1) {
  const P = MAP_PIECE;
  return { i0: Math.floor(x0 / P), j0: Math.floor(y0 / P), i1: Math.ceil(x1 / P) - 1, j1: Math.ceil(y1 / P) - 1 };
}

// Canvases of pieces are used again rather than made anew and left to the
// garbage collector.
function mapPieceCanvas(M) {
  return M.piecePool.pop() || mapCanvas(MAP_PIECE, MAP_PIECE, true);
}

function mapPieceFree(M, p) {
  if (p.pic && M.piecePool.length < MAP_PIECE_POOL) M.piecePool.push(p.pic);
  p.pic = null;
}

// Draws a piece of the ground in full, or only the rectangle r of it (the
// piece's own pixels): background, overview picture, then the detail tiles
// or the roads. Everything is drawn in the ground's own pixels, moved by the
// piece's corner, so that a piece shows exactly its part of the whole.
function mapPieceDraw(M, g, p, r) {
  const c = p.pic.ctx, P = MAP_PIECE, X = p.i * P, Y = p.j * P;
  const x0 = r ? r.x0 : 0, y0 = r ? r.y0 : 0, x1 = r ? r.x1 : P, y1 = r ? r.y1 : P;
  c.save();
  if (r) {
    c.beginPath();
    c.rect(x0, y0, x1 - x0, y1 - y0);
    c.clip();
  }
  c.fillStyle = "#0b1a2b";
  c.fillRect(x0, y0, x1 - x0, y1 - y0);
  c.setTransform(1, 0, 0, 1, -X, -Y);
  if (g.img) {
    c.imageSmoothingEnabled = true;
    c.drawImage(g.img, g.ox, g.oy, g.size * g.scale, g.size * g.scale);
  }
  if (g.detail) mapTilesDraw(M, g, c, X + x0, Y + y0, X + x1, Y + y1);
  else mapRoadsDraw(M, g, c, X + x0, Y + y0, X + x1, Y + y1);
  c.restore();
}

// The stand-in for a new ground over the view: the old ground (its own
// stand-in and the pieces it has drawn) scaled to the new zoom without
// smoothing, at whole pixels so that its pieces meet without a seam; first
// the overview picture the same way where the old ground may have nothing.
function mapStandIn(M, g, old) {
  const W = M.cv.width, H = M.cv.height, P = MAP_PIECE;
  const kept = M.standInPool.pop();
  const s = kept && kept.cv.width === W && kept.cv.height === H ? kept : mapCanvas(W, H, true);
  const c = s.ctx;
  const from = mapStandsIn(old, g) ? old : null;
  const k = from ? g.scale / from.scale : 1;
  // Where a point of the old ground lands on the new one, whose own pixels
  // are the view's at this moment.
  const at = function (x, y) { return [Math.round(g.ox + (x - from.ox) * k), Math.round(g.oy + (y - from.oy) * k)]; };
  // The old ground's stand-in and pieces as rectangles on the new one.
  const parts = [];
  if (from) {
    if (from.standIn) parts.push({ cv: from.standIn.cv, a: at(0, 0), b: at(from.standIn.cv.width, from.standIn.cv.height) });
    const r = mapPieceRange(from.ox - g.ox / k, from.oy - g.oy / k, from.ox + (W - g.ox) / k, from.oy + (H - g.oy) / k);
    for (let j = r.j0; j <= r.j1; j++) {
      for (let i = r.i0; i <= r.i1; i++) {
        const q = from.pieces.get(i + "_" + j);
        if (q && q.pic) parts.push({ cv: q.pic.cv, a: at(i * P, j * P), b: at((i + 1) * P, (j + 1) * P) });
      }
    }
  }
  // A rectangle the old ground surely covers: its stand-in, or, once it had
  // settled, the pieces around the view it last needed.
  let hole = null;
  if (from) {
    const n = from.need;
    const cover = from.standIn ? [0, 0, from.standIn.cv.width, from.standIn.cv.height]
      : !from.left && n ? [n.i0 * P, n.j0 * P, (n.i1 + 1) * P, (n.j1 + 1) * P] : null;
    if (cover) hole = at(cover[0], cover[1]).concat(at(cover[2], cover[3]));
  }
  c.save();
  c.imageSmoothingEnabled = false;
  // The overview picture where the old ground may have nothing (around a
  // view that zoomed out, say).
  if (!hole || hole[0] > 0 || hole[1] > 0 || hole[2] < W || hole[3] < H) {
    c.save();
    if (hole) {
      c.beginPath();
      c.rect(0, 0, W, H);
      c.rect(hole[0], hole[1], hole[2] - hole[0], hole[3] - hole[1]);
      c.clip("evenodd");
    }
    c.fillStyle = "#0b1a2b";
    c.fillRect(0, 0, W, H);
    if (g.img) c.drawImage(g.img, g.ox, g.oy, g.size * g.scale, g.size * g.scale);
    c.restore();
  }
  for (const q of parts) c.drawImage(q.cv, q.a[0], q.a[1], q.b[0] - q.a[0], q.b[1] - q.a[1]);
  c.restore();
  return s;
}

// One stand-in canvas is kept for the next: a zoom step while the ground
// still settles makes the new stand-in from the old one.
function mapStandInFree(M, g) {
  if (g.standIn && !M.standInPool.length) M.standInPool.push(g.standIn);
  g.standIn = null;
}

// A stand-in for a piece in view that neither the ground's stand-in nor a
// drawing covers: the overview picture without smoothing.
function mapPieceStandIn(M, g, p) {
  const c = p.pic.ctx, P = MAP_PIECE, X = p.i * P, Y = p.j * P;
  c.save();
  c.imageSmoothingEnabled = false;
  c.fillStyle = "#0b1a2b";
  c.fillRect(0, 0, P, P);
  if (g.img) c.drawImage(g.img, g.ox - X, g.oy - Y, g.size * g.scale, g.size * g.scale);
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

// Draws the kept tiles that the index lists over a rectangle of the ground,
// row by row from the south, each row from the west, as over the whole view.
// A picture reaches up to one pixel before its square and two beyond it.
function mapTilesDraw(M, g, c, x0, y0, x1, y1) {
  const idx = M.tileIdx;
  if (!idx) return;
  const a = i2w(g, (x0 - 2 - g.ox) / g.scale, (y0 - 2 - g.oy) / g.scale);
  const b = i2w(g, (x1 + 1 - g.ox) / g.scale, (y1 + 1 - g.oy) / g.scale);
  const t0 = mapTileAt(a[0], b[1]), t1 = mapTileAt(b[0], a[1]);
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
// draw that square anew (the tiles over it too, in their order), instead of
// the whole ground.
function mapGroundTile(M, key) {
  const g = M.ground;
  if (!g || !g.detail) return;
  const z = String(key).split("_").map(Number);
  const t = mapTilePlace(g, z[0], z[1]);
  const P = MAP_PIECE, r = mapPieceRange(t[0], t[1], t[0] + t[2], t[1] + t[2]);
  for (let j = r.j0; j <= r.j1; j++) {
    for (let i = r.i0; i <= r.i1; i++) {
      const p = g.pieces.get(i + "_" + j);
      // A piece not drawn in full yet will show the tile when it is.
      if (!p || !p.exact) continue;
      const x0 = Math.max(0, t[0] - i * P), y0 = Math.max(0, t[1] - j * P);
      const x1 = Math.min(P, t[0] + t[2] - i * P), y1 = Math.min(P, t[1] + t[2] - j * P);
      const d = p.dirty;
      p.dirty = d ? { x0: Math.min(d.x0, x0), y0: Math.min(d.y0, y0), x1: Math.max(d.x1, x1), y1: Math.max(d.y1, y1) }
        : { x0: x0, y0: y0, x1: x1, y1: y1 };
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
      mapTilePicture(t.data).then(function (img) {
        if (!mapAlive(M)) return;
        M.tilePend.delete(key);
        M.tileImgs.delete(key);
        M.tileImgs.set(key, { rev: t.rev, img: img });
        mapGroundTile(M, key);
        if (M.tileImgs.size > TILE_CACHE_MAX) {
          const oldest = M.tileImgs.keys().next().value;
          M.tileImgs.delete(oldest);
          mapGroundTile(M, oldest);
        }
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

// A tile's PNG (Base64) as a picture decoded once, away from the page's
// thread where the engine can, so that drawing it never decodes it again.
function mapTilePicture(b64) {
  if (typeof createImageBitmap !== "function") return mapImage("data:image/png;base64," + b64);
  return createImageBitmap(new Blob([mapBytes(b64)], { type: "image/png" }));
}
