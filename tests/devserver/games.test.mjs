import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { crc32, inflateRawSync, inflateSync } from "node:zlib";
import { DevServer } from "./server.mjs";

const sha = (buf) => createHash("sha256").update(buf).digest("hex");

// The file entries of a zip archive from its central directory, each with
// its content (checked against the stored CRC-32).
function unzip(buf) {
  let eocd = buf.length - 22;
  while (eocd >= 0 && buf.readUInt32LE(eocd) !== 0x06054b50) eocd--;
  assert.ok(eocd >= 0, "no end of central directory");
  const count = buf.readUInt16LE(eocd + 10);
  let p = buf.readUInt32LE(eocd + 16);
  const entries = [];
  for (let i = 0; i < count; i++) {
    assert.equal(buf.readUInt32LE(p), 0x02014b50);
    const method = buf.readUInt16LE(p + 10), crc = buf.readUInt32LE(p + 16), csize = buf.readUInt32LE(p + 20);
    const nlen = buf.readUInt16LE(p + 28), xlen = buf.readUInt16LE(p + 30), clen = buf.readUInt16LE(p + 32);
    const local = buf.readUInt32LE(p + 42);
    const name = buf.toString("utf8", p + 46, p + 46 + nlen);
    const start = local + 30 + buf.readUInt16LE(local + 26) + buf.readUInt16LE(local + 28);
    const raw = buf.subarray(start, start + csize);
    const data = method === 8 ? inflateRawSync(raw) : Buffer.from(raw);
    assert.equal(crc32(data), crc, name);
    entries.push({ name, data });
    p += 46 + nlen + xlen + clen;
  }
  return entries;
}

// BepInEx config settings with the comment lines above them.
function parseCfg(text) {
  const out = [];
  let section = "", pending = {};
  for (const line of text.replace(/\r\n/g, "\n").split("\n")) {
    const t = line.trim();
    if (!t) pending = {};
    else if (t.startsWith("[") && t.endsWith("]")) { section = t.slice(1, -1); pending = {}; }
    else if (t.startsWith("##")) pending.desc = (pending.desc ? pending.desc + "\n" : "") + t.slice(2).trim();
    else if (t.startsWith("#")) {
      const c = t.slice(1).trim();
      const rest = (p) => c.slice(p.length).trim();
      if (c.startsWith("Setting type:")) pending.type = rest("Setting type:");
      else if (c.startsWith("Default value:")) pending.default = rest("Default value:");
      else if (c.startsWith("Acceptable values:")) pending.choices = rest("Acceptable values:").split(",").map((s) => s.trim()).filter(Boolean);
      else if (c.startsWith("Acceptable value range:")) {
        const m = /^From (\S+) to (\S+)$/.exec(rest("Acceptable value range:"));
        if (m) [pending.min, pending.max] = [m[1], m[2]];
      } else if (c.startsWith("Multiple values can be set")) pending.multi = true;
    } else if (line.includes("=") && section) {
      const i = line.indexOf("=");
      out.push({ section, key: line.slice(0, i).trim(), value: line.slice(i + 1).trim(), ...pending });
      pending = {};
    }
  }
  return out;
}

let d, owner, games;
const byId = (id) => games.find((g) => g.id === id);
async function fetchBytes(url, token) {
  if (url.startsWith("/")) return (await d.req("GET", url, { token })).buf;
  const res = await fetch(url);
  assert.equal(res.status, 200, url);
  return Buffer.from(await res.arrayBuffer());
}

before(async () => {
  d = await DevServer.start();
  owner = (await d.signIn("owner")).token;
  games = (await d.req("GET", "/api/launcher/games", { token: owner })).json;
});
after(async () => { await d.stop(); });

test("the games answer covers every state and kind of game, signed in only", async () => {
  assert.equal((await d.req("GET", "/api/launcher/games", { token: "nope" })).status, 401);
  assert.deepEqual([...new Set(games.map((g) => g.state))].sort(),
    ["crashing", "failed", "running", "starting", "stopped", "unknown", "vm-off"]);
  const keys = ["id", "label", "steam", "join", "address", "mods", "ts", "cfgs", "noEac", "modded", "connect",
    "connectFolder", "password", "banner", "door", "game", "state", "players", "maxPlayers", "color", "button",
    "focus", "desc", "changelog", "modList", "modsBytes", "map", "bases"];
  for (const g of games) for (const k of keys) assert.ok(k in g, `${g.id} lacks ${k}`);

  const vh = byId("vh-main"), sd = byId("7d-horde"), conan = byId("conan-isle");
  assert.deepEqual([vh.steam, vh.map, vh.bases, vh.connect, vh.door, vh.ts.filter((p) => p.pack).length], ["892970", true, true, true, true, 1]);
  assert.ok(vh.ts.some((p) => p.src === "glim" && p.url.startsWith("/api/launcher/plugin?")));
  assert.ok(vh.cfgs.some((c) => c.free) && vh.cfgs.some((c) => !c.free) && vh.cfgs.some((c) => c.name.endsWith(".json")));
  assert.deepEqual([sd.steam, sd.noEac, sd.connectFolder], ["251570", true, "GlimConnect"]);
  assert.deepEqual([...new Set(sd.mods.map((m) => m.target))].sort(), ["", "appdata", "game"]);
  assert.deepEqual([conan.steam, [...new Set(conan.mods.map((m) => m.target))].sort()], ["440900", ["", "Mods", "game"]]);
  assert.deepEqual([byId("arena").mods, byId("arena").ts], [[], []]);
});

test("every mod, package, plug-in and config downloads as its record says", async () => {
  let files = 0;
  for (const g of games) {
    for (const m of g.mods) {
      assert.match(m.key, /^[a-f0-9]{32}$/);
      const buf = await fetchBytes(`/api/launcher/modfile?game=${g.id}&key=${m.key}`, owner);
      assert.deepEqual([buf.length, sha(buf)], [m.size, m.sha256], `${g.id} ${m.folder}`);
      files++;
    }
    for (const p of g.ts) {
      assert.match(`${p.owner}-${p.name}`, /^[A-Za-z0-9_]{1,80}-[A-Za-z0-9_]{1,120}$/);
      if (p.src !== "glim") assert.equal(p.url, `${d.packages}/package/download/${p.owner}/${p.name}/${p.version}/`);
      const buf = await fetchBytes(p.url, owner);
      assert.deepEqual([buf.length, sha(buf)], [p.size, p.sha], p.name);
      assert.ok(unzip(buf).length > 0);
      files++;
    }
    for (const c of g.cfgs) {
      const buf = await fetchBytes(`/api/launcher/cfgfile?game=${g.id}&name=${encodeURIComponent(c.name)}`, owner);
      assert.deepEqual([buf.length, sha(buf)], [c.size, c.sha], c.name);
      files++;
    }
  }
  assert.ok(files >= 18);

  const gone = [
    ["/api/launcher/modfile?game=vh-main&key=00000000000000000000000000000000", 404, "launcher.mod_gone"],
    ["/api/launcher/cfgfile?game=vh-main&name=nothing.cfg", 404, "launcher.cfg_gone"],
    ["/api/launcher/plugin?name=Harborcall&version=0.0.1", 404, "launcher.mod_gone"],
  ];
  for (const [path, status, error] of gone) {
    const r = await d.req("GET", path, { token: owner });
    assert.deepEqual([r.status, r.json], [status, { error }], path);
    assert.equal((await d.req("GET", path, { token: "" })).status, 401);
  }
});

test("the BepInEx pack is laid out as the profile installer expects", async () => {
  const vh = byId("vh-main");
  const pack = unzip(await fetchBytes(vh.ts.find((p) => p.pack).url));
  const files = pack.map((e) => e.name).filter((n) => !n.endsWith("/"));
  const top = "BepInExPack_Valheim/";
  for (const n of ["winhttp.dll", "doorstop_config.ini", "BepInEx/core/BepInEx.Preloader.dll",
    "BepInEx/config/BepInEx.cfg", "unstripped_corlib/mscorlib.dll"]) assert.ok(files.includes(top + n), n);
  assert.deepEqual(files.filter((n) => !n.startsWith(top)).sort(), ["CHANGELOG.md", "README.md", "icon.png", "manifest.json"]);
  // The first name holding "BepInEx/" decides the top folder the installer strips.
  assert.equal(pack.find((e) => e.name.includes("BepInEx/")).name.split("BepInEx/")[0], top);
  const ini = pack.find((e) => e.name === top + "doorstop_config.ini").data.toString();
  assert.match(ini, /target_assembly = BepInEx\\core\\BepInEx\.Preloader\.dll/);

  // The pack's own BepInEx.cfg is BepInEx's default; the server locks another.
  const packCfg = pack.find((e) => e.name === top + "BepInEx/config/BepInEx.cfg").data;
  const locked = vh.cfgs.find((c) => c.name === "BepInEx.cfg");
  assert.equal(locked.free, false);
  assert.notEqual(sha(packCfg), locked.sha);

  const harbor = unzip(await fetchBytes(vh.ts.find((p) => p.src === "glim").url, owner));
  assert.ok(harbor.some((e) => e.name === "plugins/Harborcall.dll"));
});

test("configs are BepInEx files with described, typed settings", async () => {
  const vh = byId("vh-main");
  const text = async (name) => (await fetchBytes(`/api/launcher/cfgfile?game=vh-main&name=${encodeURIComponent(name)}`, owner)).toString();
  for (const c of vh.cfgs.filter((x) => x.name.endsWith(".cfg"))) {
    const body = await text(c.name);
    assert.match(body, /\r\n/, c.name);
    const settings = parseCfg(body);
    assert.ok(settings.length > 0, c.name);
    for (const s of settings) assert.ok(s.desc && s.type && "default" in s, `${c.name} ${s.section}.${s.key}`);
    assert.ok(!settings[0].desc.includes("Plugin GUID"), "the header stays out of the first description");
  }
  const portals = parseCfg(await text("skaldwright.betterportals.cfg"));
  const find = (section, key) => portals.find((s) => s.section === section && s.key === key);
  const cases = [
    ["General", "AllowOres", { type: "Boolean", default: "false", value: "true" }],
    ["General", "MaxDistance", { type: "Int32", min: "0", max: "20000" }],
    ["General", "ListTitle", { type: "String", default: "", value: "" }],
    ["Look", "Glow", { choices: ["Blue", "Green", "Amber", "Violet"], value: "Amber" }],
    ["Look", "Effects", { multi: true, default: "Sparks, Sound" }],
    ["Look", "GlowStrength", { type: "Single", min: "0", max: "1", desc: "Brightness of the glow.\n\nValues near 0 make portals hard to find at night." }],
  ];
  for (const [section, key, want] of cases) {
    const s = find(section, key);
    assert.ok(s, `${section}.${key}`);
    for (const [k, v] of Object.entries(want)) assert.deepEqual(s[k], v, `${section}.${key} ${k}`);
  }
  assert.equal(JSON.parse(await text("Skaldwright/portal-colours.json")).version, 1);
});

test("banners come as PNG, JPEG and WebP, and a game without one has none", async () => {
  const cases = [
    ["vh-main", "image/png", (b) => b.subarray(0, 8).equals(Buffer.from("\x89PNG\r\n\x1a\n", "latin1"))],
    ["7d-horde", "image/jpeg", (b) => b.readUInt16BE(0) === 0xffd8 && b.readUInt16BE(b.length - 2) === 0xffd9],
    ["conan-isle", "image/webp", (b) => b.toString("latin1", 0, 4) === "RIFF" && b.toString("latin1", 8, 16) === "WEBPVP8L"
      && b.readUInt32LE(4) === b.length - 8],
  ];
  for (const [id, type, looksRight] of cases) {
    const r = await d.req("GET", `/api/launcher/banner?game=${id}`, { token: owner });
    assert.deepEqual([r.status, r.type], [200, type], id);
    assert.ok(looksRight(r.buf), id);
  }
  // The PNG's pixel data inflates to exactly one filter byte and three bytes
  // a pixel per row.
  const png = (await d.req("GET", "/api/launcher/banner?game=vh-main")).buf;
  const [w, h] = [png.readUInt32BE(16), png.readUInt32BE(20)];
  let p = 8, idat = [];
  while (p < png.length) {
    const len = png.readUInt32BE(p), type = png.toString("latin1", p + 4, p + 8);
    assert.equal(png.readUInt32BE(p + 8 + len), crc32(png.subarray(p + 4, p + 8 + len)), type);
    if (type === "IDAT") idat.push(png.subarray(p + 8, p + 8 + len));
    p += 12 + len;
  }
  assert.equal(inflateSync(Buffer.concat(idat)).length, (w * 3 + 1) * h);
  assert.equal((await d.req("GET", "/api/launcher/banner?game=arena")).status, 404);
});

test("door: known games pass, unknown ones and IPv6 players are refused", async () => {
  const door = (srv, token, game) => srv.req("POST", "/api/launcher/door", { token, body: { game } });
  const ok = await door(d, owner, "vh-main");
  assert.deepEqual([ok.status, ok.json], [200, {}]);
  const unknown = await door(d, owner, "no-such-server");
  assert.equal(unknown.status, 400);
  assert.match(unknown.json.error, /\S/);
  assert.equal((await door(d, "", "vh-main")).status, 401);

  const v6 = await DevServer.start(["--door-ipv6"]);
  try {
    const token = (await v6.signIn("player")).token;
    const r = await door(v6, token, "vh-main");
    assert.deepEqual([r.status, r.json], [400, { error: "door.ipv6" }]);
    // A second server builds the very same archives.
    const again = (await v6.req("GET", "/api/launcher/games", { token })).json;
    assert.deepEqual(again.flatMap((g) => [...g.mods.map((m) => m.sha256), ...g.ts.map((x) => x.sha), ...g.cfgs.map((c) => c.sha)]),
      games.flatMap((g) => [...g.mods.map((m) => m.sha256), ...g.ts.map((x) => x.sha), ...g.cfgs.map((c) => c.sha)]));
  } finally {
    await v6.stop();
  }
});

test("faults: altered bytes of the same length, and bodies cut mid-way", async () => {
  const f = await DevServer.start([
    "--fault", "/api/launcher/modfile=wronghash", "--fault", "/api/launcher/cfgfile=drop",
    "--fault", "/api/launcher/plugin=drop", "--fault", "/package/download/=wronghash",
  ]);
  try {
    const token = (await f.signIn("player")).token;
    const vh = (await f.req("GET", "/api/launcher/games", { token })).json.find((g) => g.id === "vh-main");
    const mod = byId("conan-isle").mods[0];
    const pack = vh.ts.find((p) => p.pack), plugin = vh.ts.find((p) => p.src === "glim"), cfg = vh.cfgs[1];

    const altered = [
      [(await f.req("GET", `/api/launcher/modfile?game=conan-isle&key=${mod.key}`, { token })).buf, mod.size, mod.sha256],
      [Buffer.from(await (await fetch(pack.url)).arrayBuffer()), pack.size, pack.sha],
    ];
    for (const [buf, size, hash] of altered) {
      assert.equal(buf.length, size);
      assert.notEqual(sha(buf), hash);
    }
    for (const path of [plugin.url, `/api/launcher/cfgfile?game=vh-main&name=${cfg.name}`])
      await assert.rejects(f.req("GET", path, { token }), path);
  } finally {
    await f.stop();
  }
});
