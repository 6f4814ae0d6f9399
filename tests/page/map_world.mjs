// A small live-map server for the page tests, the screenshots and the map
// benchmark: it answers the relay's mapstate, mappic and maptiles calls the
// way the community server does (files travel only when their revision
// differs from what the page holds, the picture in pieces, tiles by key),
// and its world can be changed between polls.
import { crc32, deflateSync } from "node:zlib";

// A PNG of w×h pixels; colour(x, y) gives [r, g, b], or [r, g, b, a] for a
// picture with an alpha channel.
export function png(w, h, colour) {
  const n = colour(0, 0).length === 4 ? 4 : 3;
  const raw = Buffer.alloc((w * n + 1) * h);
  for (let y = 0; y < h; y++) {
    const row = y * (w * n + 1);
    for (let x = 0; x < w; x++) {
      const c = colour(x, y);
      for (let k = 0; k < n; k++) raw[row + 1 + x * n + k] = c[k];
    }
  }
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const td = Buffer.concat([Buffer.from(type), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(td));
    return Buffer.concat([len, td, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8;
  ihdr[9] = n === 4 ? 6 : 2;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}

// An overview picture with grain, so that it does not pack into one piece:
// sea blue at the rim, green land in the middle.
export function overview(n, seed = 1) {
  let s = seed >>> 0;
  return png(n, n, (x, y) => {
    s = (s * 1664525 + 1013904223) >>> 0;
    const g = (s >>> 27) - 16;
    const land = Math.hypot(x - n / 2, y - n / 2) < n * 0.38;
    return land ? [70 + g, 140 + g, 60 + g] : [20 + g, 60 + g, 120 + g];
  });
}

export const tilePng = png(64, 64, (x, y) => [200, 120 + (x ^ y) % 40, 40]).toString("base64");

// The world as the plug-in's files describe it; tests change its parts and
// raise the revisions.
export function makeWorld(over = {}) {
  const w = {
    installed: true,
    piece: 16 * 1024,
    pic: overview(512),
    picRev: 1,
    noPic: false,
    map: { size: 1024, radius: 10500, world: "Testheim", explored: 12.5, locations: [
      { id: "StartTemple", x: 0, z: 0 },
      { id: "Eikthyrnir", x: 400, z: 300 },
      { id: "Vendor_BlackForest", x: -900, z: 1200 },
      { id: "Crypt4", x: 1500, z: -700 },
      { id: "Runestone_Meadows", x: 200, z: -150 },
      { id: "Swamp_Ruin3", x: -2500, z: -2500 },
    ] },
    status: { world: "Testheim", day: 12, dayFraction: 0.75, online: 3,
      players: [{ name: "Kiesel", x: 120, z: 80 }, { name: "Ostwind", x: -3000, z: 2500 }],
      gefaehrte: [{ type: "Karve", x: 600, z: -400 }, { type: "Cart", x: -200, z: 100 }],
      share: { orte: true, gefaehrte: true, spieler: true } },
    tiles: {},
    overlay: { roads: [[0, 0, 4], [10, 5, 4], [20, 10, 4]], places: [{ x: 300, z: 300, name: "Eichhain" }] },
    revs: { "map.json": 1, "status.json": 1, "tiles.json": 1, "overlay.json": 1 },
    tileData: () => tilePng,
    // Called before each answer: (name, args, n) → a value to answer instead,
    // or undefined; n counts the calls of that name.
    hook: null,
    counts: {},
    ...over,
  };
  const content = () => ({ "map.json": w.map, "status.json": w.status, "tiles.json": { tiles: w.tiles },
    "overlay.json": w.overlay });
  // Changes one file and raises its revision.
  w.set = (name, value) => {
    const field = { "map.json": "map", "status.json": "status", "tiles.json": "tiles", "overlay.json": "overlay" }[name];
    w[field] = value;
    w.revs[name] += 1;
  };
  w.goShop = async ([name, args]) => {
    w.counts[name] = (w.counts[name] || 0) + 1;
    if (w.hook) {
      const v = await w.hook(name, args, w.counts[name]);
      if (v !== undefined) return v;
    }
    if (name === "mapstate") {
      if (!w.installed) return { installed: false, files: {}, pics: {} };
      const have = args.have || {};
      const files = {};
      const all = content();
      for (const [file, rev] of Object.entries(w.revs)) {
        files[file] = { rev };
        if (have[file] !== rev) files[file].json = all[file];
      }
      return { installed: true, files, pics: w.noPic ? {} : { "map.png": w.picRev } };
    }
    if (name === "mappic") {
      const from = Math.min(w.pic.length, args.offset);
      return { rev: w.picRev, size: w.pic.length, data: w.pic.subarray(from, from + w.piece).toString("base64") };
    }
    if (name === "maptiles") {
      const tiles = {};
      for (const k of args.keys) if (w.tiles[k] !== undefined) tiles[k] = { rev: w.tiles[k], data: w.tileData(k) };
      return { tiles };
    }
    throw new Error("?");
  };
  return w;
}

// A Valheim game whose page has the map tab.
export function mapGame(over = {}) {
  return { id: "vh-main", label: "Glimmerholm Valheim", game: "Valheim", steam: "892970", state: "running",
    players: 3, maxPlayers: 10, address: "203.0.113.5:2456", join: "steam://connect/203.0.113.5:2456", mods: [], ts: [],
    cfgs: [], modList: [], map: true, bases: false, color: "#2f5d7c", ...over };
}
