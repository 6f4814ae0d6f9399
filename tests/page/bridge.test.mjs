// The page's bridge across a reload: the calls of a page load are numbered
// apart from those of the load before, so an answer to the old page that
// arrives after the reload settles none of the new page's calls.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { held, launch, open } from "./harness.mjs";

let browser, ctx;
before(async () => {
  browser = await launch();
  ctx = await open(browser, { state: { signedIn: false } });
  await ctx.page.waitForSelector("#lgGo");
});
after(async () => {
  try {
    if (ctx) await ctx.close();
  } finally {
    await browser.close();
  }
});

test("an old page's answer that comes after a reload settles none of the new page's calls", async () => {
  const { page } = ctx;
  const toOld = held();
  ctx.calls.goBanner = toOld;
  await page.evaluate(() => { goBanner("old", "1"); });
  const old = await ctx.called("goBanner");

  await page.reload();
  await page.waitForSelector("#lgGo");
  // The new page makes more calls than the old one had made, so numbers
  // counted from 1 on every load would meet the old call's number.
  const toNew = held();
  ctx.calls.goBanner = toNew;
  const calls = 40;
  await page.evaluate((n) => {
    window.__got = [];
    for (let i = 0; i < n; i++) goBanner("new", String(i)).then((v) => __got.push(v), (e) => __got.push("E:" + e.message));
  }, calls);
  await ctx.called("goBanner", 1 + calls);
  const fresh = ctx.log.filter((c) => c.name === "goBanner").slice(1);
  assert.ok(!fresh.some((c) => c.id === old.id), "a new call has the old call's number " + old.id);
  assert.equal(new Set(fresh.map((c) => c.id)).size, calls);

  // The old page's answer reaches the new page, which has no call of its number.
  toOld.release("old");
  await ctx.answered("goBanner", 1);
  await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
  assert.deepEqual(await page.evaluate(() => __got), []);

  toNew.release("new");
  await page.waitForFunction((n) => __got.length === n, calls);
  assert.deepEqual(await page.evaluate(() => __got), Array(calls).fill("new"));
});
