// Screenshots of the news screen, each tab of the administration and its
// dialogs, in both languages, with and without high contrast. Not a test:
// run it and look at the pictures.
//
//   node tests/page/admin_shots.mjs [OUT_DIR]
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launch, open, member } from "./harness.mjs";

const out = process.argv[2] || join(tmpdir(), "tidewick-admin-shots");
mkdirSync(out, { recursive: true });

const owner = { ...member, id: "1001", name: "Maren Tide", role: "owner", team: true, admin: true,
  perms: ["news.write", "shop.review", "coins.book"] };
const news = [
  { id: "n1", tag: "game", game: "Valheim", title: "Ashlands open on Glimmerholm Valheim", date: "14.12.2026",
    author: "Maren Tide", text: "The Ashlands are open on our Valheim server.\nBring fire resistance mead and a sturdy ship." },
  { id: "n2", tag: "maintenance", game: "", title: "Server maintenance on Thursday", date: "12.12.2026", author: "Ostwind",
    text: "All game servers restart on Thursday at 06:00 for updates.\nExpect about 30 minutes of downtime." },
  { id: "n3", tag: "community", game: "", title: "Game night in the voice channel", date: "07.12.2026", author: "Maren Tide",
    text: "Saturday from 20:00 we play together – everyone is welcome." },
  { id: "n4", tag: "contest", game: "", title: "Picture contest: your best base", date: "03.12.2026", author: "Maren Tide",
    text: "Post a picture of your base until the end of the month.\nThe three best pictures win 500, 300 and 200 Quidlets." },
];
const review = { items: [
  { id: "vh-ember", gameName: "Valheim", pendingBy: "Quaymind: Ostwind", updated: "2026-12-14 09:12",
    pending: { name: "Ember Lantern Bundle", desc: "Five **lanterns** that never go out.\n- burns 24 h\n- see https://example.com/lantern",
      price: 450, cooldown: 24, stock: -1 },
    live: { name: "Ember Lanterns", desc: "Three lanterns.", price: 300, cooldown: 24, stock: 50 } },
  { id: "7d-crate", gameName: "7 Days to Die", pendingBy: "", updated: "2026-12-13 18:40",
    pending: { name: "Horde Supply Crate", desc: "", price: 1200, cooldown: 72, stock: 10 }, live: null },
] };
const coins = { players: [
  { id: "1001", name: "Maren Tide", balance: 2500, locked: false },
  { id: "1003", name: "Kiesel", balance: 12850, locked: false },
  { id: "1004", name: "Grummel", balance: 0, locked: true },
] };
const history = { balance: 12850, log: [
  { reason: "Won the picture contest", time: "2026-12-10 20:15", by: "Maren Tide", amount: 500 },
  { reason: "Shop: Ember Lanterns", time: "2026-12-08 11:02", by: "", amount: -300 },
  { reason: "Welcome bonus", time: "2026-11-30 08:00", by: "Ostwind", amount: 1000 },
] };
const team = { all: ["news.write", "shop.review", "coins.book"], accounts: [
  { id: "1001", name: "Maren Tide", role: "owner", perms: ["news.write", "shop.review", "coins.book"] },
  { id: "1002", name: "Ostwind", role: "moderator", perms: ["news.write"] },
] };

const calls = {
  goMe: () => owner,
  goNews: () => news,
  goGames: () => [{ id: "vh", label: "Glimmerholm Valheim", game: "Valheim", state: "running", mods: [], ts: [] }],
  goShop: ([name]) => ({ wallet: { balance: 2500, log: [], orders: [] }, review, coins, history, team }[name] || {}),
};

async function adminTab(ctx, tab) {
  await ctx.page.click('nav .nav[data-page="admin"]');
  await ctx.page.click(`[data-atab="${tab}"]`);
  await ctx.page.waitForSelector("#aBox .card");
}

const views = {
  news: async (ctx) => {
    await ctx.page.click('nav .nav[data-page="news"]');
    await ctx.page.waitForSelector(".ncard");
  },
  "admin-news": (ctx) => adminTab(ctx, "news"),
  "admin-news-dialog": async (ctx) => {
    await adminTab(ctx, "news");
    await ctx.page.click("[data-nedit='0']");
    await ctx.page.waitForSelector(".dlg #nTitle");
  },
  "admin-review": (ctx) => adminTab(ctx, "review"),
  "admin-review-refuse": async (ctx) => {
    await adminTab(ctx, "review");
    await ctx.page.click("[data-rvno='0']");
    await ctx.page.click(".dlg [data-go]");
    await ctx.page.waitForSelector(".dlg .err");
  },
  "admin-coins": (ctx) => adminTab(ctx, "coins"),
  "admin-coins-book": async (ctx) => {
    await adminTab(ctx, "coins");
    await ctx.page.click("[data-book='1']");
    await ctx.page.waitForSelector(".dlg .alog");
  },
  "admin-team": (ctx) => adminTab(ctx, "team"),
};

const browser = await launch();
for (const [name, go] of Object.entries(views)) {
  for (const lang of ["de", "en"]) {
    for (const contrast of [false, true]) {
      const ctx = await open(browser, { lang, state: { settings: { contrast } }, calls });
      await ctx.page.waitForSelector("nav .nav");
      await go(ctx);
      await ctx.page.evaluate(() => document.fonts.ready);
      const file = join(out, `${name}-${lang}${contrast ? "-contrast" : ""}.png`);
      await ctx.page.screenshot({ path: file, fullPage: true });
      await ctx.close();
      console.log(file);
    }
  }
}
await browser.close();
