import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { inflateSync } from "node:zlib";
import { DevServer } from "./server.mjs";

let d, token;
before(async () => {
  d = await DevServer.start();
  ({ token } = await d.signIn("player"));
});
after(async () => { await d.stop(); });

const state = (have) => d.req("POST", "/api/launcher/map/state", { token, body: { game: "vh-main", have } });
const haveOf = (answer) => Object.fromEntries(Object.entries(answer.files).map(([k, v]) => [k, v.rev]));
const admin = (body) => d.req("POST", "/admin/map", { body });

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (buf) => {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};

// Reads a PNG the way a picture decoder would: signature, chunk checksums,
// header, and image data that inflates to exactly one filtered row per line.
function readPng(buf) {
  assert.deepEqual([...buf.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const chunks = [];
  for (let at = 8; at < buf.length;) {
    const len = buf.readUInt32BE(at), type = buf.toString("latin1", at + 4, at + 8);
    assert.equal(buf.readUInt32BE(at + 8 + len), crc32(buf.subarray(at + 4, at + 8 + len)), type + " checksum");
    chunks.push({ type, data: buf.subarray(at + 8, at + 8 + len) });
    at += 12 + len;
  }
  assert.deepEqual([chunks[0].type, chunks.at(-1).type], ["IHDR", "IEND"]);
  const width = chunks[0].data.readUInt32BE(0), height = chunks[0].data.readUInt32BE(4);
  const colourType = chunks[0].data[9];
  assert.equal(colourType, 2);
  const pixels = inflateSync(Buffer.concat(chunks.filter((c) => c.type === "IDAT").map((c) => c.data)));
  assert.equal(pixels.length, height * (1 + 3 * width));
  return { width, height };
}

test("map state sends every file first, then only what changed, and players move", async () => {
  const first = await state({});
  assert.equal(first.status, 200);
  assert.equal(first.json.installed, true);
  const f = first.json.files;
  assert.deepEqual(Object.keys(f).sort(), ["map.json", "overlay.json", "status.json", "tiles.json"]);
  for (const entry of Object.values(f)) assert.ok("json" in entry && "rev" in entry);

  const map = f["map.json"].json;
  assert.deepEqual([map.size, map.radius, map.world], [1024, 10500, "Glimmerholm"]);
  assert.ok(map.explored > 0 && map.explored < 100);
  const ids = map.locations.map((l) => l.id);
  for (const id of ["StartTemple", "Eikthyrnir", "Vendor_BlackForest", "Swamp_Ruin3"]) assert.ok(ids.includes(id), id);
  assert.ok(map.locations.every((l) => typeof l.x === "number" && typeof l.z === "number"));
  assert.ok(map.locations.some((l) => l.name && l.name !== l.id));

  const status = f["status.json"].json;
  assert.equal(status.online, status.players.length + 1);
  assert.deepEqual(status.share, { orte: true, gefaehrte: true, spieler: true });
  assert.ok(status.dayFraction >= 0 && status.dayFraction < 1 && status.day >= 1);
  assert.deepEqual(status.gefaehrte.map((v) => v.type).sort(), ["Cart", "Karve", "Raft", "VikingShip"]);

  const keys = Object.keys(f["tiles.json"].json.tiles);
  assert.ok(keys.length > 100 && keys.every((k) => /^-?\d+_-?\d+$/.test(k)));
  assert.ok(keys.includes("0_0"));
  const overlay = f["overlay.json"].json;
  assert.ok(overlay.roads.length > 0 && overlay.roads.every((r) => r.length === 3));
  assert.ok(overlay.places.every((p) => p.name && typeof p.x === "number"));
  assert.equal(typeof first.json.pics["map.png"], "number");

  // With the revisions sent back, unchanged files come without content.
  const have = haveOf(first.json);
  const second = await state(have);
  for (const name of ["map.json", "tiles.json", "overlay.json"]) {
    assert.equal(second.json.files[name].rev, have[name]);
    assert.ok(!("json" in second.json.files[name]), name);
  }

  // The status changes from second to second as players walk.
  let moved;
  for (let i = 0; i < 10 && !moved; i++) {
    await new Promise((r) => setTimeout(r, 600));
    const next = await state(have);
    if (next.json.files["status.json"].rev !== have["status.json"]) moved = next.json.files["status.json"].json;
  }
  assert.ok(moved, "the status got a new revision");
  assert.deepEqual(moved.players.map((p) => p.name), status.players.map((p) => p.name));
  assert.ok(moved.players.some((p, i) => p.x !== status.players[i].x || p.z !== status.players[i].z));
});

test("the overview picture comes in Base64 pieces that make one PNG of the announced size", async () => {
  const pieces = [];
  let offset = 0, size = 1, rev;
  while (offset < size) {
    const r = await d.req("POST", "/api/launcher/map/pic", { token, body: { game: "vh-main", name: "map.png", offset } });
    assert.equal(r.status, 200);
    if (rev !== undefined) assert.equal(r.json.rev, rev);
    ({ rev, size } = r.json);
    const piece = Buffer.from(r.json.data, "base64");
    if (!piece.length) break;
    pieces.push(piece);
    offset += piece.length;
  }
  assert.ok(pieces.length > 1, "more than one piece");
  const png = Buffer.concat(pieces);
  assert.equal(png.length, size);
  assert.deepEqual(readPng(png), { width: 1024, height: 1024 });
  assert.equal(rev, (await state({})).json.pics["map.png"]);

  const past = await d.req("POST", "/api/launcher/map/pic", { token, body: { game: "vh-main", name: "map.png", offset: size } });
  assert.deepEqual([past.json.size, past.json.data], [size, ""]);
});

test("detail tiles are PNGs for the keys of the index only", async () => {
  const index = (await state({})).json.files["tiles.json"].json.tiles;
  const known = Object.keys(index).slice(0, 5);
  const r = await d.req("POST", "/api/launcher/map/tiles", { token, body: { game: "vh-main", keys: [...known, "400_400", "x_1"] } });
  assert.equal(r.status, 200);
  assert.deepEqual(Object.keys(r.json.tiles).sort(), [...known].sort());
  for (const k of known) {
    assert.equal(r.json.tiles[k].rev, index[k]);
    assert.deepEqual(readPng(Buffer.from(r.json.tiles[k].data, "base64")), { width: 64, height: 64 });
  }
  const many = Array.from({ length: 25 }, (_, i) => `${i}_0`);
  const tooMany = await d.req("POST", "/api/launcher/map/tiles", { token, body: { game: "vh-main", keys: many } });
  assert.deepEqual([tooMany.status, tooMany.json], [400, { error: "map.keys" }]);
});

test("exploring further gives new revisions of map, tiles and picture, and restarts a picture load", async () => {
  const before = await state({});
  const have = haveOf(before.json);
  const firstPiece = await d.req("POST", "/api/launcher/map/pic", { token, body: { game: "vh-main", name: "map.png", offset: 0 } });

  assert.equal((await admin({ explore: true })).status, 200);
  const after = await state(have);
  const files = after.json.files;
  assert.ok(!("json" in files["overlay.json"]));
  assert.notEqual(files["map.json"].rev, have["map.json"]);
  assert.notEqual(files["tiles.json"].rev, have["tiles.json"]);
  assert.notEqual(after.json.pics["map.png"], before.json.pics["map.png"]);
  assert.ok(files["map.json"].json.explored > before.json.files["map.json"].json.explored);

  // Tiles already known keep their revision; the newly uncovered ones carry the new one.
  const oldTiles = before.json.files["tiles.json"].json.tiles, newTiles = files["tiles.json"].json.tiles;
  for (const [k, rev] of Object.entries(oldTiles)) assert.equal(newTiles[k], rev, k);
  const added = Object.keys(newTiles).filter((k) => !(k in oldTiles));
  assert.ok(added.length > 0 && added.every((k) => newTiles[k] === files["tiles.json"].rev));

  // A load that began before holds the old revision; its next piece names the new one.
  const next = await d.req("POST", "/api/launcher/map/pic", {
    token, body: { game: "vh-main", name: "map.png", offset: Buffer.from(firstPiece.json.data, "base64").length },
  });
  assert.notEqual(next.json.rev, firstPiece.json.rev);
  assert.equal(next.json.rev, after.json.pics["map.png"]);
});

test("games without a map, a server that is off, a plug-in still computing and a missing session", async () => {
  const calls = [
    ["/api/launcher/map/state", { have: {} }],
    ["/api/launcher/map/pic", { name: "map.png", offset: 0 }],
    ["/api/launcher/map/tiles", { keys: ["0_0"] }],
  ];
  const cases = [
    { game: "7d-horde", status: 404, error: "map.none" },
    { game: "nowhere", status: 404, error: "map.none" },
    { game: "arena", status: 503, error: "map.off" },
    { game: "vh-main", noToken: true, status: 401, error: "launcher.signed_out" },
  ];
  for (const c of cases)
    for (const [path, body] of calls) {
      const r = await d.req("POST", path, { token: c.noToken ? "" : token, body: { game: c.game, ...body } });
      assert.deepEqual([r.status, r.json], [c.status, { error: c.error }], `${c.game} ${path}`);
    }

  await admin({ off: true });
  const off = await state({});
  assert.deepEqual([off.status, off.json], [503, { error: "map.off" }]);
  await admin({ off: false, installed: false });
  assert.deepEqual((await state({})).json, { installed: false, files: {}, pics: {} });
  await admin({ installed: true });
  assert.equal((await state({})).json.installed, true);
});
