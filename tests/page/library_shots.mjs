// Screenshots of the library, in both languages, with and without high
// contrast, at the window's usual size: the grid with banners and a
// maintenance note, and the error line with a search that finds nothing.
// Not a test: run it and look at the pictures.
//
//   node tests/page/library_shots.mjs [OUT_DIR]
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launch, open, fail } from "./harness.mjs";

const out = process.argv[2] || join(tmpdir(), "tidewick-library-shots");
mkdirSync(out, { recursive: true });

// A banner picture as the program hands it over: a data address.
function banner(a, b, c) {
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="960" height="270">` +
    `<defs><linearGradient id="g" x1="0" x2="1" y1="0" y2="1"><stop offset="0" stop-color="${a}"/>` +
    `<stop offset="1" stop-color="${b}"/></linearGradient></defs><rect width="960" height="270" fill="url(#g)"/>` +
    `<path d="M0 220 L160 120 L300 200 L470 80 L640 190 L800 110 L960 200 V270 H0Z" fill="${c}"/>` +
    `<circle cx="760" cy="70" r="34" fill="#fff5c8" opacity=".85"/></svg>`;
  return "data:image/svg+xml;base64," + Buffer.from(svg).toString("base64");
}
const pictures = {
  ash: banner("#f39a4a", "#5a1f1f", "#2b1310"),
  mist: banner("#9fd1e8", "#335a6e", "#1d3340"),
  horde: banner("#c9763d", "#3a2a20", "#1b1410"),
};

const games = [
  { id: "ash", game: "Valheim", label: "Ashlands Realm", state: "running", players: 7, maxPlayers: 10, color: "#7a3b1f",
    banner: "1", focus: { x: 40, y: 60, zoom: 110 }, ts: [{ name: "BepInExPack", pack: true }, { name: "Jotunn", version: "2.1" }],
    join: "" },
  { id: "mist", game: "Valheim", label: "Mistlands Hardcore with a rather long name for a server", state: "running",
    players: 0, maxPlayers: 10, color: "#2f5d7c", banner: "1", ts: [{ name: "Jotunn", version: "2.1" }] },
  { id: "horde", game: "7 Days to Die", label: "Horde Night", state: "starting", players: 2, maxPlayers: 8,
    color: "#6b4a1f", banner: "1", steam: "251570", mods: [{ folder: "Zombies+" }] },
  { id: "ark", game: "ARK: Survival Ascended", label: "The Island", state: "stopped", color: "#3d5a2a",
    address: "203.0.113.7:7777" },
  { id: "cs", game: "Counter-Strike 2", label: "Retakes", state: "running", players: 9, maxPlayers: 10,
    color: "#4a4a6a", address: "203.0.113.7:27015" },
  { id: "pal", game: "Palworld", label: "Pal Island", state: "failed", players: 0, maxPlayers: 32, color: "#205a5a" },
];
const plans = { ash: { needed: true, ready: true }, mist: { needed: true, ready: false }, horde: { needed: true, ready: false } };
const news = {
  de: [{ id: "1", tag: "maintenance", title: "Wartung heute Abend", text: "Ab 22:00 Uhr sind alle Server für etwa eine Stunde aus.\nDanach neue Mods." }],
  en: [{ id: "1", tag: "maintenance", title: "Maintenance tonight", text: "From 22:00 all servers are off for about an hour.\nNew mods afterwards." }],
};

const screens = {
  library: (lang) => ({ calls: { goNews: news[lang] }, go: async (ctx) => {
    await ctx.page.waitForFunction(() => document.querySelectorAll(".gcard .bnr img").length === 3);
    await ctx.page.evaluate(() => Promise.all([...document.images].map((i) => i.decode().catch(() => {}))));
  } }),
  "library-error": () => ({ calls: { goNews: [] }, go: async (ctx) => {
    ctx.calls.goGames = fail("The server cannot be reached right now – check your connection.");
    await ctx.page.evaluate(() => drawLibrary());
    await ctx.page.waitForSelector(".liberr");
    await ctx.page.click('[data-filter="run"]');
    await ctx.page.fill("#libQ", "minecraft");
    await ctx.page.waitForSelector(".libnone");
  } }),
};

const browser = await launch();
for (const [name, make] of Object.entries(screens)) {
  for (const lang of ["de", "en"]) {
    for (const contrast of [false, true]) {
      const s = make(lang);
      const ctx = await open(browser, { lang, state: { settings: { contrast } }, calls: {
        goGames: games, goModsPlan: ([g]) => plans[g.id], goBanner: ([id]) => pictures[id] || "", ...s.calls } });
      await ctx.page.waitForSelector(".gcard");
      await s.go(ctx);
      await ctx.page.evaluate(() => document.fonts.ready);
      const file = join(out, `${name}-${lang}${contrast ? "-contrast" : ""}.png`);
      await ctx.page.screenshot({ path: file });
      await ctx.close();
      console.log(file);
    }
  }
}
await browser.close();
