// Screenshots of the screens before the shell, in both languages, with and
// without high contrast, at the window's usual and smallest size. Not a
// test: run it and look at the pictures.
//
//   node tests/page/shots.mjs [OUT_DIR]
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launch, open, fail } from "./harness.mjs";

const out = process.argv[2] || join(tmpdir(), "tidewick-page-shots");
mkdirSync(out, { recursive: true });
const unreachable = {
  de: "Der Server ist gerade nicht erreichbar – prüfe deine Verbindung.",
  en: "The server cannot be reached right now – check your connection.",
};
const screens = {
  server: () => ({ state: { server: "" }, go: async (ctx) => {
    await ctx.page.waitForSelector("#srv");
  } }),
  "server-error": () => ({ state: { signedIn: false }, calls: { goServerSet: fail("Please use https://") },
    go: async (ctx) => {
      await ctx.page.click("#lgSrv");
      await ctx.page.fill("#srv", "http://example.com");
      await ctx.page.click("#srvSave");
      await ctx.page.waitForSelector(".err");
    } }),
  login: () => ({ state: { signedIn: false }, calls: { goUpdateInfo: { newer: true, version: "0.15.0", mine: "0.14.0" } },
    go: async (ctx) => { await ctx.page.waitForSelector("#upd:not([hidden])"); } }),
  "login-wait": () => ({ calls: { goMe: fail("signed_out"), goLogin: () => new Promise(() => {}) },
    go: async (ctx) => {
      await ctx.page.click("#lgGo");
      await ctx.page.waitForSelector("#lgAbort");
    } }),
  offline: (lang) => ({ calls: { goMe: fail(unreachable[lang]) }, go: async (ctx) => {
    await ctx.page.waitForSelector("#offRetry");
  } }),
};

const browser = await launch();
for (const [name, make] of Object.entries(screens)) {
  for (const lang of ["de", "en"]) {
    for (const contrast of [false, true]) {
      for (const size of [{ width: 1320, height: 860 }, { width: 900, height: 600 }]) {
        const s = make(lang);
        const ctx = await open(browser, { lang, size, state: { ...s.state, settings: { contrast } }, calls: s.calls });
        await ctx.page.waitForSelector(".center");
        await s.go(ctx);
        await ctx.page.evaluate(() => document.fonts.ready);
        const file = join(out, `${name}-${lang}${contrast ? "-contrast" : ""}-${size.width}.png`);
        await ctx.page.screenshot({ path: file, fullPage: true });
        await ctx.close();
        console.log(file);
      }
    }
  }
}
await browser.close();
