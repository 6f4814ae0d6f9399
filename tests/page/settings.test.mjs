// The settings screen: every control saves the whole record with its one
// field changed, a failed save is a toast, the language switches the whole
// shell at once, and the text size scales everything.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, open, fail, held } from "./harness.mjs";

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

async function openSettings(opts = {}) {
  const ctx = await open(browser, opts);
  await ctx.page.waitForSelector('nav .nav[data-page="settings"]');
  await ctx.page.click('nav .nav[data-page="settings"]');
  await ctx.page.waitForSelector("#sCon");
  return ctx;
}

const rootClasses = (page) => page.evaluate(() => [...document.documentElement.classList].sort());

test("each control sends the last record with its one field changed", async (t) => {
  const cases = [
    { sel: "#sCon", field: "contrast", value: true, root: ["contrast"] },
    { sel: "#sMot", field: "lessMotion", value: true, root: ["calm"] },
    { sel: "#sBig", field: "bigButtons", value: true, root: ["big"] },
    { sel: "#sAuto", field: "autostart", value: true, root: [] },
  ];
  for (const c of cases) {
    await t.test(c.field, async () => {
      const ctx = await openSettings();
      const last = { ...ctx.program.settings };
      await ctx.page.click(c.sel);
      const call = await ctx.called("goSettingsSave");
      assert.deepEqual(call.args, [{ ...last, [c.field]: c.value }]);
      await ctx.page.waitForFunction((want) =>
        JSON.stringify([...document.documentElement.classList].sort()) === want, JSON.stringify(c.root));
      await ctx.close();
    });
  }
});

test("two quick changes are saved one after the other and both stay", async () => {
  const ctx = await openSettings();
  const { page } = ctx;
  const hold = held(), store = ctx.calls.goSettingsSave;
  ctx.calls.goSettingsSave = hold;
  await page.click("#sCon");
  const first = await ctx.called("goSettingsSave");
  await page.click("#sBig");
  // The second waits for the first answer, so it starts from it.
  await new Promise((r) => setTimeout(r, 200));
  assert.equal(ctx.count("goSettingsSave"), 1);
  ctx.calls.goSettingsSave = store;
  hold.release(store(first.args, ctx));
  const second = await ctx.called("goSettingsSave", 2);
  assert.equal(second.args[0].contrast, true);
  assert.equal(second.args[0].bigButtons, true);
  await ctx.answered("goSettingsSave", 2);
  assert.equal(ctx.program.settings.contrast, true);
  assert.equal(ctx.program.settings.bigButtons, true);
  await ctx.close();
});

test("releasing the text-size slider saves the scale as a number", async () => {
  const ctx = await openSettings();
  const { page } = ctx;
  await page.$eval("#sFont", (el) => {
    el.value = "130";
    el.dispatchEvent(new Event("input", { bubbles: true }));
  });
  assert.match(await page.locator("label[for=sFont]").innerText(), /130 %/);
  assert.equal(ctx.count("goSettingsSave"), 0);
  await page.$eval("#sFont", (el) => el.dispatchEvent(new Event("change", { bubbles: true })));
  const call = await ctx.called("goSettingsSave");
  assert.equal(call.args[0].fontScale, 130);
  await page.waitForFunction(() => document.documentElement.style.fontSize === "130%");
  await ctx.close();
});

test("a failed save is a toast and keeps the previous settings", async () => {
  const ctx = await openSettings({ calls: { goSettingsSave: fail("Cannot write the settings") } });
  const { page } = ctx;
  await page.click("#sCon");
  await page.waitForSelector(".toast");
  assert.equal(await ctx.text(".toast"), "Cannot write the settings");
  assert.deepEqual(await rootClasses(page), []);
  // The control keeps what the user chose.
  assert.equal(await page.isChecked("#sCon"), true);
  // The next save still starts from the record the program last gave.
  await page.click("#sBig");
  const second = await ctx.called("goSettingsSave", 2);
  assert.equal(second.args[0].contrast, false);
  assert.equal(second.args[0].bigButtons, true);
  await ctx.close();
});

test("switching the language redraws navigation and content at once", async () => {
  const ctx = await openSettings();
  const { page } = ctx;
  assert.match(await ctx.text("nav"), /Library/);
  const last = { ...ctx.program.settings };
  await page.selectOption("#sLang", "de");
  await page.waitForFunction(() => document.querySelector("nav").innerText.includes("Bibliothek"));
  const call = await ctx.called("goSettingsSave");
  assert.deepEqual(call.args, [{ ...last, lang: "de" }]);
  assert.match(await ctx.text("#main"), /Einstellungen/);
  assert.match(await ctx.text("#main"), /Schriftgröße/);
  assert.equal(await page.getAttribute('nav .nav[data-page="settings"]', "aria-current"), "page");
  assert.equal(await page.inputValue("#sLang"), "de");
  assert.equal(await page.getAttribute("html", "lang"), "de");
  await ctx.close();
});

test("font scale 160 scales the root and the body text", async () => {
  const ctx = await open(browser, { state: { settings: { fontScale: 160 } } });
  const { page } = ctx;
  await page.waitForSelector("nav .nav");
  const got = await page.evaluate(() => [document.documentElement.style.fontSize, getComputedStyle(document.body).fontSize]);
  assert.deepEqual(got, ["160%", "25.6px"]);
  await ctx.close();
});

test("signing out returns to the sign-in screen", async () => {
  const ctx = await openSettings();
  ctx.calls.goLogout = () => { ctx.program.signedIn = false; return null; };
  await ctx.page.click("#sOut");
  await ctx.page.waitForSelector("#lgGo");
  assert.equal(ctx.count("goLogout"), 1);
  assert.equal(ctx.count("goState"), 2);
  assert.equal(await ctx.page.locator('[role="alert"]').count(), 0);
  await ctx.close();
});

test("a double click on sign-out or help makes its call once", async (t) => {
  for (const [sel, call] of [["#sOut", "goLogout"], ["#sHelp", "goOpen"]]) {
    await t.test(sel, async () => {
      const ctx = await openSettings();
      assert.equal(await ctx.pressTwice(sel, call), 1);
      await ctx.close();
    });
  }
});

test("a language saved after the user went to another page redraws that page", async () => {
  const save = held();
  const ctx = await openSettings({ calls: { goSettingsSave: save } });
  const { page } = ctx;
  await page.selectOption("#sLang", "de");
  await ctx.called("goSettingsSave");
  await page.click('nav .nav[data-page="contests"]');
  save.release({ ...ctx.program.settings, lang: "de" });
  await page.waitForFunction(() => document.querySelector("nav").innerText.includes("Bibliothek"));
  assert.equal(await page.getAttribute('nav .nav[data-page="contests"]', "aria-current"), "page");
  assert.match(await ctx.text("#main"), /Wettbewerbe/);
  await ctx.close();
});
