// The screens before the shell: which one boot chooses, the server address,
// the sign-in with its abort and language button, the offline screen's
// retries, the end of a session and the member's picture.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, open, fail, held, member } from "./harness.mjs";

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const unreachable = "The server cannot be reached – check your connection.";

test("boot chooses the first screen from the program's state", async (t) => {
  const cases = [
    { name: "no server address", state: { server: "", signedIn: false }, shows: "#srv", goMe: 0 },
    { name: "no session", state: { signedIn: false }, shows: "#lgGo", goMe: 0, alert: null },
    { name: "session ended", calls: { goMe: fail("signed_out") }, shows: "#lgGo", goMe: 1,
      alert: "You were signed out – please sign in again." },
    { name: "server unreachable", calls: { goMe: fail(unreachable) }, shows: "#offRetry", goMe: 1, text: unreachable },
    { name: "signed in", shows: "nav .nav", goMe: 1 },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const ctx = await open(browser, { state: c.state, calls: c.calls });
      await ctx.page.waitForSelector(c.shows);
      assert.equal(ctx.count("goMe"), c.goMe);
      if (c.alert !== undefined) {
        const alerts = await ctx.page.locator('[role="alert"]').allInnerTexts();
        assert.deepEqual(alerts, c.alert === null ? [] : [c.alert]);
      }
      if (c.text) assert.match(await ctx.text("#app"), new RegExp(c.text));
      await ctx.close();
    });
  }
});

test("the offline screen boots again every 15 seconds until the server answers", async () => {
  const ctx = await open(browser, { clock: true, calls: { goMe: fail(unreachable) } });
  const { page } = ctx;
  await page.waitForSelector("#offRetry");
  assert.match(await ctx.text("#app"), /No connection right now/);
  assert.equal(ctx.count("goState"), 1);

  await page.clock.runFor(14900);
  assert.equal(ctx.count("goState"), 1);
  await page.clock.runFor(200);
  await ctx.called("goMe", 2);
  await page.waitForSelector("#offRetry");

  // The server is back: the next retry opens the shell with the same session.
  ctx.calls.goMe = () => member;
  await page.clock.runFor(15000);
  await page.waitForSelector("nav .nav");
  assert.equal(ctx.count("goState"), 3);
  assert.equal(ctx.count("goLogin"), 0);
  await ctx.close();
});

test("the retry button stops the pending retry before booting", async () => {
  const ctx = await open(browser, { clock: true, calls: { goMe: fail(unreachable) } });
  const { page } = ctx;
  await page.waitForSelector("#offRetry");
  await page.clock.runFor(5000);
  // Hold the next state answer so that only a leftover timer could boot.
  const state = held();
  ctx.calls.goState = state;
  await page.click("#offRetry");
  await ctx.called("goState", 2);
  await page.clock.runFor(30000);
  assert.equal(ctx.count("goState"), 2);
  state.release({ ...ctx.program });
  await ctx.called("goMe", 2);
  await ctx.close();
});

test("the change-server button stops the retry and shows the server screen", async () => {
  const ctx = await open(browser, { clock: true, calls: { goMe: fail(unreachable) } });
  const { page } = ctx;
  await page.waitForSelector("#offSrv");
  await page.clock.runFor(5000);
  await page.click("#offSrv");
  await page.waitForSelector("#srv");
  await page.clock.runFor(60000);
  assert.equal(ctx.count("goState"), 1);
  assert.equal(await page.inputValue("#srv"), ctx.program.server);
  await ctx.close();
});

test("a retry that fails after the user opened the server screen leaves it as it is", async () => {
  const ctx = await open(browser, { clock: true, calls: { goMe: fail(unreachable) } });
  const { page } = ctx;
  await page.waitForSelector("#offSrv");
  const me = held();
  ctx.calls.goMe = me;
  await page.clock.runFor(15100);
  await ctx.called("goMe", 2);
  await page.click("#offSrv");
  await page.fill("#srv", "https://other.example");
  me.reject(unreachable);
  await ctx.answered("goMe", 2);
  assert.equal(await page.inputValue("#srv"), "https://other.example");
  assert.equal(await page.locator("#offRetry").count(), 0);
  // Nor did the failed run arm a retry of its own.
  await page.clock.runFor(60000);
  assert.equal(ctx.count("goState"), 2);
  await ctx.close();
});

test("a retry that fails after a newer one started leaves no retry to run in the shell", async () => {
  const ctx = await open(browser, { clock: true, calls: { goMe: fail(unreachable) } });
  const { page } = ctx;
  await page.waitForSelector("#offRetry");
  const byTimer = held(), byButton = held();
  const answers = [byTimer, byButton];
  ctx.calls.goMe = () => answers.shift()();
  await page.clock.runFor(15100);
  await ctx.called("goMe", 2);
  await page.click("#offRetry");
  await ctx.called("goMe", 3);
  // The older run fails first, the newer one then finds the server back.
  byTimer.reject(unreachable);
  await ctx.answered("goMe", 2);
  byButton.release(member);
  await page.waitForSelector("nav .nav");
  await page.clock.runFor(60000);
  assert.equal(ctx.count("goState"), 3);
  assert.equal(await page.locator("#offRetry").count(), 0);
  assert.equal(await page.locator("nav .nav").count() > 0, true);
  await ctx.close();
});

test("a rejected address keeps the saved one in the field", async () => {
  const saved = "https://play.glimmerholm.example";
  const ctx = await open(browser, { state: { server: saved, signedIn: false },
    calls: { goServerSet: fail("Please use https://") } });
  const { page } = ctx;
  await page.waitForSelector("#lgSrv");
  await page.click("#lgSrv");
  await page.waitForSelector("#srv");
  assert.equal(await page.inputValue("#srv"), saved);
  assert.equal(await page.getAttribute("#srv", "placeholder"), "https://…");

  await page.fill("#srv", "http://other.example");
  await page.click("#srvSave");
  await page.waitForSelector('[role="alert"]');
  assert.equal(await ctx.text('[role="alert"]'), "Please use https://");
  assert.deepEqual(ctx.log.find((c) => c.name === "goServerSet").args, ["http://other.example"]);
  assert.equal(await page.inputValue("#srv"), saved);
  assert.equal(ctx.count("goState"), 1);

  // Cancel goes back through boot without saving.
  await page.click("#srvCancel");
  await page.waitForSelector("#lgGo");
  assert.equal(ctx.count("goState"), 2);
  assert.equal(ctx.count("goServerSet"), 1);
  await ctx.close();
});

test("a saved address boots again; without one there is nothing to cancel", async () => {
  const ctx = await open(browser, { state: { server: "", signedIn: false } });
  ctx.calls.goServerSet = ([address]) => { ctx.program.server = address.trim(); return null; };
  const { page } = ctx;
  await page.waitForSelector("#srv");
  assert.equal(await page.locator("#srvCancel").count(), 0);
  assert.equal(await page.inputValue("#srv"), "");
  // The field's text goes to the program as typed; trimming is the program's.
  await page.fill("#srv", "  https://new.example/ ");
  await page.press("#srv", "Enter");
  await page.waitForSelector("#lgGo");
  assert.deepEqual(ctx.log.find((c) => c.name === "goServerSet").args, ["  https://new.example/ "]);
  assert.match(await ctx.text("#app"), /https:\/\/new\.example/);
  await ctx.close();
});

test("aborting a sign-in brings the sign-in screen back with the program's message", async () => {
  let cancel;
  const ctx = await open(browser, { state: { signedIn: false }, calls: {
    goLogin: () => new Promise((_, reject) => { cancel = () => reject(new Error("Sign-in cancelled")); }),
    goLoginAbort: () => { cancel(); return null; },
  } });
  const { page } = ctx;
  await page.waitForSelector("#lgGo");
  await page.click("#lgGo");
  await ctx.called("goLogin");
  assert.equal(await page.isDisabled("#lgGo"), true);
  assert.equal(await ctx.text("#lgGo"), "Please confirm in the browser …");
  await page.click("#lgAbort");
  await page.waitForSelector('[role="alert"]');
  assert.equal(await ctx.text('[role="alert"]'), "Sign-in cancelled");
  assert.equal(await page.isEnabled("#lgGo"), true);
  assert.equal(await page.locator("#lgAbort").count(), 0);
  assert.equal(ctx.count("goLoginAbort"), 1);
  await ctx.close();
});

test("a sign-in that ends after the user moved on draws nothing over the new screen", async (t) => {
  const cases = [
    { name: "cancelled on the server screen",
      move: async (page) => {
        await page.click("#lgSrv");
        await page.fill("#srv", "https://other.example");
      },
      end: (first) => first.reject("Sign-in cancelled"),
      check: async (ctx) => {
        assert.equal(await ctx.page.inputValue("#srv"), "https://other.example");
        assert.equal(await ctx.page.locator("#lgGo").count(), 0);
      } },
    { name: "cancelled by a new sign-in after a language change",
      move: async (page, ctx) => {
        await page.click("#lgLang");
        await page.waitForFunction(() => document.querySelector("#lgGo").innerText.includes("Mit Discord anmelden"));
        // The program ends the older wait when a newer sign-in starts.
        await page.click("#lgGo");
        await ctx.called("goLogin", 2);
      },
      end: (first) => first.reject("Anmeldung abgebrochen"),
      check: async (ctx) => {
        assert.equal(await ctx.page.isDisabled("#lgGo"), true);
        assert.equal(await ctx.text("#lgGo"), "Bitte im Browser bestätigen …");
        assert.equal(await ctx.page.locator("#lgAbort").count(), 1);
        assert.equal(await ctx.page.locator('[role="alert"]').count(), 0);
      } },
    { name: "confirmed after a language change",
      move: async (page) => {
        await page.click("#lgLang");
        await page.waitForFunction(() => document.querySelector("#lgGo").innerText.includes("Mit Discord anmelden"));
      },
      end: (first, ctx) => { ctx.program.signedIn = true; first.release(member); },
      check: async (ctx) => {
        await ctx.page.waitForSelector("nav .nav");
        assert.match(await ctx.text("nav"), /Ann/);
      } },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const logins = [held(), held()];
      const ctx = await open(browser, { state: { signedIn: false }, calls: { goLogin: () => logins.shift()() } });
      const { page } = ctx;
      await page.waitForSelector("#lgGo");
      const first = logins[0];
      await page.click("#lgGo");
      await ctx.called("goLogin");
      await c.move(page, ctx);
      c.end(first, ctx);
      await ctx.answered("goLogin", 1);
      await c.check(ctx);
      await ctx.close();
    });
  }
});

test("a sign-in opens the shell with the member", async () => {
  const ctx = await open(browser, { state: { signedIn: false }, calls: {
    goLogin: () => { ctx.program.signedIn = true; return { ...member, name: "Björn <3" }; },
  } });
  const { page } = ctx;
  await page.waitForSelector("#lgGo");
  await page.click("#lgGo");
  await page.waitForSelector("nav .nav");
  assert.equal(ctx.count("goState"), 2);
  assert.match(await ctx.text("nav"), /Björn <3/);
  assert.equal(ctx.count("goMe"), 0);
  await ctx.close();
});

test("the language button saves the whole record and redraws in the other language", async () => {
  // Start from the signed-out screen so that the message must survive the redraw.
  const ctx = await open(browser, { state: { settings: { contrast: true } }, calls: { goMe: fail("signed_out") } });
  const { page } = ctx;
  await page.waitForSelector('[role="alert"]');
  const before = { ...ctx.program.settings };
  assert.equal(await ctx.text("#lgLang"), "Deutsch");
  await page.click("#lgLang");
  await page.waitForFunction(() => document.querySelector("#lgGo").innerText.includes("Mit Discord anmelden"));
  const saved = ctx.log.find((c) => c.name === "goSettingsSave").args[0];
  assert.deepEqual(saved, { ...before, lang: "de" });
  assert.equal(await ctx.text("#lgLang"), "English");
  assert.equal(await page.getAttribute("html", "lang"), "de");
  assert.equal(await ctx.text('[role="alert"]'), "You were signed out – please sign in again.");

  // A failed save leaves the screen as it is.
  ctx.calls.goSettingsSave = fail("Cannot write the settings");
  await page.click("#lgLang");
  await ctx.called("goSettingsSave", 2);
  await page.waitForTimeout(100);
  assert.equal(await ctx.text("#lgLang"), "English");
  assert.match(await ctx.text("#lgGo"), /Mit Discord anmelden/);
  await ctx.close();
});

test("the sign-in links open the chat invite and the server screen", async () => {
  const ctx = await open(browser, { state: { signedIn: false } });
  const { page } = ctx;
  await page.waitForSelector("#lgJoin");
  await page.click("#lgJoin");
  const call = await ctx.called("goOpen");
  assert.match(call.args[0], /^https:\/\//);
  assert.equal(call.args[0], await page.evaluate(() => DISCORD));
  await page.click("#lgSrv");
  await page.waitForSelector("#srvCancel");
  await ctx.close();
});

test("a double click on a button of these screens makes its call once", async (t) => {
  const signedOut = { state: { signedIn: false } };
  const cases = [
    { name: "chat invite", opts: signedOut, sel: "#lgJoin", call: "goOpen" },
    { name: "language", opts: signedOut, sel: "#lgLang", call: "goSettingsSave" },
    { name: "abort of a sign-in", opts: { ...signedOut, calls: { goLogin: () => new Promise(() => {}) } },
      before: (page) => page.click("#lgGo"), sel: "#lgAbort", call: "goLoginAbort" },
    { name: "retry of the offline screen", opts: { calls: { goMe: fail(unreachable) } }, sel: "#offRetry", call: "goState" },
    { name: "cancel of the server screen", opts: signedOut, before: (page) => page.click("#lgSrv"), sel: "#srvCancel",
      call: "goState" },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const ctx = await open(browser, c.opts);
      await ctx.page.waitForSelector("#lgGo, #offRetry");
      if (c.before) await c.before(ctx.page);
      await ctx.page.waitForSelector(c.sel);
      assert.equal(await ctx.pressTwice(c.sel, c.call), 1);
      await ctx.close();
    });
  }
});

test("an update shows its button on the sign-in and offline screens", async () => {
  const info = { newer: true, version: "0.15.0", mine: "0.14.0", changes: [] };
  for (const c of [{ state: { signedIn: false }, shows: "#lgGo" },
    { calls: { goMe: fail(unreachable) }, shows: "#offRetry" }]) {
    const ctx = await open(browser, { state: c.state, calls: { goUpdateInfo: info, ...c.calls } });
    await ctx.page.waitForSelector("#upd:not([hidden])");
    await ctx.page.waitForSelector(c.shows);
    assert.equal(await ctx.text("#upd"), "⬆ Update 0.15.0");
    await ctx.close();
  }
  // Without an update the button stays hidden.
  const ctx = await open(browser, { state: { signedIn: false } });
  await ctx.called("goUpdateInfo");
  await ctx.page.waitForSelector("#upd", { state: "attached" });
  assert.equal(await ctx.page.isHidden("#upd"), true);
  await ctx.close();
});

test("failed ends the session only on signed_out", async () => {
  const ctx = await open(browser);
  const { page } = ctx;
  await page.waitForSelector("nav .nav");
  const other = await page.evaluate(() => failed(new Error("The server cannot be reached")));
  assert.equal(other, false);
  assert.equal(await page.locator("nav .nav").count() > 0, true);

  const ended = await page.evaluate(() => {
    window.refreshed = false;
    S.timer = setTimeout(() => { window.refreshed = true; }, 50);
    return failed(new Error("signed_out"));
  });
  assert.equal(ended, true);
  await page.waitForSelector("#lgGo");
  assert.equal(await page.locator("nav .nav").count(), 0);
  assert.equal(await ctx.text('[role="alert"]'), "You were signed out – please sign in again.");
  await page.waitForTimeout(150);
  assert.deepEqual(await page.evaluate(() => [S.me, window.refreshed]), [null, false]);
  assert.equal(await page.evaluate(() => failed(null)), false);
  await ctx.close();
});

test("avatar shows the chat picture only for a well-formed hash", async () => {
  const ctx = await open(browser, { state: { signedIn: false } });
  const cases = [
    [{ name: "ann", discord: "1234", avatar: "a1b2c3d4_ff" }, /^<img alt="" src="https:\/\/[^/"]+\/avatars\/1234\/a1b2c3d4_ff\.png\?size=80">$/],
    [{ name: "ann", discord: "12\"34", avatar: "a".repeat(64) }, /\/avatars\/12&quot;34\/a{64}\.png\?size=80"/],
    [{ name: "ann", discord: "1234", avatar: "A1B2C3D4" }, "A"],
    [{ name: "ann", discord: "1234", avatar: "a1b2c3d" }, "A"],
    [{ name: "ann", discord: "1234", avatar: "a".repeat(65) }, "A"],
    [{ name: "ann", discord: "", avatar: "a1b2c3d4" }, "A"],
    [{ name: "ann", avatar: "" }, "A"],
    [{ name: "<ö>" }, "&lt;"],
    [{ name: "öl" }, "Ö"],
    [{ name: "" }, "?"],
    [{}, "?"],
  ];
  for (const [m, want] of cases) {
    const got = await ctx.page.evaluate((rec) => avatar(rec), m);
    if (want instanceof RegExp) assert.match(got, want, JSON.stringify(m));
    else assert.equal(got, want, JSON.stringify(m));
  }
  await ctx.close();
});
