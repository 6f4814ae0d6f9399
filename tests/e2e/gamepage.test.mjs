// The library and the game page in the real window, driven by clicks and
// typing as a player uses them, against the demo community server and its
// fake Steam world: sign in, find a server, install and play the plain-mod
// server, play the 7 Days to Die server past a foreign mod, and give the
// game folder of a game Steam does not know about.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { hands, lineIn, q, startDemo, stopDemo } from "./demo_world.mjs";

let demo, d, l, tmp, world;
let element, click, type, textOf, count, toastSaying, watchProgress, progress;

before(async () => {
  demo = await startDemo("twk-gamepage-");
  ({ d, l, tmp, world } = demo);
  ({ element, click, type, textOf, count, toastSaying, watchProgress, progress } = hands(l));
});

after(() => stopDemo(demo));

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
