// The Valheim server in the real window, by clicks on its game page against
// the demo community server and its fake Steam world: "Install" fills the
// server's profile and places Doorstop switched off in the Valheim folder;
// "Play" writes the connection plug-in's files and hands Steam the Doorstop
// arguments; a second "Play" loads nothing. A value the member set in a free
// config outlives a new server version of that config, while an edit of a
// locked config gives way to the server's version.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { hands, linesIn, q, startDemo, stopDemo } from "./demo_world.mjs";

let demo, d, l, world;
let click, toastSaying, watchProgress, progress;

before(async () => {
  demo = await startDemo("twk-valheim-");
  ({ d, l, world } = demo);
  ({ click, toastSaying, watchProgress, progress } = hands(l));
});

after(() => stopDemo(demo));

const valheimDir = () => join(world, "home", ".local", "share", "Steam", "steamapps", "common", "Valheim");
const profile = () => join(world, "root", "data", "profiles", "vh-main");

test("install the Valheim server's profile from its page", async () => {
  await click("#lgGo");
  await l.until(`document.querySelector("#libQ") && document.querySelectorAll(".gcard").length`, 30000);
  await click(`.gcard[data-gh="vh-main"] > .ghead`);
  await l.until(`document.querySelector("#gHero [data-inst]")`);

  await watchProgress();
  await click("#gHero [data-inst]");
  await toastSaying("Mods installed – ready to play.");
  const seen = await progress();
  const last = seen.at(-1).rows;
  assert.equal(last.length, 6);
  for (const [name, state] of last) assert.equal(state, "✔ done", name);

  const state = JSON.parse(readFileSync(join(profile(), "tidewick.json"), "utf8"));
  assert.deepEqual(Object.keys(state.pkgs).sort(), ["GLIMMERHOLM-Harborcall", "Runemoss-FarmGrid",
    "Skaldwright-BetterPortals", "Skaldwright-LoadFix", "ValheimModding-Jotunn", "denikson-BepInExPack_Valheim"]);
  assert.ok(existsSync(join(profile(), "BepInEx", "core", "BepInEx.Preloader.dll")));
  assert.ok(existsSync(join(profile(), "BepInEx", "plugins", "ValheimModding-Jotunn", "Jotunn.dll")));
  assert.ok(existsSync(join(profile(), "BepInEx", "patchers", "Skaldwright-LoadFix", "LoadFix.Patcher.dll")));
  assert.ok(existsSync(join(profile(), "BepInEx", "config", "Runemoss.FarmGrid.Presets.cfg")));
  assert.deepEqual(readFileSync(join(valheimDir(), "winhttp.dll")), readFileSync(join(profile(), "winhttp.dll")));
  assert.match(readFileSync(join(valheimDir(), "doorstop_config.ini"), "utf8"), /^\[UnityDoorstop\]\nenabled=false\n$/m);
  await l.until(`document.querySelector("#gHero [data-play]")`);
});

test("play hands Steam the Doorstop arguments, and a second play loads nothing", async () => {
  await click("#gHero [data-play]");
  await toastSaying("The game starts with the mods and connects straight to the server.");
  const prof = profile();
  const target = join(prof, "BepInEx", "core", "BepInEx.Preloader.dll");
  const corlib = join(prof, "unstripped_corlib");
  const want = `steam [-applaunch] [892970] [--doorstop-enable] [true] [--doorstop-target] [${target}] ` +
    `[--doorstop-enabled] [true] [--doorstop-target-assembly] [${target}] ` +
    `[--mono-dll-search-path-override] [${corlib}] [--doorstop-mono-dll-search-path-override] [${corlib}]`;
  const [line] = await linesIn(join(world, "steam.log"), /\[-applaunch\]/, 1);
  assert.ok(line && line.startsWith(want + " "), line);

  const cfgDir = join(prof, "BepInEx", "config");
  assert.equal(readFileSync(join(cfgDir, "Harborcall.cfg"), "utf8"),
    "# written by Tidewick at every start\r\nserver=203.0.113.10:2456\r\npassword=tidelight\r\n");
  assert.match(readFileSync(join(cfgDir, "Harborcall-server.txt"), "utf8"),
    /\r\nlang=en\r\nGlimmerholm – Ashlands\t203\.0\.113\.10:2456\ttidelight\t1\tHarborcall-icons\/server\.png\r\n$/);
  assert.ok(existsSync(join(cfgDir, "Harborcall-icons", "server.png")));

  await watchProgress();
  await click("#gHero [data-play]");
  await toastSaying("The game starts with the mods and connects straight to the server.");
  const seen = await progress();
  assert.ok(!seen.some((s) => /^Loading/.test(s.txt)), seen.map((s) => s.txt).join(" | "));
  assert.equal((await linesIn(join(world, "steam.log"), /\[-applaunch\]/, 2)).length, 2);
});

// Presses "Play" once the last toast has gone and waits for its own toast
// and for Steam to be asked to start the game once more.
async function playOnceMore() {
  const log = join(world, "steam.log");
  const before = (await linesIn(log, /\[-applaunch\]/, 0, 0)).length;
  await l.until(`!document.querySelector(".toast")`, 10000);
  await click("#gHero [data-play]");
  await toastSaying("The game starts with the mods and connects straight to the server.");
  assert.equal((await linesIn(log, /\[-applaunch\]/, before + 1)).length, before + 1);
}

test("a new server version of a free config keeps the member's value, a locked config loses the edit", async () => {
  const cfgDir = join(profile(), "BepInEx", "config");
  const free = join(cfgDir, "skaldwright.betterportals.cfg");
  const locked = join(cfgDir, "glimmerholm.serverrules.cfg");
  const sha = (text) => createHash("sha256").update(text).digest("hex");
  const served = readFileSync(locked, "utf8");

  // The member edits one value by hand in each; the free file's Glow stays
  // as the server wrote it.
  const mine = readFileSync(free, "utf8");
  assert.match(mine, /\r\nMaxDistance = 8000\r\n/);
  assert.match(mine, /\r\nListTitle = \r\n/);
  assert.match(mine, /\r\nGlow = Amber\r\n/);
  writeFileSync(free, mine.replace("\r\nMaxDistance = 8000\r\n", "\r\nMaxDistance = 1234\r\n"));
  assert.match(served, /\r\nMinPlayers = 3\r\n/);
  writeFileSync(locked, served.replace("\r\nMinPlayers = 3\r\n", "\r\nMinPlayers = 9\r\n"));

  const pub = await d.req("POST", "/admin/cfg-publish");
  assert.equal(pub.status, 200, pub.body);
  assert.equal(pub.json.name, "skaldwright.betterportals.cfg");
  // The page takes the new record with its own refresh.
  await l.until(`(() => { const g = S.games.find((x) => x.id === "vh-main");
    return g && g.cfgs.some((c) => c.name === "skaldwright.betterportals.cfg" && c.sha === ${q(pub.json.sha)}); })()`, 40000);

  await playOnceMore();

  // The server's new layout with the member's one value: put the server's
  // value back and the file is the published version byte for byte.
  const merged = readFileSync(free, "utf8");
  assert.match(merged, /\r\nMaxDistance = 1234\r\n/);
  assert.match(merged, /^## Settings file was created by plugin Better Portals v1\.5\.0\r\n/);
  assert.match(merged, /\r\nPortalNamesOnMap = true\r\n/);
  assert.doesNotMatch(merged, /ListTitle/);
  assert.match(merged, /\r\n# Default value: Green\r\n# Acceptable values: Blue, Green, Amber, Violet\r\nGlow = Green\r\n/);
  const published = merged.replace("\r\nMaxDistance = 1234\r\n", "\r\nMaxDistance = 8000\r\n");
  assert.equal(sha(published), pub.json.sha);

  // The base is the server's version, not the merge; the record names it.
  const root = join(world, "root", "data");
  assert.equal(sha(readFileSync(join(root, "cfgbase", "vh-main", "skaldwright.betterportals.cfg"))), pub.json.sha);
  const state = JSON.parse(readFileSync(join(profile(), "tidewick.json"), "utf8"));
  assert.equal(state.cfgs["skaldwright.betterportals.cfg"], pub.json.sha);

  // The locked config is the server's again, and has no base copy.
  assert.equal(readFileSync(locked, "utf8"), served);
  assert.equal(state.cfgs["glimmerholm.serverrules.cfg"], sha(served));
  assert.ok(!existsSync(join(root, "cfgbase", "vh-main", "glimmerholm.serverrules.cfg")));

  // A further play leaves the merged file as the member has it.
  await playOnceMore();
  assert.equal(readFileSync(free, "utf8"), merged);
});
