// The game page and the play flow: the progress dialog fed by the program's
// events, what each answer of goPlay and goInstall leads to, the foreign-mods
// question, the game-folder dialog, the one-flow-at-a-time rule, the page's
// refresh that waits for the player, and the escaping of everything the
// server sends.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, open, fail, held } from "./harness.mjs";

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const key = (c) => c.repeat(32);

// A 7 Days to Die server with a game-folder mod and two profile mods.
function horde(over = {}) {
  return {
    id: "7d-horde", label: "Horde Night", game: "7 Days to Die", steam: "251570", state: "running",
    players: 3, maxPlayers: 8, address: "203.0.113.20:26900", join: "", noEac: true, modded: true, connect: true,
    connectFolder: "GlimConnect", color: "#6b2f2f", button: "#e0533d",
    mods: [
      { folder: "GlimSplash", target: "game", key: key("a"), sha256: "", size: 220 * 1024 },
      { folder: "GlimConnect", target: "", key: key("b"), sha256: "", size: 40 * 1024 },
      { folder: "HordeNight", target: "", key: key("c"), sha256: "", size: 3 * 1048576 },
    ],
    ts: [], cfgs: [], desc: "Blood moon every **7th night**.", changelog: [], modList: [], modsBytes: 3407872,
    map: false, bases: false, ...over,
  };
}

const readyPlan = { needed: true, ready: true, load: 0, bytes: 0, remove: 0, gameDir: "/games/7dtd", noGame: false, other: "" };

// Opens the game page of the game through the library, as a player does.
async function openGame(opts, g) {
  const ctx = await open(browser, opts);
  await ctx.page.click(`.gcard[data-gh="${g.id}"] > .ghead`);
  await ctx.page.waitForSelector("#gHero");
  await ctx.page.waitForSelector("#gMods .row + *");
  return ctx;
}

function gameCalls(g, more = {}) {
  return { goGames: () => [g], goModsPlan: () => readyPlan, goBanner: () => "", goClipboardWrite: () => null, ...more };
}

async function toasts(page) {
  return page.locator(".toast").allInnerTexts();
}

test("the progress dialog follows the program's events", async () => {
  const g = horde();
  const play = held();
  const ctx = await openGame({ calls: gameCalls(g, { goPlay: play }) }, g);
  const { page } = ctx;
  await page.click("#gHero [data-play]");
  await page.waitForSelector("#pList", { state: "attached" });
  assert.equal(await ctx.text(".dlg h2"), "Almost there …");
  assert.equal(await ctx.text("#pTxt"), "Checking mods …");
  assert.equal(await page.getAttribute("#pBar", "aria-valuenow"), "0");
  const send = (ev) => page.evaluate((e) => modProgress(e), ev);
  const rows = () => page.$$eval("#pList [data-pm]", (rs) => rs.map((r) => [r.dataset.pm,
    r.querySelector(".pname").textContent, r.querySelector(".psize").textContent, r.querySelector(".pst").textContent,
    r.querySelector(".pbar > i").style.width]));

  // The game-folder part, then the profile part: the second list replaces the first.
  await send({ step: "remove", name: "OldMod" });
  assert.equal(await ctx.text("#pTxt"), "Removing OldMod …");
  await send({ step: "plan", total: 0, mods: [{ key: key("a"), name: "GlimSplash", size: 0, have: true }] });
  assert.deepEqual(await rows(), [[key("a"), "GlimSplash", "1 KB", "✔ already there", "100%"]]);
  await send({ step: "plan", total: 3 * 1048576 + 40 * 1024, mods: [
    { key: key("b"), name: "GlimConnect", size: 40 * 1024, have: true },
    { key: key("c"), name: "HordeNight", size: 3 * 1048576, have: false },
  ] });
  assert.deepEqual(await rows(), [
    [key("b"), "GlimConnect", "40 KB", "✔ already there", "100%"],
    [key("c"), "HordeNight", "3.0 MB", "waiting", "0%"],
  ]);
  assert.equal(await ctx.text("#pTxt"), "3.0 MB to load in total");

  await send({ step: "load", key: key("c"), name: "HordeNight", pct: 37, one: 40, n: 1, of: 1 });
  assert.equal(await ctx.text("#pTxt"), "Loading HordeNight (1/1) – 37 %");
  assert.equal(await page.getAttribute("#pBar", "aria-valuenow"), "37");
  assert.deepEqual((await rows())[1].slice(3), ["40 %", "40%"]);
  await send({ step: "unpack", key: key("c"), name: "HordeNight", n: 1, of: 1 });
  assert.equal(await ctx.text("#pTxt"), "Installing HordeNight (1/1) …");
  assert.deepEqual((await rows())[1].slice(3), ["installing …", "40%"]);
  await send({ step: "done", key: key("c"), name: "HordeNight" });
  assert.deepEqual((await rows())[1].slice(3), ["✔ done", "100%"]);
  assert.equal(await page.$eval(`[data-pm="${key("c")}"] .pbar`, (b) => b.classList.contains("full")), true);
  // The first row was untouched by the other mod's events.
  assert.deepEqual((await rows())[0].slice(3), ["✔ already there", "100%"]);
  await send({ step: "cfgs" });
  assert.equal(await ctx.text("#pTxt"), "Matching the configs …");

  play.release({ started: "profile" });
  await page.waitForSelector(".dlg-bg", { state: "detached" });
  assert.deepEqual(await toasts(page), ["The game starts with the mods and connects straight to the server."]);
  // Events after the dialog closed change nothing and break nothing.
  await send({ step: "done", key: key("c"), name: "HordeNight" });
  await ctx.close();
});

test("every answer of the flow ends in its own message", async (t) => {
  const cases = [
    { name: "install", g: horde(), plan: { ...readyPlan, ready: false, load: 1, bytes: 5 }, inst: true,
      answer: { installed: 3 }, toast: "Mods installed – ready to play." },
    { name: "modded, no connection mod", g: horde({ connect: false }), answer: { started: "modded" },
      toast: "The game starts with the mods – join the server in the game." },
    { name: "profile with connection mod", g: horde(), answer: { started: "profile" },
      toast: "The game starts with the mods and connects straight to the server." },
    { name: "copy", g: horde({ mods: [], noEac: false, modded: false, connect: false, join: "steam://x" }),
      answer: { started: "copy", address: "203.0.113.20:26900" }, toast: "Copied: 203.0.113.20:26900" },
    { name: "steam", g: horde({ join: "steam://connect/x" }), answer: { started: "steam" }, toast: "Game is starting …" },
    { name: "error", g: horde(), answer: fail("Valheim: cannot set up Valheim profiles yet"),
      toast: "Valheim: cannot set up Valheim profiles yet" },
    { name: "noeac with address", g: horde({ connect: false, modded: false }),
      answer: { started: "noeac", address: "<b>1.2.3.4</b>:26900" }, bold: "<b>1.2.3.4</b>:26900",
      dialog: "7 Days to Die starts without EasyAntiCheat (the server has it off). In the game “Join game” → “Connect to IP” – " +
        "the address <b>1.2.3.4</b>:26900 is copied already (Ctrl+V)." },
    { name: "noeac without address", g: horde({ connect: false, modded: false }), answer: { started: "noeac" }, bold: "“without EAC”",
      dialog: "Steam asks in a moment how 7 Days to Die should start: please choose “without EAC” (the server has " +
        "EasyAntiCheat off). Then join the server in the game." },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const call = typeof c.answer === "function" ? c.answer : () => c.answer;
      const ctx = await openGame({ calls: gameCalls(c.g, { goModsPlan: () => c.plan || readyPlan,
        goPlay: call, goInstall: call }) }, c.g);
      const { page } = ctx;
      const plans = ctx.count("goModsPlan");
      await page.click(`#gHero ${c.inst ? "[data-inst]" : "[data-play]"}`);
      await ctx.called(c.inst ? "goInstall" : "goPlay");
      assert.equal(ctx.count(c.inst ? "goPlay" : "goInstall"), 0);
      if (c.dialog) {
        await page.waitForSelector(".dlg [data-ok]");
        assert.equal(await ctx.text(".dlg p"), c.dialog);
        assert.deepEqual(await page.$$eval(".dlg p b", (b) => b.map((x) => x.textContent)), [c.bold]);
        // The flow waits until the dialog is closed.
        assert.equal(await page.evaluate(() => playing), true);
        await page.click(".dlg [data-ok]");
      } else {
        await page.waitForSelector(".toast");
        assert.deepEqual(await toasts(page), [c.toast]);
      }
      // The plans are loaded again (none for a server without mods) and the
      // page is drawn anew, its mod pack box with a fresh plan.
      await ctx.called("goModsPlan", plans + (c.g.mods.length ? 2 : 1));
      await page.waitForFunction(() => !playing);
      assert.equal(await page.locator(".dlg-bg").count(), 0);
      await ctx.close();
    });
  }
});

test("foreign mods in the game folder are put aside only when the player agrees", async (t) => {
  for (const agree of [false, true]) {
    await t.test(agree ? "yes" : "no", async () => {
      const g = horde();
      let n = 0;
      const ctx = await openGame({ calls: gameCalls(g, {
        goPlay: ([rec]) => (n++ === 0 ? { foreignMods: ["OldHud", "<img src=x>"] } : { started: "profile", rec }),
      }) }, g);
      const { page } = ctx;
      const plans = ctx.count("goModsPlan");
      await page.click("#gHero [data-play]");
      await page.waitForSelector(".dlg [data-yes]");
      assert.equal(await ctx.text(".dlg h2"), "Mods in the game folder");
      assert.equal(await ctx.text(".dlg [data-yes]"), "Put aside and play");
      assert.match(await ctx.text(".dlg"), /holds mods that don't come from the server: OldHud, <img src=x>\. So you play/);
      assert.deepEqual(await page.$$eval(".dlg b", (b) => b.map((x) => x.textContent)), ["OldHud", "<img src=x>"]);
      assert.equal(await page.locator(".dlg img").count(), 0);
      await page.click(agree ? ".dlg [data-yes]" : ".dlg [data-no]");
      await ctx.called("goModsPlan", plans + 1);
      await page.waitForFunction(() => !playing);
      const plays = ctx.log.filter((c) => c.name === "goPlay");
      if (agree) {
        assert.equal(plays.length, 2);
        assert.equal(plays[0].args[0].clearMods, undefined);
        assert.equal(plays[1].args[0].clearMods, true);
        assert.equal(plays[1].args[0].id, g.id);
        assert.deepEqual(await toasts(page), ["The game starts with the mods and connects straight to the server."]);
      } else {
        assert.equal(plays.length, 1);
        assert.deepEqual(await toasts(page), []);
      }
      await ctx.close();
    });
  }
});

test("the game-folder dialog keeps a refused folder's message and runs the flow again once one is taken", async () => {
  const g = horde();
  let folderOk = false;
  const ctx = await openGame({ calls: gameCalls(g, {
    goPlay: () => (folderOk ? { started: "profile" } : { noGame: true }),
    goSetGameDir: ([app, dir]) => {
      if (app !== "251570" || dir !== "/games/7 Days To Die") throw new Error("There is no 7DaysToDie.exe in this folder");
      folderOk = true;
      return null;
    },
  }) }, g);
  const { page } = ctx;
  await page.click("#gHero [data-play]");
  await page.waitForSelector("#gdDir");
  assert.equal(await ctx.text(".dlg h2"), "Where is the game installed?");
  assert.equal(await page.getAttribute("#gdDir", "placeholder"), "C:\\…");
  assert.equal(await page.evaluate(() => document.activeElement.id), "gdDir");
  await page.fill("#gdDir", "/games/elsewhere");
  await page.click(".dlg [data-save]");
  await page.waitForSelector("#gdErr .err");
  assert.equal(await ctx.text("#gdErr"), "There is no 7DaysToDie.exe in this folder");
  assert.equal(ctx.count("goPlay"), 1);
  // Enter in the field saves as well.
  await page.fill("#gdDir", "/games/7 Days To Die");
  await page.press("#gdDir", "Enter");
  await ctx.called("goPlay", 2);
  await page.waitForSelector(".toast");
  assert.deepEqual(ctx.log.filter((c) => c.name === "goSetGameDir").map((c) => c.args),
    [["251570", "/games/elsewhere"], ["251570", "/games/7 Days To Die"]]);
  await page.waitForFunction(() => !playing);

  // Cancelling ends the flow without another start.
  folderOk = false;
  await page.click("#gHero [data-play]");
  await page.waitForSelector("#gdDir");
  await page.click(".dlg [data-no]");
  await page.waitForFunction(() => !playing);
  assert.equal(ctx.count("goPlay"), 3);
  await ctx.close();
});

test("a second flow is refused while one runs", async () => {
  const g = horde();
  const play = held();
  const ctx = await openGame({ calls: gameCalls(g, { goPlay: play, goInstall: () => ({ installed: 3 }) }) }, g);
  const { page } = ctx;
  await page.click("#gHero [data-play]");
  await ctx.called("goPlay");
  // The progress dialog covers the page; a flow started some other way is ignored.
  await page.evaluate((rec) => { playGame(rec, false); playGame(rec, true); }, g);
  await new Promise((r) => setTimeout(r, 200));
  assert.equal(ctx.count("goPlay"), 1);
  assert.equal(ctx.count("goInstall"), 0);
  assert.equal(await page.locator(".dlg-bg").count(), 1);
  play.release({ started: "steam" });
  await page.waitForFunction(() => !playing);
  await page.evaluate((rec) => playGame(rec, true), g);
  await ctx.called("goInstall");
  await ctx.close();
});

test("the game page's refresh waits while a dialog is open or the player types", async () => {
  const g = horde();
  const ctx = await openGame({ clock: true, calls: gameCalls(g) }, g);
  const { page } = ctx;
  const games = ctx.count("goGames");
  await page.setViewportSize({ width: 1320, height: 500 });

  // A dialog is open (the game-folder dialog of the mod pack box).
  await page.click("#gMods [data-dir]");
  await page.waitForSelector("#gdDir");
  await page.clock.runFor(15100);
  await page.clock.runFor(5000);
  assert.equal(ctx.count("goGames"), games);
  await page.click(".dlg [data-no]");
  // The page is scrolled down; the refresh keeps the place.
  await page.evaluate(() => window.scrollTo(0, 300));
  const y = await page.evaluate(() => window.scrollY);
  assert.ok(y > 0);
  await page.clock.runFor(5000);
  await ctx.called("goGames", games + 1);
  await page.waitForFunction(() => document.querySelector("#gMods .row + *"));
  assert.equal(await page.evaluate(() => window.scrollY), y);

  // The player types into a field.
  await page.evaluate(() => {
    const i = document.createElement("input");
    i.id = "typing";
    $("#main").appendChild(i);
  });
  await page.focus("#typing");
  await page.clock.runFor(15100);
  await page.clock.runFor(5000);
  await page.clock.runFor(5000);
  assert.equal(ctx.count("goGames"), games + 1);
  await page.evaluate(() => document.activeElement.blur());
  await page.clock.runFor(5000);
  await ctx.called("goGames", games + 2);

  // A running flow holds it back as well (its progress dialog is gone here).
  await page.evaluate(() => { playing = true; });
  await page.clock.runFor(15100);
  await page.clock.runFor(5000);
  assert.equal(ctx.count("goGames"), games + 2);
  await page.evaluate(() => { playing = false; });
  await page.clock.runFor(5000);
  await ctx.called("goGames", games + 3);

  // Back in the library the game page's refresh does nothing any more.
  await page.click("#gBack");
  await page.waitForSelector("#libQ");
  const n = ctx.count("goGames");
  await page.evaluate(() => refreshPage("7d-horde"));
  assert.equal(ctx.count("goGames"), n);
  await ctx.close();
});

test("a dialog opened while the refresh loads holds its redraw back until the next try", async () => {
  const g = horde();
  const ctx = await openGame({ clock: true, calls: gameCalls(g) }, g);
  const { page } = ctx;
  const games = held(), n = ctx.count("goGames");
  ctx.calls.goGames = games;
  await page.evaluate(() => { window.hero = $("#gHero"); });
  await page.clock.runFor(15100);
  await ctx.called("goGames", n + 1);
  await page.click("#gMods [data-dir]");
  await page.waitForSelector("#gdDir");
  games.release([g]);
  // The load is in and the refresh has decided: a redraw, or a try 5 seconds on.
  await page.waitForFunction(() => S.timer !== 0, null, { polling: 10 });
  assert.equal(await page.evaluate(() => window.hero.isConnected), true);
  await page.click(".dlg [data-no]");
  ctx.calls.goGames = () => [g];
  await page.clock.runFor(5000);
  await ctx.called("goGames", n + 2);
  await page.waitForFunction(() => !window.hero.isConnected, null, { polling: 10 });
  await ctx.close();
});

test("everything the server sends reaches the page as text", async () => {
  const evil = "<img src=x onerror=\"window.hit=1\"><script>window.hit=2</script>";
  const g = horde({
    label: "Horde " + evil, game: "7 Days to Die", address: "1.2.3.4\"><img src=x>",
    desc: "**bold** " + evil + "\n- item " + evil + "\nsee https://example.com/a\"onclick=x",
    changelog: [
      { version: "1.8.0<i>x</i>", date: "2025-10-20", text: "text " + evil,
        auto: [{ kind: "add", name: "Mod " + evil, side: "both" }, { kind: "<b>k</b>", name: "n", side: "<i>s</i>" }] },
      { version: "", date: "2025-09-01", text: "", auto: [] },
    ],
    modList: [{ name: "Listed " + evil, version: "1<b>", side: "client" }],
  });
  const ctx = await openGame({ calls: gameCalls(g, {
    goNews: [{ id: "1", tag: "game", game: "7 days TO die", title: "T " + evil, text: "line1\n" + evil, date: "01.11.2026" },
      { id: "2", tag: "game", game: "Other", title: "not this", text: "", date: "" }],
    goModsPlan: () => ({ ...readyPlan, gameDir: "/games/<b>7</b>" }),
  }) }, g);
  const { page } = ctx;
  const main = await ctx.text("#main");
  assert.equal(await page.locator("#main img, #main script, #main i, #main b b").count(), 0);
  assert.equal(await page.evaluate(() => window.hit), undefined);
  for (const shown of ["Horde " + evil, "1.2.3.4\"><img src=x>", "item " + evil, "text " + evil, "Mod " + evil,
    "1.8.0<i>x</i>", "20.10.2025", "01.09.2025", "ch_<b>k</b> n (side_<i>s</i>)", "T " + evil, "Listed " + evil + " 1<b> (Client)",
    "Game folder: /games/<b>7</b>", "News about this game", "New: Mod", "(Both)"]) {
    assert.ok(main.includes(shown), "shows " + shown);
  }
  assert.ok(!main.includes("not this"));
  assert.equal(await ctx.text(".gdesc b"), "bold");
  // The link carries the address as text and opens through the program, once
  // for a double click.
  const link = page.locator(".gdesc a[data-href]");
  assert.equal(await link.getAttribute("data-href"), "https://example.com/a\"onclick=x");
  assert.equal(await ctx.pressTwice(".gdesc a[data-href]", "goOpen"), 1);
  assert.deepEqual((await ctx.called("goOpen")).args, ["https://example.com/a\"onclick=x"]);
  // The address button copies the address as it came.
  await page.click(".gover [data-copy]");
  assert.deepEqual((await ctx.called("goClipboardWrite")).args, ["1.2.3.4\"><img src=x>"]);
  await ctx.close();
});

test("the mod pack box says what a press of the button would do", async (t) => {
  const base = { needed: true, ready: false, load: 0, bytes: 0, remove: 0, gameDir: "", noGame: false, other: "" };
  const cases = [
    { name: "nothing needed, server-only mods", g: horde({ mods: [], noEac: false, modsBytes: 0, modList: [{ name: "Tools", version: "5", side: "server" }] }),
      plan: { ...base, needed: false, ready: true },
      lines: ["Mod pack", "1", "Download: 1 KB", "Nothing to install for you – these mods run on the server only.", "Tools 5 (Server)"] },
    { name: "no mods at all", g: horde({ mods: [], noEac: false, modsBytes: 0 }), plan: { ...base, needed: false, ready: true },
      lines: ["Mod pack", "This server needs no mods."] },
    { name: "no mods, another server's mods go", g: horde({ mods: [], noEac: false, modsBytes: 0 }),
      plan: { ...base, needed: false, remove: 2, other: "x" },
      lines: ["Mod pack", "This server needs no mods.", "Mods of another server are removed then."] },
    { name: "game not found", g: horde(), plan: { ...base, noGame: true, load: 3 },
      lines: ["Mod pack", "3", "Download: 3.3 MB", "The game was not found on this PC.", "Set game folder", "GlimSplash",
        "GlimConnect", "HordeNight", "Starts without EasyAntiCheat (that is how the server is set)."] },
    { name: "ready", g: horde({ noEac: false }), plan: { ...base, ready: true, gameDir: "/g/7" },
      lines: ["Mod pack", "3", "Download: 3.3 MB", "✔ All 3 mods are installed and up to date.", "GlimSplash", "GlimConnect",
        "HordeNight", "Game folder: /g/7", "Set game folder"] },
    { name: "load, another server's mods go", g: horde({ noEac: false, modsBytes: 0 }),
      plan: { ...base, load: 2, bytes: 1048576, remove: 4, other: "7d-classic", gameDir: "/g/7" },
      lines: ["Mod pack", "3", "Download: 1 KB", "2 mods are loaded when you play (1.0 MB).", "Mods of another server are removed then.",
        "GlimSplash", "GlimConnect", "HordeNight", "Game folder: /g/7", "Set game folder"] },
    { name: "load, some change", g: horde({ noEac: false }), plan: { ...base, load: 1, bytes: 0, remove: 1, gameDir: "/g/7" },
      lines: ["Mod pack", "3", "Download: 3.3 MB", "1 mods are loaded when you play (1 KB).", "1 mods are removed or replaced then.",
        "GlimSplash", "GlimConnect", "HordeNight", "Game folder: /g/7", "Set game folder"] },
    { name: "Valheim profile with packages", g: horde({ mods: [], steam: "892970", noEac: false, modsBytes: 2048,
      ts: [{ owner: "denikson", name: "BepInExPack_Valheim", version: "5.4", pack: true }, { owner: "a", name: "FarmGrid", version: "0.9.3" }] }),
      plan: { ...base, ready: true, gameDir: "/g/vh" },
      lines: ["Mod pack", "1", "Download: 2 KB", "✔ All 1 mods are installed and up to date.", "FarmGrid 0.9.3",
        "Own profile for this server – the Valheim folder only gets the small BepInEx starter (off while you start Valheim normally).",
        "Game folder: /g/vh", "Set game folder"] },
    { name: "plan call fails", g: horde(), plan: fail("game.not_found?"), lines: ["Mod pack", "3", "game.not_found?"] },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const ctx = await openGame({ calls: gameCalls(c.g, { goModsPlan: typeof c.plan === "function" ? c.plan : () => c.plan }) }, c.g);
      const lines = (await ctx.text("#gMods")).split("\n").map((x) => x.trim()).filter(Boolean);
      assert.deepEqual(lines, c.lines);
      await ctx.close();
    });
  }
});

test("the config button stands only for free configs and opens the list", async (t) => {
  const cases = [
    { name: "two free, one locked", cfgs: [["a.cfg", true], ["b.cfg", false], ["c.cfg", true]],
      button: "⚙️ Mod settings (2)", line: "1 configs are set by the server" },
    { name: "only locked", cfgs: [["a.cfg", false], ["b.cfg", false]], button: null, line: "2 configs are set by the server" },
    { name: "none", cfgs: [], button: null, line: null },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const g = horde({ cfgs: c.cfgs.map(([name, free]) => ({ name, free, sha: "", size: 1 })) });
      const ctx = await openGame({ calls: gameCalls(g, { goCfgList: () => [] }) }, g);
      const { page } = ctx;
      const box = await ctx.text("#gMods");
      assert.equal(await page.locator("#mCfg").count(), c.button ? 1 : 0);
      if (c.line) assert.ok(box.includes(c.line), box);
      else assert.doesNotMatch(box, /configs are set by the server/);
      if (c.button) {
        assert.equal(await ctx.text("#mCfg"), c.button);
        await page.click("#mCfg");
        const call = await ctx.called("goCfgList");
        assert.equal(call.args[0].id, g.id);
        await page.waitForSelector(".dlg #cfgList");
      }
      await ctx.close();
    });
  }
});

test("the header's hint and the tabs follow the game record", async (t) => {
  const hints = [
    [{}, "Sets the mods right, starts the game and connects straight to the server"],
    [{ connect: false }, "Sets the mods right and starts the game without EasyAntiCheat – then join in the game"],
    [{ connect: false, noEac: false }, "Sets the mods right and starts the game – then join in the game"],
    [{ connect: false, noEac: false, modded: false, join: "steam://x" }, "Sets the mods right, starts the game through Steam and joins directly"],
    [{ connect: false, noEac: false, modded: false, join: "steam://x", mods: [] }, "Starts the game through Steam and joins directly"],
    [{ connect: false, noEac: false, modded: false, mods: [] }, "In the game use “join server” and enter the address"],
  ];
  for (const [over, hint] of hints) {
    await t.test(hint, async () => {
      const g = horde(over);
      const ctx = await openGame({ calls: gameCalls(g) }, g);
      assert.equal(await ctx.text("#gHero .hhint"), hint);
      await ctx.close();
    });
  }
  await t.test("install hint, tabs and their hooks", async () => {
    const g = horde({ map: true, bases: true, address: "" });
    // The relay never answers here, so each tab keeps its loading line.
    const ctx = await openGame({ calls: gameCalls(g, { goModsPlan: () => ({ ...readyPlan, ready: false, load: 1 }),
      goShop: () => new Promise(() => {}) }) }, g);
    const { page } = ctx;
    assert.equal(await ctx.text("#gHero .hhint"), "Loads the server's mods onto your PC – then this button says “Play”");
    assert.deepEqual(await page.locator(".gtabs [role=tab]").allInnerTexts(), ["Overview", "Shop", "🌍 Map", "🏠 My bases"]);
    assert.match(await ctx.text(".gover .card"), /Address\s+–/);
    // Until the shop, map and bases screens have their answers, the tabs show the loading line
    // (the map in the status line over its canvas).
    for (const [tab, el] of [["shop", "#gShop"], ["map", "#gMap #mpStatus"], ["bases", "#gBases"]]) {
      await page.click(`.gtabs [data-tab=${tab}]`);
      assert.equal(await ctx.text(el), "Loading …");
      assert.equal(await page.getAttribute(`.gtabs [data-tab=${tab}]`, "aria-selected"), "true");
    }
    await page.evaluate(() => {
      window.hooked = [];
      for (const [name, el] of [["shopTab", "#gShop"], ["mapTab", "#gMap"], ["basesTab", "#gBases"]]) {
        window[name] = (rec) => { window.hooked.push([name, rec.id, !!document.querySelector(el)]); };
      }
      S.map = { stale: true };
    });
    await page.click(".gtabs [data-tab=map]");
    await page.click(".gtabs [data-tab=shop]");
    assert.equal(await page.evaluate(() => S.map), null);
    await page.click(".gtabs [data-tab=bases]");
    assert.deepEqual(await page.evaluate(() => window.hooked),
      [["mapTab", g.id, true], ["shopTab", g.id, true], ["basesTab", g.id, true]]);
    await page.click(".gtabs [data-tab=info]");
    await page.waitForSelector("#gMods .row + *");
    await page.click("#gBack");
    await page.waitForSelector("#libQ");
    assert.deepEqual(await page.evaluate(() => [S.gameSel, S.gameTab]), ["", ""]);
    await ctx.close();
  });
});

test("a game page opened before any games were loaded loads them first", async () => {
  const g = horde();
  const ctx = await open(browser, { calls: gameCalls(g) });
  const { page } = ctx;
  await page.waitForSelector(".gcard");
  const n = ctx.count("goGames");
  await page.evaluate((id) => { S.games = null; S.gameSel = id; drawPage(); }, g.id);
  await page.waitForSelector("#gHero");
  assert.equal(ctx.count("goGames"), n + 1);
  assert.equal(await ctx.text("#gHero h1"), "Horde Night");
  // A game that is gone leads back to the library.
  ctx.calls.goGames = () => [];
  await page.evaluate(() => { S.games = null; drawPage(); });
  await page.waitForSelector(".libnone");
  assert.equal(await page.evaluate(() => S.gameSel), "");
  await ctx.close();
});
