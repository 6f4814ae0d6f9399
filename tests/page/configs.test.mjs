// The config dialogs on the assembled page: the list of free configs opened
// from the game page, the editor's form and text paths, what exactly goes to
// goCfgSave and goCfgReset, errors, the list's fresh state after a save or a
// reset, one list per click and none once the player has left, escaping of
// everything that comes from a file, and both languages.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, open, fail, held } from "./harness.mjs";

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const NUL = "\u0000";

function vh(cfgs) {
  return {
    id: "vh-main", label: "Ashlands", game: "Valheim", steam: "892970", state: "running", players: 2, maxPlayers: 10,
    address: "203.0.113.10:2456", join: "", noEac: false, modded: true, connect: true, connectFolder: "",
    color: "#2f5d7c", button: "#f2a65a", mods: [],
    ts: [{ owner: "denikson", name: "BepInExPack_Valheim", version: "5.4.2202", pack: true }],
    cfgs: cfgs.map(([name, free]) => ({ name, free, sha: "0".repeat(64), size: 10 })),
    desc: "", changelog: [], modList: [], modsBytes: 0, map: false, bases: false,
  };
}

const readyPlan = { needed: true, ready: true, load: 0, bytes: 0, remove: 0, gameDir: "/games/valheim", noGame: false, other: "" };

// The page with the game in the library; calls answer the config calls.
async function openPage(g, calls = {}, lang = "en") {
  const ctx = await open(browser, { lang, calls: { goGames: () => [g], goModsPlan: () => readyPlan, goBanner: () => "", ...calls } });
  await ctx.page.waitForSelector(`.gcard[data-gh="${g.id}"]`);
  return ctx;
}

// The game page, then its settings button: the list dialog.
async function openList(g, calls, lang) {
  const ctx = await openPage(g, calls, lang);
  await ctx.page.click(`.gcard[data-gh="${g.id}"] > .ghead`);
  await ctx.page.click("#mCfg");
  await ctx.page.waitForSelector(".dlg #cfgList");
  return ctx;
}

// Runs a dialog function in the page; its answer lands in window.__res.
async function run(ctx, fn, ...args) {
  await ctx.page.evaluate(([f, a]) => {
    window.__res = "open";
    window[f](...a).then((v) => { window.__res = v === undefined ? "done" : v; });
  }, [fn, args]);
}
async function answer(ctx) {
  await ctx.page.waitForFunction(() => window.__res !== "open");
  return ctx.page.evaluate(() => window.__res);
}

async function editor(g, read, calls = {}, lang = "en") {
  const ctx = await openPage(g, { goCfgRead: read, ...calls }, lang);
  await run(ctx, "cfgEditDlg", g, "x.cfg");
  await ctx.page.waitForSelector(".dlg .cfgbtns");
  return ctx;
}

const rowsOf = (page) => page.$$eval("#cfgList .cfgrow", (bs) => bs.map((b) =>
  [b.querySelector(".cfgname").textContent, b.querySelector(".tag").textContent]));
const toasts = (page) => page.locator(".toast").allInnerTexts();
const notInProfile = "The config is not in the profile yet – “Install” or “Play” once";

test("the list shows free configs with their state and finds them by name", async (t) => {
  const rows = [
    { name: "Loot.cfg", free: true, have: true, changed: false },
    { name: "big/LOOTtables.json", free: true, have: true, changed: true },
    { name: "missing.CFG", free: true, have: false, changed: false },
    { name: "lootlocked.cfg", free: false, have: true, changed: false },
  ];
  const g = vh(rows.map((r) => [r.name, r.free]));
  const ctx = await openList(g, { goCfgList: () => rows, goCfgRead: fail(notInProfile) });
  const { page } = ctx;
  assert.deepEqual((await ctx.called("goCfgList")).args, [g]);
  const q = page.locator("#cfgQ");
  assert.deepEqual([await q.getAttribute("placeholder"), await q.getAttribute("autocomplete"),
    await q.getAttribute("spellcheck")], ["Search …", "off", "false"]);
  const searches = [
    ["", [["Loot", "as on the server"], ["big/LOOTtables.json", "changed by you"], ["missing", "not installed yet"]]],
    ["loot", [["Loot", "as on the server"], ["big/LOOTtables.json", "changed by you"]]],
    ["  LoOT ", [["Loot", "as on the server"], ["big/LOOTtables.json", "changed by you"]]],
    ["locked", []],
  ];
  for (const [query, want] of searches) {
    await t.test(`search ${JSON.stringify(query)}`, async () => {
      await q.fill(query);
      assert.deepEqual(await rowsOf(page), want);
      assert.equal(await page.locator("#cfgList .cfgnone").count(), want.length ? 0 : 1);
      if (!want.length) assert.equal(await ctx.text("#cfgList"), "–");
    });
  }
  await t.test("a config not in the profile yet: the program's message as a toast", async () => {
    await q.fill("missing");
    await page.click("#cfgList .cfgrow");
    assert.deepEqual((await ctx.called("goCfgRead")).args, [g, "missing.CFG"]);
    await page.waitForSelector(".toast");
    assert.deepEqual(await toasts(page), [notInProfile]);
    assert.equal(await page.locator(".dlg").count(), 0);
    assert.equal(ctx.count("goCfgList"), 1);
  });
  await ctx.close();
});

test("only locked configs: no button, and the list shows –; a failing list is a toast", async () => {
  const g = vh([["a.cfg", false], ["b.cfg", false]]);
  const ctx = await openPage(g, { goCfgList: () => [{ name: "a.cfg", free: false, have: true, changed: false },
    { name: "b.cfg", free: false, have: false, changed: false }] });
  const { page } = ctx;
  await page.click(`.gcard[data-gh="${g.id}"] > .ghead`);
  await page.waitForSelector("#gMods .row + *");
  assert.equal(await page.locator("#mCfg").count(), 0);
  await run(ctx, "cfgListDlg", g);
  await page.waitForSelector(".dlg #cfgList");
  assert.equal(await ctx.text("#cfgList"), "–");
  await page.click(".dlg [data-close]");
  assert.equal(await answer(ctx), "done");

  ctx.calls.goCfgList = fail("The server cannot be reached right now.");
  await run(ctx, "cfgListDlg", g);
  assert.equal(await answer(ctx), "done");
  assert.deepEqual(await toasts(page), ["The server cannot be reached right now."]);
  assert.equal(await page.locator(".dlg").count(), 0);
  await ctx.close();
});

// Eight settings of every kind, in three sections.
const eight = [
  { section: "General", key: "AllowOres", value: "True", type: "Boolean", default: "false", desc: "Lets ores pass." },
  { section: "General", key: "Quiet", value: "false" },
  { section: "General", key: "MaxDistance", value: "8000", type: "Int32", default: "0", min: "0", max: "20000",
    desc: "Longest distance.\nIn metres." },
  { section: "Look", key: "Glow", value: "Amber", type: "GlowColour", choices: ["Blue", "Green", "Violet"], default: "Blue" },
  { section: "Look", key: "Effects", value: "Sparks, Sound", type: "PortalEffects", choices: ["None", "Sparks", "Sound"],
    multi: true },
  { section: "Look", key: "Name", value: "Portal", type: "String" },
  { section: "Sync", key: "Rate", value: "5", type: "Int32", desc: "Ticks per second. [Synced with Server]", min: "1", max: "9" },
  { section: "Sync", key: "Local", value: "1", type: "Int32", desc: "Own value. [Not Synced with Server]" },
];

// What the form shows of each setting block.
const blocksOf = (page) => page.$$eval(".dlg .cfgf", (bs) => bs.map((b) => {
  const f = b.querySelector("input, select");
  return {
    key: b.querySelector("label").textContent,
    tag: b.querySelector(".tag") ? b.querySelector(".tag").textContent : "",
    field: f.tagName === "SELECT" ? Array.from(f.options).map((o) => (o.selected ? "*" : "") + o.value + "=" + o.textContent).join("|")
      : "input:" + f.value + (f.getAttribute("inputmode") ? ":" + f.getAttribute("inputmode") : ""),
    disabled: f.disabled,
    hint: b.querySelector(".hint") ? b.querySelector(".hint").innerText : "",
  };
}));

test("a BepInEx file becomes a form: fields by kind, hints, and what a save sends", async (t) => {
  const g = vh([["x.cfg", true]]);
  const ctx = await editor(g, () => ({ name: "x.cfg", free: true, changed: false, entries: eight }),
    { goCfgSave: () => null, goCfgList: () => [] });
  const { page } = ctx;
  assert.equal(await ctx.text(".dlg h2"), "x");
  assert.equal(await page.locator("#cfgKeyQ").count(), 0);
  assert.deepEqual(await page.$$eval(".dlg .cfgsec", (hs) => hs.map((h) => h.textContent)), ["General", "Look", "Sync"]);
  assert.deepEqual(await blocksOf(page), [
    { key: "AllowOres", tag: "", field: "*true=On|false=Off", disabled: false, hint: "Lets ores pass.\nDefault: false" },
    { key: "Quiet", tag: "", field: "true=On|*false=Off", disabled: false, hint: "" },
    { key: "MaxDistance", tag: "", field: "input:8000:decimal", disabled: false,
      hint: "Longest distance.\nIn metres.\nAllowed: 0 to 20000\nDefault: 0" },
    { key: "Glow", tag: "", field: "Blue=Blue|Green=Green|Violet=Violet|*Amber=Amber", disabled: false, hint: "Default: Blue" },
    { key: "Effects", tag: "", field: "input:Sparks, Sound", disabled: false,
      hint: "Several possible, separated by commas: None, Sparks, Sound" },
    { key: "Name", tag: "", field: "input:Portal", disabled: false, hint: "" },
    { key: "Rate", tag: "set by the server", field: "input:5", disabled: true, hint: "Ticks per second. [Synced with Server]" },
    { key: "Local", tag: "", field: "input:1", disabled: false, hint: "Own value. [Not Synced with Server]" },
  ]);
  const inputAttrs = await page.$$eval(".dlg .cfgf input:not([disabled])", (is) => is.map((i) =>
    i.getAttribute("autocomplete") + "/" + i.getAttribute("spellcheck")));
  assert.deepEqual([...new Set(inputAttrs)], ["off/false"]);

  await t.test("untouched: only the Boolean written True goes back, as true", async () => {
    await page.click(".dlg [data-save]");
    const call = await ctx.called("goCfgSave");
    assert.deepEqual(call.args, [g, "x.cfg", { ["General" + NUL + "AllowOres"]: "true" }, null]);
    assert.equal(await answer(ctx), true);
    assert.deepEqual(await toasts(page), ["Saved – applies at the next start of Valheim"]);
  });

  await t.test("changed fields go back trimmed; the synced one cannot change", async () => {
    await run(ctx, "cfgEditDlg", g, "x.cfg");
    await page.waitForSelector(".dlg .cfgbtns");
    await page.selectOption("#cfgF1", "true");
    await page.fill("#cfgF2", "  1234 ");
    await page.selectOption("#cfgF3", "Green");
    await page.fill("#cfgF4", " Sparks ,Sound\t");
    await page.fill("#cfgF5", "");
    await page.fill("#cfgF7", " 2 ");
    await page.evaluate(() => { document.querySelector("#cfgF6").value = "9"; });
    await page.click(".dlg [data-save]");
    const call = await ctx.called("goCfgSave", 2);
    assert.deepEqual(call.args[2], {
      ["General" + NUL + "AllowOres"]: "true", ["General" + NUL + "Quiet"]: "true", ["General" + NUL + "MaxDistance"]: "1234",
      ["Look" + NUL + "Glow"]: "Green", ["Look" + NUL + "Effects"]: "Sparks ,Sound", ["Look" + NUL + "Name"]: "",
      ["Sync" + NUL + "Local"]: "2",
    });
    assert.equal(await answer(ctx), true);
  });
  await ctx.close();
});

test("nothing changed in a form: no call, still saved", async () => {
  const g = vh([["x.cfg", true]]);
  const entries = [{ section: "A", key: "On", value: "true", type: "Boolean" }, { section: "A", key: "N", value: "3" }];
  const ctx = await editor(g, () => ({ name: "x.cfg", free: true, changed: true, entries }), { goCfgSave: () => null });
  await ctx.page.click(".dlg [data-save]");
  assert.equal(await answer(ctx), true);
  assert.deepEqual(await toasts(ctx.page), ["Saved – applies at the next start of Valheim"]);
  assert.equal(ctx.count("goCfgSave"), 0);
  await ctx.close();
});

test("nine settings bring the filter; it hides blocks and, while set, every section heading", async (t) => {
  const g = vh([["x.cfg", true]]);
  const nine = [...eight, { section: "Sync", key: "Port", value: "2456", type: "Int32" }];
  const ctx = await editor(g, () => ({ name: "x.cfg", free: true, changed: false, entries: nine }));
  const { page } = ctx;
  const q = page.locator("#cfgKeyQ");
  assert.equal(await q.getAttribute("placeholder"), "Search setting …");
  const shown = () => page.$$eval(".dlg .cfgf", (bs) => bs.filter((b) => b.offsetParent !== null)
    .map((b) => b.querySelector("label").textContent));
  const heads = () => page.$$eval(".dlg .cfgsec", (hs) => hs.filter((h) => h.offsetParent !== null).length);
  const all = nine.map((e) => e.key);
  const cases = [
    ["maxdist", ["MaxDistance"]],
    ["VIOLET", ["Glow"]],
    ["set by the server", ["Rate"]],
    ["allowed: 0 to", ["MaxDistance"]],
    ["  port ", ["Port"]],
    ["nothing like it", []],
    ["   ", all],
  ];
  for (const [query, want] of cases) {
    await t.test(JSON.stringify(query), async () => {
      await q.fill(query);
      assert.deepEqual(await shown(), want);
      assert.equal(await heads(), query.trim() ? 0 : 3);
    });
  }
  await ctx.close();
});

test("a file without settings is one text, sent whole and untrimmed", async (t) => {
  const g = vh([["x.cfg", true]]);
  const cases = [
    { name: "edited", text: "\n  {\"colours\": {}}  \n\n", edit: (v) => v + "  // mine\t", want: (v) => v + "  // mine\t" },
    // CR LF line ends survive an unchanged save, so the file keeps its bytes.
    { name: "CR LF unchanged", text: "a = 1\r\nb = 2\r\n", edit: null, want: () => "a = 1\r\nb = 2\r\n" },
    { name: "CR LF edited", text: "a = 1\r\nb = 2\r\n", edit: (v) => v + "c = 3\n", want: () => "a = 1\r\nb = 2\r\nc = 3\r\n" },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const ctx = await editor(g, () => ({ name: "x.cfg", free: true, changed: false, text: c.text }), { goCfgSave: () => null });
      const { page } = ctx;
      const area = page.locator("#cfgText");
      assert.equal(await area.inputValue(), c.text.replace(/\r\n/g, "\n"));
      assert.equal(await area.getAttribute("spellcheck"), "false");
      const [h, win] = await page.evaluate(() => [document.querySelector("#cfgText").offsetHeight, innerHeight]);
      assert.ok(h >= 0.45 * win - 1, `${h} of ${win}`);
      if (c.edit) await area.fill(c.edit(await area.inputValue()));
      await page.click(".dlg [data-save]");
      const call = await ctx.called("goCfgSave");
      assert.deepEqual(call.args, [g, "x.cfg", {}, c.want(c.text.replace(/\r\n/g, "\n"))]);
      assert.equal(await answer(ctx), true);
      await ctx.close();
    });
  }
});

test("reset only for a changed config; failures stay in the dialog with the input", async (t) => {
  const g = vh([["x.cfg", true]]);
  const entries = [{ section: "A", key: "N", value: "3" }];
  for (const changed of [false, true]) {
    await t.test(`changed ${changed}`, async () => {
      const ctx = await editor(g, () => ({ name: "x.cfg", free: true, changed, entries }));
      assert.equal(await ctx.page.locator(".dlg [data-reset]").isDisabled(), !changed);
      assert.equal(await ctx.text(".dlg h2 + p"), changed
        ? "You changed this config – updates from the server no longer change it."
        : "As on the server. Once you change something, your version stays.");
      await ctx.page.click(".dlg [data-no]");
      assert.equal(await answer(ctx), false);
      await run(ctx, "cfgEditDlg", g, "x.cfg");
      await ctx.page.waitForSelector(".dlg .cfgbtns");
      await ctx.page.keyboard.press("Escape");
      assert.equal(await answer(ctx), null);
      await ctx.close();
    });
  }
  await t.test("a failed save, then a failed reset, then a reset", async () => {
    const ctx = await editor(g, () => ({ name: "x.cfg", free: true, changed: true, entries }),
      { goCfgSave: fail("A value must not contain a line break"), goCfgReset: fail("x.cfg: download failed") });
    const { page } = ctx;
    await page.fill("#cfgF0", "77");
    await page.click(".dlg [data-save]");
    await page.waitForSelector("#cfgErr .err");
    assert.equal(await ctx.text("#cfgErr"), "A value must not contain a line break");
    assert.equal(await page.inputValue("#cfgF0"), "77");
    assert.equal(await page.locator(".dlg [data-save]").isEnabled(), true);

    await page.click(".dlg [data-reset]");
    await ctx.called("goCfgReset");
    await page.waitForFunction(() => document.querySelector("#cfgErr").textContent === "x.cfg: download failed");
    assert.equal(await page.inputValue("#cfgF0"), "77");
    assert.equal(await page.locator(".dlg [data-reset]").isEnabled(), true);
    assert.equal(await page.evaluate(() => window.__res), "open");

    ctx.calls.goCfgReset = () => null;
    await page.click(".dlg [data-reset]");
    assert.equal(await answer(ctx), true);
    assert.deepEqual((await ctx.called("goCfgReset", 2)).args, [g, "x.cfg"]);
    assert.deepEqual(await toasts(page), ["Reset"]);
    await ctx.close();
  });
});

test("an ended session leads to the sign-in screen from the list and from the editor", async (t) => {
  const g = vh([["x.cfg", true]]);
  const read = () => ({ name: "x.cfg", free: true, changed: true, entries: [{ section: "A", key: "N", value: "3" }] });
  for (const where of ["goCfgList", "goCfgSave", "goCfgReset"]) {
    await t.test(where, async () => {
      const ctx = await openPage(g, { goCfgList: () => [{ name: "x.cfg", free: true, have: true, changed: true }],
        goCfgRead: read, goCfgSave: () => null, goCfgReset: () => null, [where]: fail("signed_out") });
      const { page } = ctx;
      await page.click(`.gcard[data-gh="${g.id}"] > .ghead`);
      await page.click("#mCfg");
      if (where !== "goCfgList") {
        await page.click("#cfgList .cfgrow");
        await page.fill("#cfgF0", "4");
        await page.click(where === "goCfgSave" ? ".dlg [data-save]" : ".dlg [data-reset]");
      }
      await page.waitForSelector("#lgGo");
      assert.equal(await page.locator(".dlg").count(), 0);
      assert.equal(await page.locator(".toast").count(), 0);
      await ctx.close();
    });
  }
});

test("after a save or a reset the list opens again with the new state", async () => {
  const g = vh([["farm.cfg", true]]);
  let changed = false;
  const ctx = await openList(g, {
    goCfgList: () => [{ name: "farm.cfg", free: true, have: true, changed }],
    goCfgRead: () => ({ name: "farm.cfg", free: true, changed, entries: [{ section: "Grid", key: "Spacing", value: "0.75" }] }),
    goCfgSave: () => { changed = true; return null; },
    goCfgReset: () => { changed = false; return null; },
  });
  const { page } = ctx;
  assert.deepEqual(await rowsOf(page), [["farm", "as on the server"]]);
  await page.click("#cfgList .cfgrow");
  await page.fill("#cfgF0", "1.5");
  await page.click(".dlg [data-save]");
  await ctx.called("goCfgList", 2);
  await page.waitForSelector(".dlg #cfgList .cfgrow");
  assert.deepEqual(await rowsOf(page), [["farm", "changed by you"]]);

  await page.click("#cfgList .cfgrow");
  await page.click(".dlg [data-reset]");
  await ctx.called("goCfgList", 3);
  await page.waitForSelector(".dlg #cfgList .cfgrow");
  assert.deepEqual(await rowsOf(page), [["farm", "as on the server"]]);
  assert.equal(await page.locator(".dlg").count(), 1);
  await page.keyboard.press("Escape");
  await page.waitForSelector(".dlg", { state: "detached" });
  assert.equal(ctx.count("goCfgList"), 3);
  await ctx.close();
});

test("a double click on the settings button opens one list", async () => {
  const g = vh([["a.cfg", true]]);
  const ctx = await openPage(g, { goCfgList: () => [{ name: "a.cfg", free: true, have: true, changed: false }] });
  const { page } = ctx;
  await page.click(`.gcard[data-gh="${g.id}"] > .ghead`);
  await page.waitForSelector("#mCfg");
  assert.equal(await ctx.pressTwice("#mCfg", "goCfgList"), 1);
  await page.waitForSelector(".dlg #cfgList");
  await page.waitForTimeout(100);
  assert.equal(await page.locator(".dlg-bg").count(), 1);
  await ctx.close();
});

test("a list or an editor whose call answers after the player left opens no dialog", async (t) => {
  const g = vh([["a.cfg", true]]);
  const rows = [{ name: "a.cfg", free: true, have: true, changed: false }];
  const cases = [
    { name: "list", call: "goCfgList", answer: rows, start: (page) => page.click("#mCfg") },
    { name: "editor", call: "goCfgRead", answer: { text: "x = 1" },
      start: async (page) => { await page.click("#mCfg"); await page.click(".dlg .cfgrow"); } },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const hold = held();
      const ctx = await openPage(g, { goCfgList: () => rows, [c.call]: hold });
      const { page } = ctx;
      await page.click(`.gcard[data-gh="${g.id}"] > .ghead`);
      await page.waitForSelector("#mCfg");
      await c.start(page);
      await ctx.called(c.call);
      await page.click('nav .nav[data-page="news"]');
      await page.waitForSelector(".nfilter");
      hold.release(c.answer);
      await ctx.answered(c.call);
      await page.waitForTimeout(100);
      assert.equal(await page.locator(".dlg-bg").count(), 0);
      await ctx.close();
    });
  }
});

test("everything from the file and the program is shown as text", async () => {
  const P = '<img src=x onerror="window.__pwned=1">';
  const name = P + ".cfg";
  const g = vh([[name, true]]);
  const entries = [
    { section: P, key: P, value: P, desc: P + "\n" + P, type: P, default: P, min: P, max: P },
    { section: P, key: "c" + P, value: "Blue", choices: [P, "Blue"] },
    { section: P, key: "m" + P, value: P, choices: [P], multi: true },
    { section: P, key: "s" + P, value: P, desc: "[Synced with Server] " + P },
    { section: P, key: "b", value: "true", type: "Boolean", desc: P },
  ];
  const ctx = await openList(g, {
    goCfgList: () => [{ name, free: true, have: true, changed: true }],
    goCfgRead: () => ({ name, free: true, changed: true, entries }),
    goCfgSave: fail(P),
  });
  const { page } = ctx;
  const clean = () => page.evaluate(() => [document.querySelectorAll(".dlg img").length, window.__pwned]);
  assert.deepEqual(await rowsOf(page), [[P, "changed by you"]]);
  await page.click("#cfgList .cfgrow");
  await page.waitForSelector(".dlg .cfgbtns");
  assert.equal(await ctx.text(".dlg h2"), P);
  assert.deepEqual(await clean(), [0, undefined]);
  const text = await ctx.text(".dlg");
  for (const part of [`Allowed: ${P} to ${P}`, `Default: ${P}`, `Several possible, separated by commas: ${P}`, P + "\n" + P]) {
    assert.ok(text.includes(part), part);
  }
  assert.deepEqual(await page.$$eval(".dlg .cfgf input", (is) => is.map((i) => i.value)), [P, P, P]);
  assert.deepEqual(await page.$$eval("#cfgF1 option", (os) => os.map((o) => o.value + "=" + o.textContent)), [`${P}=${P}`, "Blue=Blue"]);
  await page.fill("#cfgF0", "v");
  await page.click(".dlg [data-save]");
  await page.waitForSelector("#cfgErr .err");
  assert.equal(await ctx.text("#cfgErr"), P);
  assert.deepEqual((await ctx.called("goCfgSave")).args[2], { [P + NUL + P]: "v" });
  assert.deepEqual(await clean(), [0, undefined]);
  await page.click(".dlg [data-no]");

  // The text path and a failing read; cancel closed the list too.
  ctx.calls.goCfgRead = () => ({ name, free: true, changed: false, text: P });
  await page.click("#mCfg");
  await page.click("#cfgList .cfgrow");
  await page.waitForSelector("#cfgText");
  assert.equal(await page.inputValue("#cfgText"), P);
  await page.click(".dlg [data-no]");
  ctx.calls.goCfgRead = fail(P);
  await page.click("#mCfg");
  await page.click("#cfgList .cfgrow");
  await page.waitForSelector(".toast");
  assert.ok((await toasts(page)).includes(P));
  assert.deepEqual(await page.evaluate(() => [document.querySelectorAll("img[src=x]").length, window.__pwned]), [0, undefined]);
  await ctx.close();
});

test("both languages", async (t) => {
  const texts = {
    de: { head: "Mod-Einstellungen", tt: "Diese Configs hat das Team für dich freigegeben – deine Änderungen gelten nur bei dir und bleiben auch bei Updates erhalten.",
      states: ["wie auf dem Server", "von dir geändert", "noch nicht installiert"], close: "Schließen", search: "Suchen …",
      status: "Du hast diese Config geändert – Updates vom Server ändern sie nicht mehr.",
      field: "*true=An|false=Aus", hint: "Mehrere möglich, mit Komma getrennt: A, B\nErlaubt: 0 bis 9\nStandard: A",
      buttons: ["Auf Server-Stand zurücksetzen", "Abbrechen", "Speichern"], saved: "Gespeichert – gilt beim nächsten Start von Valheim" },
    en: { head: "Mod settings", tt: "The team released these configs for you – your changes only apply to you and stay through updates.",
      states: ["as on the server", "changed by you", "not installed yet"], close: "Close", search: "Search …",
      status: "You changed this config – updates from the server no longer change it.",
      field: "*true=On|false=Off", hint: "Several possible, separated by commas: A, B\nAllowed: 0 to 9\nDefault: A",
      buttons: ["Reset to the server's version", "Cancel", "Save"], saved: "Saved – applies at the next start of Valheim" },
  };
  for (const [lang, w] of Object.entries(texts)) {
    await t.test(lang, async () => {
      const g = vh([["a.cfg", true], ["b.cfg", true], ["c.cfg", true]]);
      const ctx = await openList(g, {
        goCfgList: () => [{ name: "a.cfg", free: true, have: true, changed: false },
          { name: "b.cfg", free: true, have: true, changed: true }, { name: "c.cfg", free: true, have: false, changed: false }],
        goCfgRead: () => ({ name: "b.cfg", free: true, changed: true, entries: [
          { section: "S", key: "On", value: "TRUE", type: "bool" },
          { section: "S", key: "M", value: "A", choices: ["A", "B"], multi: true, min: "0", max: "9", default: "A" }] }),
        goCfgSave: () => null,
      }, lang);
      const { page } = ctx;
      assert.equal(await ctx.text(".dlg h2"), w.head);
      assert.equal(await ctx.text(".dlg h2 + p"), w.tt);
      assert.equal(await page.getAttribute("#cfgQ", "placeholder"), w.search);
      assert.deepEqual((await rowsOf(page)).map((r) => r[1]), w.states);
      assert.equal(await ctx.text(".dlg [data-close]"), w.close);
      await page.click("#cfgList .cfgrow >> nth=1");
      await page.waitForSelector(".dlg .cfgbtns");
      assert.equal(await ctx.text(".dlg h2 + p"), w.status);
      const blocks = await blocksOf(page);
      assert.equal(blocks[0].field, w.field);
      assert.equal(blocks[1].hint, w.hint);
      assert.deepEqual(await page.$$eval(".dlg .cfgbtns .btn", (bs) => bs.map((b) => b.textContent)), w.buttons);
      await page.click(".dlg [data-save]");
      await page.waitForSelector(".toast");
      assert.deepEqual(await toasts(page), [w.saved]);
      await ctx.close();
    });
  }
});
