// Screenshots of the shop page, a game's shop tab (name fixed, and a code on
// its way) and its bases tab in both languages, with and without high
// contrast. Not a test: run it and look at the pictures.
//
//   node tests/page/shop_shots.mjs [OUT_DIR]
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launch, open } from "./harness.mjs";

const out = process.argv[2] || join(tmpdir(), "tidewick-shop-shots");
mkdirSync(out, { recursive: true });

const game = { id: "vh-main", label: "Glimmerholm – Ashlands", game: "Valheim", steam: "892970", state: "running",
  players: 7, maxPlayers: 10, address: "203.0.113.10:2456", join: "", mods: [], ts: [], cfgs: [], modList: [],
  changelog: [], color: "#2f5d7c", map: false, bases: true };
const horde = { ...game, id: "7d-horde", label: "Horde Night – Navezgane", game: "7 Days to Die", color: "#6b2f2f", bases: false };

const orders = [
  { game: "vh-main", name: "Mead supply", time: "2026-11-14 09:30", ingame: "Maren", note: "", price: 80, status: "open" },
  { game: "7d-horde", name: "Seed bundle", time: "2026-11-11 10:00", ingame: "MarenT", note: "Delivered by Ostwind", price: 60, status: "done" },
  { game: "vh-main", name: "Tamed wolf", time: "2026-11-08 10:00", ingame: "Maren", note: "The wolf ran off – coins back", price: 900, status: "refunded" },
  { game: "7d-horde", name: "Ammunition crate", time: "2026-11-05 10:00", ingame: "MarenT", note: "MarenT was not online for 7 days", price: 200, status: "notfound" },
];
const wallet = { balance: 12480, orders, log: [
  { reason: "Shop: Mead supply", time: "2026-11-14 09:30", by: "", amount: -80 },
  { reason: "Won the picture contest", time: "2026-11-12 10:00", by: "Ostwind", amount: 500 },
  { reason: "Refund: Tamed wolf", time: "2026-11-09 10:00", by: "Ostwind", amount: 900 },
  { reason: "Weekly activity", time: "2026-11-06 10:00", by: "Wickling", amount: 300 },
  { reason: "Activity since the start", time: "2026-10-15 10:00", by: "Wickling", amount: 10860 },
] };
const offers = [
  { id: "feast", name: "Feast basket", price: 150, cooldown: 24, left: -1, wait: 0,
    desc: "Ten **fish wraps** and ten **honey glazed chickens** – enough for a long trip.\nThe team puts it into your inventory." },
  { id: "wolf", name: "Tamed wolf", price: 900, cooldown: 0, left: 3, wait: 0, desc: "A tamed wolf that follows you." },
  { id: "ship", name: "Longship, ready built", price: 2500, cooldown: 0, left: 0, wait: 0, desc: "A finished longship in the harbour of your choice." },
  { id: "mead", name: "Mead supply", price: 80, cooldown: 2, left: -1, wait: 5400, desc: "Five meads of every kind you know." },
  { id: "statue", name: "Golden statue", price: 20000, cooldown: 0, left: 1, wait: 0, desc: "" },
];
const items = { fixed: { balance: 12480, ingame: "Maren", verify: true, linked: true, pending: "", items: offers },
  code: { balance: 12480, ingame: "", verify: true, linked: false, pending: "Kiesel", items: offers } };
const bases = { linked: true, name: "Maren", stakewell: true, schutz: true, claimgroesse: 41, stand: "2026-11-14 09:58",
  basen: [
    { keystones: [{ x: 120, z: -340 }, { x: 162, z: -318 }], geschuetzt: true, erlaubt: [{ name: "Fjordling", key: "104" }],
      freunde: [{ name: "Torvald" }] },
    { keystones: [{ x: -850, z: 1210 }], geschuetzt: false, erlaubt: [], freunde: [] },
  ],
  spieler: [{ name: "Kiesel", key: "102" }, { name: "Fjordling", key: "104" }, { name: "Torvald", key: "105" }] };

const views = {
  page: { items: "fixed", go: async (ctx) => {
    await ctx.page.click("nav [data-page=shop]");
    await ctx.page.waitForSelector("#main .brow");
  } },
  tab: { items: "fixed", go: async (ctx) => openTab(ctx, "shop", "#gShop .sitem") },
  code: { items: "code", go: async (ctx) => openTab(ctx, "shop", "#nbCode") },
  buy: { items: "fixed", go: async (ctx) => {
    await openTab(ctx, "shop", "#gShop [data-buy]");
    await ctx.page.click("#gShop [data-buy]");
  } },
  bases: { items: "fixed", go: async (ctx) => openTab(ctx, "bases", "#gBases .bbase") },
};

async function openTab(ctx, tab, ready) {
  await ctx.page.click(`.gcard[data-gh="${game.id}"] > .ghead`);
  await ctx.page.click(`.gtabs [data-tab=${tab}]`);
  await ctx.page.waitForSelector(ready);
}

const browser = await launch();
for (const [name, v] of Object.entries(views)) {
  for (const lang of ["de", "en"]) {
    for (const contrast of [false, true]) {
      const answers = { wallet, items: items[v.items], bases };
      const ctx = await open(browser, { lang, size: { width: 1320, height: 900 }, state: { settings: { contrast } }, calls: {
        goGames: () => [game, horde], goBanner: () => "", goShop: ([call]) => answers[call] } });
      await v.go(ctx);
      await ctx.page.evaluate(() => document.fonts.ready);
      const file = join(out, `shop-${name}-${lang}${contrast ? "-contrast" : ""}.png`);
      await ctx.page.screenshot({ path: file, fullPage: true });
      await ctx.close();
      console.log(file);
    }
  }
}
await browser.close();
