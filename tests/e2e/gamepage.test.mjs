// The library and the game page in the real window, driven by clicks and
// typing as a player uses them, against the demo community server and its
// fake Steam world: sign in, find a server, install and play the plain-mod
// server, play the 7 Days to Die server past a foreign mod, and give the
// game folder of a game Steam does not know about.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Launcher } from "./driver.mjs";
import { DevServer } from "../devserver/server.mjs";

let d, l, tmp, world;

function worldEnv(folder, server) {
  const out = execFileSync(process.env.TWK_DEVSERVER_BIN || new URL("../../build/devserver/tidewick-devserver", import.meta.url).pathname,
    ["world", folder, "--server", server], { encoding: "utf8" });
  const env = {};
  for (const line of out.trim().split("\n")) {
    const m = /^export (\w+)=(.*)$/.exec(line);
    env[m[1]] = m[2].replace(/^'(.*)'(:"\$PATH")?$/, (_, v, p) => v + (p ? ":" + process.env.PATH : ""));
  }
  return env;
}

before(async () => {
  d = await DevServer.start(["--auto-login", "player"]);
  tmp = mkdtempSync(join(tmpdir(), "twk-gamepage-"));
  world = join(tmp, "world");
  const env = worldEnv(world, d.url);
  // The system's opener: logs what it is given and, like a browser, follows
  // web links (the sign-in).
  writeFileSync(join(world, "bin", "xdg-open"),
    `#!/bin/sh\nprintf '%s\\n' "$1" >> '${join(world, "opened.log")}'\n` +
    'case "$1" in http*) exec curl -s -L -o /dev/null "$1";; esac\n');
  chmodSync(join(world, "bin", "xdg-open"), 0o755);
  l = await Launcher.start(env);
});

after(async () => {
  try {
    if (l) await l.stop();
  } finally {
    if (d) await d.stop();
    if (tmp) rmSync(tmp, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
});

// --- the player's hands: WebDriver element clicks and typing ---------------

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const q = (sel) => JSON.stringify(sel);

async function element(sel) {
  await l.until(`document.querySelector(${q(sel)})`);
  const v = await l.request("POST", `/session/${l.session}/element`, { using: "css selector", value: sel });
  return v[ELEMENT];
}

// Clicks the element; a toast passing over it makes the driver refuse the
// click, so it is tried again for a moment.
async function click(sel) {
  for (let i = 0; ; i++) {
    try {
      const id = await element(sel);
      await l.request("POST", `/session/${l.session}/element/${id}/click`, {});
      return;
    } catch (e) {
      if (i >= 30) throw e;
      await new Promise((r) => setTimeout(r, 200));
    }
  }
}

async function type(sel, text) {
  const id = await element(sel);
  await l.request("POST", `/session/${l.session}/element/${id}/clear`, {});
  if (text) await l.request("POST", `/session/${l.session}/element/${id}/value`, { text });
}

const textOf = (sel) => l.exec(`const e = document.querySelector(${q(sel)}); return e ? e.innerText.trim() : null;`);
const count = (sel) => l.exec(`return document.querySelectorAll(${q(sel)}).length;`);

// Waits until a toast with exactly this text stands.
function toastSaying(text, ms = 30000) {
  return l.until(`Array.from(document.querySelectorAll(".toast")).some((t) => t.textContent === ${q(text)})`, ms);
}

// Watches the progress dialog (observes only): every state of its rows and
// status line is kept in window.__prog until the dialog goes.
function watchProgress() {
  return l.exec(`window.__prog = [];
    const seen = new MutationObserver(() => {
      const list = document.querySelector("#pList");
      if (!list) return;
      window.__prog.push({ txt: document.querySelector("#pTxt").textContent,
        rows: Array.from(list.querySelectorAll("[data-pm]")).map((r) => [r.querySelector(".pname").textContent,
          r.querySelector(".pst").textContent]) });
    });
    seen.observe(document.body, { subtree: true, childList: true, characterData: true });
    window.__progStop = () => seen.disconnect();
    return null;`);
}

const progress = () => l.exec("window.__progStop(); return window.__prog;");

async function lineIn(file, re, ms = 20000) {
  const end = Date.now() + ms;
  for (;;) {
    const text = existsSync(file) ? readFileSync(file, "utf8") : "";
    // Only whole lines: the stand-ins write theirs in several pieces.
    const line = text.split("\n").slice(0, -1).find((x) => re.test(x));
    if (line) return line;
    if (Date.now() > end) return null;
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function openGame(id) {
  if (await count("#gBack")) await click("#gBack");
  await click(`.gcard[data-gh=${q(id)}] > .ghead`);
  await l.until(`document.querySelector("#gHero") && document.querySelector("#gMods .row + *")`);
}

const common = join("SteamLibrary", "steamapps", "common");

// --- the tests --------------------------------------------------------------

test("sign in and find the servers in the library", async () => {
  await click("#lgGo");
  await l.until(`document.querySelector("#libQ") && document.querySelectorAll(".gcard").length`, 30000);
  const { token } = await d.signIn("player");
  const games = (await d.req("GET", "/api/launcher/games", { token })).json;
  assert.ok(games.length >= 8);
  const stateText = { running: "Running", starting: "Starting", stopped: "Off", failed: "Faulty", crashing: "Faulty",
    unknown: "Unknown", "vm-off": "Machine off" };
  const tiles = await l.exec(`return Array.from(document.querySelectorAll(".gcard")).map((t) =>
    [t.dataset.gh, t.querySelector(".ghead .tag").textContent, t.querySelector(".ghead").textContent]);`);
  assert.deepEqual(tiles.map((t) => [t[0], t[1]]), games.map((g) => [g.id, stateText[g.state]]));
  for (const [i, g] of games.entries()) assert.ok(tiles[i][2].includes(g.label), g.label);

  // A search narrows the grid; clearing it brings every server back.
  await type("#libQ", "siptah");
  await l.until(`document.querySelectorAll(".gcard").length === 1`);
  assert.deepEqual(await l.exec(`return Array.from(document.querySelectorAll(".gcard")).map((t) => t.dataset.gh);`),
    ["conan-isle"]);
  await type("#libQ", "zzz-nothing");
  await l.until(`document.querySelector(".libnone")`);
  assert.equal(await textOf(".libnone"), "No game found.");
  await type("#libQ", "");
  // An emptied field sends no input event through the driver; one key and
  // its deletion do.
  await l.request("POST", `/session/${l.session}/element/${await element("#libQ")}/value`, { text: "x\uE003" });
  await l.until(`document.querySelectorAll(".gcard").length === ${games.length}`);
});

test("install and play the plain-mod server from its page", async () => {
  await openGame("conan-isle");
  assert.equal(await textOf("#gHero [data-inst]"), "Install");
  assert.match(await textOf("#gMods"), /3 mods are loaded when you play/);

  // Slow downloads, so the dialog can be seen at work.
  await d.req("POST", "/admin/fault", { body: { path: "/api/launcher/modfile", delayMs: 300 } });
  await watchProgress();
  await click("#gHero [data-inst]");
  await toastSaying("Mods installed – ready to play.");
  await d.req("POST", "/admin/clear", {});
  const seen = await progress();
  const titles = seen.map((s) => s.txt);
  assert.ok(titles.some((t) => /^Loading GlimmerCore \(1\/3\) – \d+ %$/.test(t)), titles.join(" | "));
  assert.ok(titles.some((t) => t === "Installing EmberLights (3/3) …"));
  const last = seen.at(-1).rows;
  assert.deepEqual(last, [["GlimmerCore", "✔ done"], ["Pippi", "✔ done"], ["EmberLights", "✔ done"]]);
  assert.ok(seen.some((s) => s.rows.some((r) => r[1] === "waiting")));
  assert.equal(await count(".dlg-bg"), 0);

  const dir = join(world, common, "Conan Exiles");
  assert.ok(existsSync(join(dir, "ConanSandbox", "Config", "DefaultGlimmer.ini")));
  assert.ok(existsSync(join(dir, "Mods", "Pippi", "Pippi.pak")));
  assert.ok(existsSync(join(dir, "Mods", "EmberLights", "EmberLights.pak")));
  await l.until(`document.querySelector("#gHero [data-play]")`);
  await l.until(`document.querySelector("#gMods").textContent.includes("All 3 mods are installed and up to date.")`);

  await click("#gHero [data-play]");
  await toastSaying("Game is starting …");
  assert.ok(await lineIn(join(world, "opened.log"), /^steam:\/\/connect\/203\.0\.113\.30:7777$/));
});

test("the 7 Days to Die server puts a foreign mod aside when the player agrees", async () => {
  const dir = join(world, common, "7 Days To Die");
  mkdirSync(join(dir, "Mods", "OldHud"), { recursive: true });
  writeFileSync(join(dir, "Mods", "OldHud", "ModInfo.xml"), "<xml/>\n");
  mkdirSync(join(dir, "Mods", "0_TFP_Harmony"), { recursive: true });
  await openGame("7d-horde");
  assert.equal(await textOf("#gHero .hhint"), "Loads the server's mods onto your PC – then this button says “Play”");
  await click("#gHero [data-inst]");
  await toastSaying("Mods installed – ready to play.");
  await l.until(`document.querySelector("#gHero [data-play]")`);
  assert.equal(await textOf("#gHero .hhint"), "Sets the mods right, starts the game and connects straight to the server");

  // "No" starts nothing and leaves the mod where it is.
  await click("#gHero [data-play]");
  await l.until(`document.querySelector(".dlg [data-yes]")`);
  assert.equal(await textOf(".dlg h2"), "Mods in the game folder");
  assert.match(await textOf(".dlg"), /holds mods that don't come from the server: OldHud\./);
  await click(".dlg [data-no]");
  await l.until(`!document.querySelector(".dlg-bg")`);
  assert.equal(await lineIn(join(world, "games.log"), /^7DaysToDie/, 500), null);
  assert.ok(existsSync(join(dir, "Mods", "OldHud", "ModInfo.xml")));

  // "Put aside and play".
  await click("#gHero [data-play]");
  await click(".dlg [data-yes]");
  await toastSaying("The game starts with the mods and connects straight to the server.");
  assert.ok(existsSync(join(dir, "Mods (von Tidewick weggeräumt)", "OldHud", "ModInfo.xml")));
  assert.ok(!existsSync(join(dir, "Mods", "OldHud")));
  assert.ok(existsSync(join(dir, "Mods", "0_TFP_Harmony")));
  const started = await lineIn(join(world, "games.log"), /^7DaysToDie/);
  assert.match(started, /^7DaysToDie\.exe \[-UserDataFolder=.*\/profiles7\/7d-horde\] \[-noeac\] SteamAppId=251570/);
});

test("a game Steam does not know asks for its folder, and the flow runs again", async () => {
  // Steam forgets the game: without its manifest the folder is not found.
  const lib = join(world, "SteamLibrary", "steamapps");
  renameSync(join(lib, "appmanifest_440900.acf"), join(lib, "appmanifest_440900.acf.gone"));
  const dir = join(world, common, "Conan Exiles");
  // Back to the library and into the page again, so that the plan is fresh.
  await openGame("7d-horde");
  await openGame("conan-isle");
  await l.until(`document.querySelector("#gMods .err")`);
  assert.equal(await textOf("#gMods .err"), "The game was not found on this PC.");
  await l.until(`document.querySelector("#gHero [data-inst]")`);

  await click("#gHero [data-inst]");
  await l.until(`document.querySelector("#gdDir")`);
  assert.equal(await textOf(".dlg h2"), "Where is the game installed?");
  await type("#gdDir", join(tmp, "no", "such", "folder"));
  await click(".dlg [data-save]");
  await l.until(`document.querySelector("#gdErr .err")`);
  assert.equal(await textOf("#gdErr"), "This folder does not exist");
  await type("#gdDir", dir);
  await click(".dlg [data-save]");
  await toastSaying("Mods installed – ready to play.");
  await l.until(`document.querySelector("#gHero [data-play]")`);
  // The box keeps its old lines until the fresh plan is in.
  await l.until(`document.querySelector("#gMods").textContent.includes(${q("Game folder: " + dir)})`);
  assert.match(await textOf("#gMods"), /All 3 mods are installed and up to date\./);
  const settings = JSON.parse(readFileSync(join(world, "root", "data", "settings.json"), "utf8"));
  assert.equal(settings.gameDirs["440900"], dir);
  // A look at the finished page for the record.
  if (process.env.TWK_SHOT_DIR) {
    // The window paints a moment after the page changed.
    await new Promise((r) => setTimeout(r, 1500));
    writeFileSync(join(process.env.TWK_SHOT_DIR, "window-game-conan.png"), Buffer.from(await l.screenshot(), "base64"));
  }
});
