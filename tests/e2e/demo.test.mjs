// The launcher against the demo community server and its fake Steam world,
// as scripts/demo runs them: the data root knows the server, the sign-in
// page answers at once (auto-login), and the browser is a stand-in that
// follows the server's redirect back to the launcher.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { lineIn, startDemo, stopDemo } from "./demo_world.mjs";

let demo, d, l, tmp;

before(async () => {
  demo = await startDemo("twk-demo-");
  ({ d, l, tmp } = demo);
});

after(() => stopDemo(demo));

const call = (expr) => l.execAsync("const done = arguments[arguments.length - 1];" +
  "Promise.resolve().then(() => " + expr + ").then((v) => done({ ok: v === undefined ? null : v })," +
  " (e) => done({ err: e.message }));");

test("the preset server, sign-in as the demo player and the member record", async () => {
  const st = (await call("goState()")).ok;
  assert.equal(st.server, d.url);
  assert.equal(st.signedIn, false);
  assert.deepEqual(await call("goMe()"), { err: "signed_out" });
  const me = (await call("goLogin()")).ok;
  assert.equal(me.role, "player");
  assert.equal(me.team, false);
  assert.deepEqual((await call("goMe()")).ok, me);
  assert.deepEqual(await call("goNewsDelete('x')"), { err: "Only the team may do that." });
});

test("mod plans of the demo games against the fake Steam world", async () => {
  const games = (await call("goGames()")).ok;
  const byId = Object.fromEntries(games.map((g) => [g.id, g]));
  const conan = (await call(`goModsPlan(${JSON.stringify(byId["conan-isle"])})`)).ok;
  assert.equal(conan.needed, true);
  assert.equal(conan.ready, false);
  assert.equal(conan.load, byId["conan-isle"].mods.length);
  assert.equal(conan.bytes, byId["conan-isle"].mods.reduce((n, m) => n + m.size, 0));
  assert.equal(conan.noGame, false);
  assert.match(conan.gameDir, /SteamLibrary\/steamapps\/common\/Conan Exiles$/);
  const arena = (await call(`goModsPlan(${JSON.stringify(byId.arena)})`)).ok;
  assert.deepEqual([arena.needed, arena.ready, arena.load, arena.remove], [false, true, 0, 0]);
  assert.deepEqual(await call("goSetGameDir('440900', '/no/such/folder')"), { err: "This folder does not exist" });
  assert.deepEqual(await call("goSetGameDir('44x', '/tmp')"), { err: "?" });
});

// Waits (bounded) until the file holds a line matching re.
test("install and play the plain and the 7 Days to Die server", async () => {
  const world = join(tmp, "world");
  const data = join(world, "root", "data");
  const games = (await call("goGames()")).ok;
  const byId = Object.fromEntries(games.map((g) => [g.id, g]));
  await call("(window.__events = [], window.modProgress = (e) => window.__events.push(e), null)");
  const events = async () => (await call("window.__events.splice(0)")).ok;

  // Conan Exiles: plain mods, one of them flat into the game folder.
  const conan = byId["conan-isle"];
  assert.deepEqual(await call(`goInstall(${JSON.stringify(conan)})`), { ok: { installed: 3 } });
  const conanDir = join(world, "SteamLibrary", "steamapps", "common", "Conan Exiles");
  assert.ok(existsSync(join(conanDir, "ConanSandbox", "Config", "DefaultGlimmer.ini")));
  assert.ok(!existsSync(join(conanDir, "readme.txt")));
  assert.ok(existsSync(join(conanDir, "Mods", "Pippi", "Pippi.pak")));
  assert.ok(existsSync(join(conanDir, "Mods", "EmberLights", "EmberLights.pak")));
  const rec = JSON.parse(readFileSync(join(data, "mods-440900.json"), "utf8"));
  assert.equal(rec.server, "conan-isle");
  assert.deepEqual(rec.mods.map((m) => m.folder), ["GlimmerCore", "Pippi", "EmberLights"]);
  const ev = await events();
  assert.equal(ev[0].step, "plan");
  assert.equal(ev[0].total, conan.mods.reduce((n, m) => n + m.size, 0));
  assert.deepEqual(ev.filter((e) => e.step === "done").map((e) => e.name), ["GlimmerCore", "Pippi", "EmberLights"]);
  assert.equal(ev.filter((e) => e.step === "load").at(-1).pct, 100);
  assert.equal((await call(`goModsPlan(${JSON.stringify(conan)})`)).ok.ready, true);

  assert.deepEqual(await call(`goPlay(${JSON.stringify(conan)})`), { ok: { started: "steam" } });
  // Nothing left to do: a plan with every mod in place, nothing loaded.
  assert.deepEqual((await events()).map((e) => [e.step, e.total, e.mods.every((m) => m.have)]), [["plan", 0, true]]);
  assert.ok(await lineIn(join(world, "opened.log"), /^steam:\/\/connect\/203\.0\.113\.30:7777$/));

  // 7 Days to Die: a profile of its own, started directly without EasyAntiCheat.
  const horde = byId["7d-horde"];
  assert.equal((await call(`goModsPlan(${JSON.stringify(horde)})`)).ok.load, 4);
  assert.deepEqual(await call(`goPlay(${JSON.stringify(horde)})`), { ok: { started: "profile" } });
  const profile = join(data, "profiles7", "7d-horde");
  const started = await lineIn(join(world, "games.log"), /^7DaysToDie/);
  assert.equal(started, `7DaysToDie.exe [-UserDataFolder=${profile}] [-noeac] SteamAppId=251570 SteamGameId=251570` +
    ` cwd=${join(world, "SteamLibrary", "steamapps", "common", "7 Days To Die")}`);
  assert.ok(await lineIn(join(world, "steam.log"), /^steam \[-silent\]/));
  assert.equal(readFileSync(join(profile, "Mods", "GlimConnect", "verbinden.txt"), "utf8"), "203.0.113.20:26900");
  assert.ok(existsSync(join(profile, "Mods", "BiggerBackpack", "ModInfo.xml")));
  assert.deepEqual(JSON.parse(readFileSync(join(profile, "twk-mods.json"), "utf8")).mods.map((m) => m.folder),
    ["GlimConnect", "HordeNight", "BiggerBackpack"]);
  assert.deepEqual(JSON.parse(readFileSync(join(data, "mods-251570.json"), "utf8")).mods.map((m) => m.folder), ["GlimSplash"]);
  assert.deepEqual((await events()).filter((e) => e.step === "plan").map((e) => e.mods.length), [1, 3]);
  assert.equal((await call(`goModsPlan(${JSON.stringify(horde)})`)).ok.ready, true);
});
