// Screenshots of the game page, its progress dialog and its game-folder
// dialog in both languages, with and without high contrast. Not a test: run
// it and look at the pictures.
//
//   node tests/page/game_shots.mjs [OUT_DIR]
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launch, open, held } from "./harness.mjs";

const out = process.argv[2] || join(tmpdir(), "tidewick-game-shots");
mkdirSync(out, { recursive: true });

const banner = "data:image/svg+xml," + encodeURIComponent(
  '<svg xmlns="http://www.w3.org/2000/svg" width="640" height="240"><defs><linearGradient id="a" x1="0" x2="1">' +
  '<stop offset="0" stop-color="#2a0f0f"/><stop offset=".6" stop-color="#d0643a"/><stop offset="1" stop-color="#ffd27a"/>' +
  '</linearGradient></defs><rect width="640" height="240" fill="url(#a)"/>' +
  '<path d="M0 200 L120 120 L220 180 L340 90 L460 170 L640 110 V240 H0z" fill="#1e0e0e"/></svg>');

const key = (c) => c.repeat(32);
const game = {
  id: "7d-horde", label: "Horde Night – Navezgane", game: "7 Days to Die", steam: "251570", state: "running",
  players: 3, maxPlayers: 8, address: "203.0.113.20:26900", join: "", noEac: true, modded: true, connect: true,
  connectFolder: "GlimConnect", color: "#6b2f2f", button: "#e0533d", banner: "1", focus: { x: 40, y: 55, zoom: 100 },
  mods: [
    { folder: "GlimConnect", target: "", key: key("a"), size: 41 * 1024 },
    { folder: "HordeNight", target: "", key: key("b"), size: 3 * 1048576 },
    { folder: "BiggerBackpack", target: "appdata", key: key("c"), size: 88 * 1024 },
    { folder: "GlimSplash", target: "game", key: key("d"), size: 220 * 1024 },
  ],
  ts: [], cfgs: [], modsBytes: 3524608, map: true, bases: true,
  desc: "Blood moon every **7th night**, hordes scaled to the players online.\n- Bigger backpack for everyone\n" +
    "- Started without EasyAntiCheat, the launcher connects you\nRules: https://example.com/rules",
  changelog: [
    { version: "1.8.0", date: "2025-10-20", text: "Horde Night 3 and a larger backpack.",
      auto: [{ kind: "update", name: "Horde Night", side: "both" }, { kind: "add", name: "Bigger Backpack", side: "both" }] },
    { version: "", date: "2025-08-02", text: "Server moved to a faster machine.", auto: [{ kind: "remove", name: "Old HUD", side: "client" }] },
  ],
  modList: [{ name: "Glimmerholm Connect", version: "1.2.0", side: "client" }, { name: "Horde Night", version: "3.0.1", side: "both" },
    { name: "Bigger Backpack", version: "2.2.0", side: "both" }, { name: "Glimmerholm loading screen", version: "", side: "client" },
    { name: "Server Tools", version: "5.1", side: "server" }],
};
const news = [{ id: "3", tag: "game", game: "7 Days to Die", title: "Blood moon every 5 days on the horde server",
  text: "From this week the blood moon on the 7 Days to Die horde server comes every fifth day.\nThe trader's opening hours stay as they are.",
  date: "11.12.2026", author: "Ostwind" }];
const plans = {
  load: { needed: true, ready: false, load: 3, bytes: 3407872, remove: 1, gameDir: "/home/ann/.local/share/Steam/steamapps/common/7 Days To Die", noGame: false, other: "" },
  nogame: { needed: true, ready: false, load: 4, bytes: 3524608, remove: 0, gameDir: "", noGame: true, other: "" },
};

const views = {
  page: { plan: "load", go: async () => {} },
  nogame: { plan: "nogame", go: async () => {} },
  progress: { plan: "load", go: async (ctx) => {
    await ctx.page.click("#gHero [data-inst]");
    await ctx.page.waitForSelector("#pList", { state: "attached" });
    await ctx.page.evaluate((k) => {
      modProgress({ step: "plan", total: 3 * 1048576 + 88 * 1024, mods: [
        { key: k[0], name: "GlimConnect", size: 41 * 1024, have: true },
        { key: k[1], name: "HordeNight", size: 3 * 1048576, have: false },
        { key: k[2], name: "BiggerBackpack-with-a-very-long-folder-name-that-needs-cutting", size: 88 * 1024, have: false }] });
      modProgress({ step: "load", key: k[2], name: "BiggerBackpack", pct: 3, one: 100, n: 1, of: 2 });
      modProgress({ step: "done", key: k[2], name: "BiggerBackpack" });
      modProgress({ step: "load", key: k[1], name: "HordeNight", pct: 46, one: 44, n: 2, of: 2 });
    }, [key("a"), key("b"), key("c")]);
  } },
  folder: { plan: "nogame", go: async (ctx) => {
    await ctx.page.click("#gMods [data-dir]");
    await ctx.page.fill("#gdDir", "/games/nowhere");
    await ctx.page.click(".dlg [data-save]");
    await ctx.page.waitForSelector("#gdErr .err");
  } },
};

const browser = await launch();
for (const [name, v] of Object.entries(views)) {
  for (const lang of ["de", "en"]) {
    for (const contrast of [false, true]) {
      const ctx = await open(browser, { lang, size: { width: 1320, height: 900 }, state: { settings: { contrast } }, calls: {
        goGames: () => [game], goNews: () => news, goBanner: () => banner, goModsPlan: () => plans[v.plan],
        goInstall: held(), goSetGameDir: () => { throw new Error(lang === "de" ? "Diesen Ordner gibt es nicht" : "This folder does not exist"); },
      } });
      await ctx.page.click('.gcard[data-gh="7d-horde"] > .ghead');
      await ctx.page.waitForSelector("#gHero .bnr");
      await ctx.page.waitForSelector("#gMods .row + *");
      await v.go(ctx);
      await ctx.page.evaluate(() => document.fonts.ready);
      const file = join(out, `game-${name}-${lang}${contrast ? "-contrast" : ""}.png`);
      await ctx.page.screenshot({ path: file, fullPage: name === "page" || name === "nogame" });
      console.log(file);
      await ctx.close();
    }
  }
}
await browser.close();
