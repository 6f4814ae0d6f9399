// What is new after an update, and the launcher's own update: the button,
// the dialog with its changes, the download progress and a failed run.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, open, fail, held, version, defaultSettings } from "./harness.mjs";

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// A changelog in the embedded form, newest first.
const log = ["0.14.0", "0.13.0", "0.12.0", "0.9.0"].map((v, i) => ({
  version: v, date: `0${i + 1}.0${i + 1}.2026`, de: ["Neu in " + v], en: ["New in " + v + " <i>"] }));

test("after an update the changes since the seen version show once", async () => {
  const ctx = await open(browser, { state: { version: "0.14.0", settings: { seen: "0.12.0" } },
    calls: { goChanges: log } });
  const { page } = ctx;
  await page.waitForSelector(".dlg");
  const saved = await ctx.called("goSettingsSave");
  assert.deepEqual(saved.args, [defaultSettings({ seen: "0.14.0" })]);

  const text = await ctx.text(".dlg");
  assert.match(text, /New in Tidewick 0\.14\.0/);
  const shown = [...text.matchAll(/(\d+\.\d+\.\d+) · \d\d\.\d\d\.\d{4}/g)].map((m) => m[1]);
  assert.deepEqual(shown, ["0.14.0", "0.13.0"]);
  assert.match(text, /New in 0\.14\.0 <i>[^]*New in 0\.13\.0 <i>/);
  assert.doesNotMatch(text, /New in 0\.(12|9)\.0/);

  await page.click('.dlg button:has-text("Got it")');
  await page.waitForSelector(".dlg", { state: "detached" });
  // A second boot finds the version seen and shows nothing.
  await page.evaluate(() => boot());
  await ctx.called("goMe", 2);
  await page.waitForSelector("nav .nav");
  await page.waitForTimeout(200);
  assert.equal(await page.locator(".dlg").count(), 0);
  assert.equal(ctx.count("goSettingsSave"), 1);
  await ctx.close();
});

test("a first start records the version silently", async () => {
  const ctx = await open(browser, { state: { settings: { seen: "" } } });
  const saved = await ctx.called("goSettingsSave");
  assert.equal(saved.args[0].seen, version);
  await ctx.page.waitForTimeout(200);
  assert.equal(await ctx.page.locator(".dlg").count(), 0);
  await ctx.close();
});

test("a failed save of the seen version shows no dialog", async () => {
  const ctx = await open(browser, { state: { settings: { seen: "0.12.0" } },
    calls: { goSettingsSave: fail("Cannot write the settings") } });
  await ctx.called("goSettingsSave");
  await ctx.page.waitForTimeout(200);
  assert.equal(await ctx.page.locator(".dlg").count(), 0);
  await ctx.close();
});

const offer = {
  newer: true, version: "0.15.0", mine: "0.14.0",
  changes: [
    { version: "0.16.0", date: "01.02.2027", de: ["Zu neu"], en: ["Too new"] },
    { version: "0.15.0", date: "01.01.2027", de: ["Schneller <b>Start</b>"], en: ["Faster <b>start</b>"] },
    { version: "0.14.0", date: "14.11.2026", de: ["Schon da"], en: ["Already here"] },
  ],
};

test("the update dialog runs the update with progress and shows a failure", async () => {
  const run = held();
  const ctx = await open(browser, { calls: { goUpdateInfo: offer, goUpdateRun: run } });
  const { page } = ctx;
  await page.waitForSelector("#upd:not([hidden])");
  assert.equal(await ctx.text("#upd"), "⬆ Update 0.15.0");
  await page.click("#upd");
  await page.waitForSelector(".dlg #uGo");
  const text = await ctx.text(".dlg");
  assert.match(text, /Version 0\.15\.0 is here, you have 0\.14\.0\./);
  assert.match(text, /What is new:/);
  // Only the offered changes, escaped.
  assert.match(text, /Faster <b>start<\/b>/);
  assert.doesNotMatch(text, /Too new|Already here/);

  await page.click("#uGo");
  await ctx.called("goUpdateRun");
  assert.equal(await ctx.text("#uGo"), "Loading … 0 %");
  assert.equal(await page.isDisabled("#uGo"), true);
  assert.equal(await page.isDisabled(".dlg button:has-text('Cancel')"), true);
  assert.equal(await page.isDisabled("#upd"), true);
  await page.evaluate(() => updProgress("42"));
  assert.equal(await ctx.text("#uGo"), "Loading … 42 %");
  assert.equal(await ctx.text("#upd"), "Loading … 42 %");

  run.reject("The download failed: checksum mismatch");
  await page.waitForSelector("#uErr .err");
  assert.equal(await ctx.text("#uErr .err"), "The download failed: checksum mismatch");
  assert.equal(await ctx.text("#uGo"), "Update now");
  assert.equal(await page.isEnabled("#uGo"), true);
  assert.equal(await page.isEnabled("#upd"), true);
  await ctx.close();
});

test("a successful update run waits for the restart", async () => {
  const ctx = await open(browser, { calls: { goUpdateInfo: offer, goUpdateRun: null } });
  const { page } = ctx;
  await page.waitForSelector("#upd:not([hidden])");
  await page.click("#upd");
  await page.click("#uGo");
  await page.waitForFunction(() => document.querySelector("#uGo").innerText === "Restarting …");
  assert.equal(await ctx.text("#upd"), "Restarting …");
  assert.equal(await page.isDisabled("#uGo"), true);
  assert.equal(await page.isDisabled("#upd"), true);
  await ctx.close();
});

test("an offer without a change list asks without one", async () => {
  const ctx = await open(browser, { calls: { goUpdateInfo: { newer: true, version: "0.15.0", mine: "0.14.0" } } });
  const { page } = ctx;
  await page.waitForSelector("#upd:not([hidden])");
  await page.click("#upd");
  await page.waitForSelector(".dlg #uGo");
  const text = await ctx.text(".dlg");
  assert.match(text, /Version 0\.15\.0 is here/);
  assert.doesNotMatch(text, /What is new/);
  await page.click(".dlg button:has-text('Cancel')");
  await page.waitForSelector(".dlg", { state: "detached" });
  await ctx.close();
});

test("the update check repeats every two minutes and a failed check changes nothing", async () => {
  const ctx = await open(browser, { clock: true, calls: { goUpdateInfo: fail("unknown call: goUpdateInfo") } });
  const { page } = ctx;
  await page.waitForSelector("nav .nav");
  await ctx.called("goUpdateInfo");
  assert.equal(await page.isHidden("#upd"), true);
  ctx.calls.goUpdateInfo = { ...offer, changes: [] };
  await page.clock.runFor(119000);
  assert.equal(ctx.count("goUpdateInfo"), 1);
  await page.clock.runFor(1500);
  await page.waitForSelector("#upd:not([hidden])");
  // Once known, a failing check leaves the button as it is.
  ctx.calls.goUpdateInfo = fail("The server cannot be reached");
  await page.clock.runFor(120000);
  await ctx.called("goUpdateInfo", 3);
  await page.waitForTimeout(100);
  assert.equal(await page.isVisible("#upd"), true);
  await ctx.close();
});

test("one update runs at a time, even after Escape closed its dialog", async () => {
  const run = held();
  const ctx = await open(browser, { calls: { goUpdateInfo: offer, goUpdateRun: run } });
  const { page } = ctx;
  await page.waitForSelector("#upd:not([hidden])");
  await page.click('nav .nav[data-page="settings"]');
  await page.click("button#sUpd");
  await page.click("#uGo");
  await ctx.called("goUpdateRun");
  await page.keyboard.press("Escape");
  await page.waitForSelector(".dlg", { state: "detached" });
  await page.evaluate(() => updProgress("37"));

  // The settings drawn before the run and drawn anew during it show the run,
  // and their button refuses like the red one.
  for (const redraw of [false, true]) {
    if (redraw) {
      await page.click('nav .nav[data-page="news"]');
      await page.click('nav .nav[data-page="settings"]');
    }
    for (const sel of ["#upd", "#sUpd"]) {
      assert.equal(await page.isDisabled(sel), true, sel);
      assert.equal(await ctx.text(sel), "Loading … 37 %", sel);
      await page.click(sel, { force: true });
    }
  }
  // A dialog that is open anyway does not start a second run.
  await page.evaluate(() => { updDlg(S.upd); });
  await page.click("#uGo");
  await page.waitForTimeout(100);
  assert.equal(await page.locator(".dlg").count(), 1);
  assert.equal(ctx.count("goUpdateRun"), 1);
  await page.click(".dlg button:has-text('Cancel')");

  // A failed run frees both buttons for the next one.
  run.reject("The download failed");
  await page.waitForSelector(".toast");
  assert.equal(await ctx.text(".toast"), "The download failed");
  assert.equal(await page.isEnabled("#sUpd"), true);
  assert.equal(await ctx.text("#sUpd"), "⬆ Update 0.15.0");
  assert.equal(await page.isEnabled("#upd"), true);
  ctx.calls.goUpdateRun = null;
  await page.click("#sUpd");
  await page.click("#uGo");
  await ctx.called("goUpdateRun", 2);
  await ctx.close();
});

test("a later check that finds nothing newer takes the update buttons away", async () => {
  const ctx = await open(browser, { clock: true, calls: { goUpdateInfo: { ...offer, changes: [] } } });
  const { page } = ctx;
  await page.waitForSelector("#upd:not([hidden])");
  await page.click('nav .nav[data-page="settings"]');
  await page.waitForSelector("button#sUpd");
  ctx.calls.goUpdateInfo = { newer: false, version: "0.14.0", mine: "0.14.0" };
  await page.clock.runFor(120500);
  await ctx.answered("goUpdateInfo", 2);
  assert.equal(await page.isHidden("#upd"), true);
  assert.equal(await ctx.text("#sUpd"), "up to date");
  assert.equal(await page.locator("button#sUpd").count(), 0);
  await ctx.close();
});
