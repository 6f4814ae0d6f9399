// The library: which button a game gets, sizes, the search and filters, the
// one refresh timer with its news reload, banners that arrive after the
// tiles, loading failures and that nothing from the server becomes markup.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, open, fail, held } from "./harness.mjs";

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// Opens the page signed in; the library is the first screen of the shell.
async function openLibrary(opts = {}) {
  const ctx = await open(browser, opts);
  await ctx.page.waitForSelector(".libhead");
  return ctx;
}

const tileSel = (id) => `.gcard[data-gh="${id}"]`;
const ids = (page) => page.$$eval(".gcard", (els) => els.map((e) => e.dataset.gh));

// What a tile's action button shows and carries.
function buttonOf(page, id) {
  return page.$eval(`${tileSel(id)} .gbody button`, (b) => ({
    text: b.innerText.trim(),
    disabled: b.disabled,
    inst: b.dataset.inst ?? null,
    play: b.dataset.play ?? null,
    copy: b.dataset.copy ?? null,
    filled: b.classList.contains("pri"),
  }));
}

test("the action button follows the first rule that applies", async (t) => {
  const mod = { folder: "Compass", key: "a".repeat(32), size: 10 };
  const pack = { name: "BepInExPack", version: "5.4", pack: true };
  const cases = [
    { name: "a missing install shows Install even while the server is off",
      game: { state: "stopped", mods: [mod] }, plan: { needed: true, ready: false },
      want: { text: "Install", inst: true } },
    { name: "a loader pack alone still needs its install",
      game: { state: "running", join: "steam://connect/x", ts: [pack] }, plan: { needed: true, ready: false },
      want: { text: "Install", inst: true } },
    { name: "a failed plan call claims nothing: Play",
      game: { state: "running", mods: [mod] }, plan: "fails", want: { text: "Play", play: true } },
    { name: "a ready plan: Play", game: { state: "running", mods: [mod] }, plan: { needed: true, ready: true },
      want: { text: "Play", play: true } },
    { name: "a join address: Play", game: { state: "running", join: "steam://connect/1.2.3.4", address: "1.2.3.4" },
      want: { text: "Play", play: true } },
    { name: "no EasyAntiCheat: Play", game: { state: "running", noEac: true }, want: { text: "Play", play: true } },
    { name: "only an address: Copy address", game: { state: "running", address: "1.2.3.4:2456" },
      want: { text: "Copy address", copy: "1.2.3.4:2456" } },
    { name: "no address: off", game: { state: "running" }, want: { text: "Server is off", disabled: true } },
    { name: "starting", game: { state: "starting", address: "1.2.3.4" }, want: { text: "Ready soon …", disabled: true } },
    { name: "failed", game: { state: "failed", join: "steam://x", address: "1.2.3.4" },
      want: { text: "Server is off", disabled: true } },
  ];
  const games = cases.map((c, i) => ({ id: "g" + i, game: "Game", label: "Server " + i, ...c.game }));
  const ctx = await openLibrary({ calls: {
    goGames: games,
    goModsPlan: ([g]) => {
      const plan = cases[Number(g.id.slice(1))].plan;
      if (plan === "fails" || !plan) throw new Error("The game folder cannot be read");
      return plan;
    },
  } });
  const { page } = ctx;
  await page.waitForSelector(".gcard");
  for (const [i, c] of cases.entries()) {
    await t.test(c.name, async () => {
      const got = await buttonOf(page, "g" + i);
      const active = !c.want.disabled;
      assert.deepEqual(got, {
        text: c.want.text, disabled: !active,
        inst: c.want.inst ? "g" + i : null, play: c.want.play ? "g" + i : null, copy: c.want.copy ?? null,
        filled: active,
      });
    });
  }
  // Plans are asked only for games with mods or packages, with the whole record.
  const asked = ctx.log.filter((c) => c.name === "goModsPlan").map((c) => c.args[0]);
  assert.deepEqual(asked.map((g) => g.id), ["g0", "g1", "g2", "g3"]);
  assert.deepEqual(asked[0], games[0]);

  await t.test("the buttons start the play flow, the install flow and the copy", async () => {
    await page.evaluate(() => {
      window.flows = [];
      window.playGame = (g, only) => { window.flows.push([g.id, only]); };
    });
    await page.click(`${tileSel("g0")} [data-inst]`);
    await page.click(`${tileSel("g4")} [data-play]`);
    assert.deepEqual(await page.evaluate(() => window.flows), [["g0", true], ["g4", false]]);

    ctx.calls.goClipboardWrite = () => null;
    await page.click(`${tileSel("g6")} [data-copy]`);
    await page.waitForSelector(".toast");
    assert.equal(await ctx.text(".toast"), "Copied: 1.2.3.4:2456");
    assert.deepEqual((await ctx.called("goClipboardWrite")).args, ["1.2.3.4:2456"]);
  });
  await ctx.close();
});

test("derived values: sizes, mod names, colours", async () => {
  const ctx = await openLibrary({ lang: "de" });
  const got = await ctx.page.evaluate(() => ({
    sizes: [0, 1, 511, 1536, 1048575, 1048576, 1572864, 1073741823, 1073741824, 5905580032].map(fmtSize),
    names: modNames({ modList: [{ name: "Plant Everything", version: "1.2", side: "both" }, { name: "Admin Tools", side: "server" },
      { name: "Bare" }] }),
    plain: modNames({ mods: [{ folder: "Map" }], ts: [{ name: "BepInExPack", version: "5", pack: true },
      { name: "Jotunn", version: "2.1" }] }),
    counts: [modCount({ mods: [{}], ts: [{ pack: true }, {}] }), modCount({})],
    colours: [gcolor({ color: "#A1b2C3" }), gcolor({ color: "#abc" }), gcolor({ color: "red" }), gcolor({})],
  }));
  assert.deepEqual(got, {
    sizes: ["1 KB", "1 KB", "1 KB", "2 KB", "1024 KB", "1.0 MB", "1.5 MB", "1024.0 MB", "1.0 GB", "5.5 GB"],
    names: ["Plant Everything 1.2 (Beides)", "Admin Tools (Server)", "Bare"],
    plain: ["Map", "Jotunn 2.1"],
    counts: [2, 0],
    colours: ["#A1b2C3", "#2f5d7c", "#2f5d7c", "#2f5d7c"],
  });
  await ctx.close();
});

test("search and filters narrow the tiles without loading, and typing keeps focus and caret", async () => {
  const games = [
    { id: "vh", game: "Valheim", label: "Ashlands", state: "running" },
    { id: "vh2", game: "Valheim", label: "Hardcore", state: "stopped" },
    { id: "7d", game: "7 Days to Die", label: "Horde Night", state: "running" },
    { id: "ark", game: "ARK", label: "The Island", state: "starting" },
  ];
  const ctx = await openLibrary({ calls: { goGames: games } });
  const { page } = ctx;
  await page.waitForSelector(".gcard");
  assert.deepEqual(await ids(page), ["vh", "vh2", "7d", "ark"]);
  assert.equal(await page.getAttribute("#libQ", "placeholder"), "Search game …");

  await page.click("#libQ");
  await page.keyboard.type("  VALH");
  assert.deepEqual(await ids(page), ["vh", "vh2"]);
  // Each key redrew the screen; the field kept the focus and the caret.
  const caret = () => page.evaluate(() => [document.activeElement.id, document.activeElement.selectionStart]);
  assert.deepEqual(await caret(), ["libQ", 6]);
  // Typing in the middle keeps the caret in the middle; game and label both count.
  await page.fill("#libQ", "valheim hard");
  await page.evaluate(() => { const q = document.activeElement; q.setSelectionRange(7, 7); });
  await page.keyboard.press("Backspace");
  assert.deepEqual(await caret(), ["libQ", 6]);
  assert.equal(await page.inputValue("#libQ"), "valhei hard");
  assert.deepEqual(await ids(page), []);
  assert.equal(await ctx.text(".libnone"), "No game found.");
  await page.keyboard.type("m");
  assert.deepEqual(await ids(page), ["vh2"]);

  await page.fill("#libQ", "");
  await page.click('[data-filter="run"]');
  assert.deepEqual(await ids(page), ["vh", "7d"]);
  assert.equal(await page.getAttribute('[data-filter="run"]', "aria-pressed"), "true");
  assert.equal(await page.getAttribute('[data-filter="all"]', "aria-pressed"), "false");
  await page.fill("#libQ", "ark");
  assert.deepEqual(await ids(page), []);
  await page.click('[data-filter="all"]');
  assert.deepEqual(await ids(page), ["ark"]);
  assert.equal(ctx.count("goGames"), 1);
  await ctx.close();
});

test("an empty games answer shows that there are no servers", async () => {
  const ctx = await openLibrary({ lang: "de", calls: { goGames: null } });
  await ctx.page.waitForSelector(".libnone");
  assert.equal(await ctx.text(".libnone"), "Noch keine Spielserver.");
  await ctx.close();
});

test("one refresh timer: it reloads every 15 seconds, the news every fourth time, and stops when the user leaves", async () => {
  const news = [{ id: "1", tag: "maintenance", title: "Maintenance tonight", text: "From 22:00\nsecond line" }];
  const ctx = await openLibrary({ clock: true, calls: { goGames: [{ id: "a", game: "A", label: "A", state: "running" }],
    goNews: news } });
  const { page } = ctx;
  // The timer is armed at the end of a drawing, after the answers came.
  const armed = () => page.waitForFunction(() => S.timer !== 0, null, { polling: 10 });
  await page.waitForSelector(".gcard");
  await armed();
  assert.equal(ctx.count("goGames"), 1);
  assert.equal(ctx.count("goNews"), 1);
  const note = () => page.$eval(".libnote", (n) => [...n.children].map((c) => c.textContent));
  assert.deepEqual(await note(), ["Maintenance tonight", "From 22:00"]);

  // Keys redraw and start the timer anew; still only one is pending.
  await page.click("#libQ");
  await page.keyboard.type("a");
  await armed();
  await page.clock.runFor(14900);
  assert.equal(ctx.count("goGames"), 1);
  await page.clock.runFor(200);
  await ctx.called("goGames", 2);
  await armed();
  // The second, third and fourth refresh; the news is renewed with the fourth.
  ctx.calls.goNews = fail("The server cannot be reached");
  for (let refresh = 2; refresh <= 4; refresh++) {
    await page.clock.runFor(15000);
    await ctx.called("goGames", refresh + 1);
    await armed();
    assert.equal(ctx.count("goNews"), refresh < 4 ? 1 : 2);
  }
  // A failed news reload keeps the old list.
  assert.deepEqual(await note(), ["Maintenance tonight", "From 22:00"]);

  // Away to another page: the pending refresh is gone.
  await page.click('nav .nav[data-page="settings"]');
  await page.waitForSelector("#sCon");
  await page.clock.runFor(60000);
  assert.equal(ctx.count("goGames"), 5);
  // Back: a fresh drawing with a fresh timer.
  await page.click('nav .nav[data-page="library"]');
  await ctx.called("goGames", 6);
  await armed();
  await page.clock.runFor(15000);
  await ctx.called("goGames", 7);
  assert.equal(ctx.count("goGames"), 7);
  await ctx.close();
});

test("a drawing whose load ends after the user left draws nothing", async () => {
  const games = held();
  const ctx = await open(browser, { calls: { goGames: games } });
  const { page } = ctx;
  await ctx.called("goGames");
  assert.equal(await ctx.text("#main"), "Loading …");
  await page.click('nav .nav[data-page="settings"]');
  await page.waitForSelector("#sCon");
  games.release([{ id: "a", game: "A", label: "A", state: "running" }]);
  await page.waitForTimeout(100);
  assert.equal(await page.locator("#sCon").count(), 1);
  assert.equal(await page.locator(".libhead").count(), 0);
  await ctx.close();
});

test("loading: a failed load keeps the list with a retry, a failed plan keeps the old plan, signed out leaves", async () => {
  const game = { id: "a", game: "Valheim", label: "Ashlands", state: "running", mods: [{ folder: "M" }] };
  const ctx = await openLibrary({ calls: { goGames: [game], goModsPlan: { needed: true, ready: false } } });
  const { page } = ctx;
  await page.waitForSelector(tileSel("a"));
  assert.equal((await buttonOf(page, "a")).text, "Install");

  ctx.calls.goGames = fail("The server cannot be reached");
  ctx.calls.goModsPlan = fail("No game folder");
  await page.evaluate(() => drawLibrary());
  await page.waitForSelector(".liberr");
  assert.match(await ctx.text(".liberr"), /The server cannot be reached/);
  assert.deepEqual(await ids(page), ["a"]);
  assert.equal((await buttonOf(page, "a")).text, "Install");
  assert.equal(ctx.count("goModsPlan"), 2);

  ctx.calls.goGames = [{ ...game, label: "Ashlands II" }];
  ctx.calls.goModsPlan = { needed: true, ready: true };
  await page.click("#libRetry");
  await page.waitForFunction(() => !document.querySelector(".liberr"));
  // A tile skips its rendering (content-visibility) until the next frame,
  // and text that is not rendered reads as nothing until then.
  await page.waitForFunction((sel) => document.querySelector(sel)?.innerText === "Ashlands II",
    `${tileSel("a")} .glabel`, { timeout: 5000 });
  assert.equal((await buttonOf(page, "a")).text, "Play");

  ctx.calls.goGames = fail("signed_out");
  await page.evaluate(() => drawLibrary());
  await page.waitForSelector("#lgGo");
  assert.equal(await ctx.text('[role="alert"]'), "You were signed out – please sign in again.");
  await ctx.close();
});

test("a double click on a tile's copy button or on the retry makes its call once", async (t) => {
  const game = { id: "a", game: "Valheim", label: "Ashlands", state: "running", address: "203.0.113.10:2456" };
  const cases = [
    { name: "copy", calls: { goGames: [game], goClipboardWrite: null }, sel: `${tileSel("a")} [data-copy]`,
      call: "goClipboardWrite" },
    // A failed reload keeps the tiles, and the retry button stands over them.
    { name: "retry", calls: { goGames: [game] }, sel: "#libRetry", call: "goGames",
      before: async (ctx) => {
        ctx.calls.goGames = fail("The server cannot be reached");
        await ctx.page.evaluate(() => drawLibrary());
      } },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const ctx = await openLibrary({ calls: c.calls });
      await ctx.page.waitForSelector(tileSel("a"));
      if (c.before) await c.before(ctx);
      await ctx.page.waitForSelector(c.sel);
      assert.equal(await ctx.pressTwice(c.sel, c.call), 1);
      await ctx.close();
    });
  }
});

test("banners: asked once per key, a failure asked again, an empty answer kept, put on the drawn tiles", async () => {
  const pic = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
  const first = held();
  let flaky = 0;
  const answers = {
    a: first,
    b: () => { if (flaky++ === 0) throw new Error("The server cannot be reached"); return pic; },
    c: () => "",
  };
  const games = [
    { id: "a", game: "A", label: "A", state: "running", banner: "v1", focus: { x: 20, y: 80, zoom: 150 } },
    { id: "b", game: "B", label: "B", state: "running", banner: "v1" },
    { id: "c", game: "C", label: "C", state: "running", banner: "v1" },
    { id: "d", game: "D", label: "D", state: "running" },
  ];
  const ctx = await openLibrary({ calls: { goGames: games, goBanner: (args, c) => answers[args[0]](args, c) } });
  const { page } = ctx;
  await page.waitForSelector(".gcard");
  // The tiles stand before any picture has come.
  await ctx.called("goBanner");
  await page.evaluate(() => document.querySelectorAll(".gcard").forEach((t) => { t.dataset.mark = "1"; }));
  first.release(pic);
  await ctx.called("goBanner", 3);
  const asked = () => ctx.log.filter((c) => c.name === "goBanner").map((c) => c.args.join("/"));
  assert.deepEqual(asked(), ["a/v1", "b/v1", "c/v1"]);

  const look = () => page.$$eval(".gcard", (els) => els.map((t) => {
    const img = t.querySelector(".ghead > .bnr img");
    return { id: t.dataset.gh, mark: t.dataset.mark ?? null, src: img ? img.src : null,
      pos: img ? img.style.objectPosition : null, zoom: img ? img.style.transform : null,
      layers: t.querySelectorAll(".ghead > .bnr").length };
  }));
  await page.waitForFunction(() => document.querySelector('.gcard[data-gh="a"] .bnr img'));
  assert.deepEqual(await look(), [
    { id: "a", mark: "1", src: pic, pos: "20% 80%", zoom: "scale(1.5)", layers: 2 },
    { id: "b", mark: "1", src: null, pos: null, zoom: null, layers: 0 },
    { id: "c", mark: "1", src: null, pos: null, zoom: null, layers: 0 },
    { id: "d", mark: "1", src: null, pos: null, zoom: null, layers: 0 },
  ]);

  // The next drawing asks only for the one that failed; the tiles it has
  // made already are shown again as they are, picture included.
  await page.click("#libQ");
  await page.keyboard.type(" ");
  await ctx.called("goBanner", 4);
  await page.waitForFunction(() => document.querySelector('.gcard[data-gh="b"] .bnr img'));
  assert.deepEqual(asked(), ["a/v1", "b/v1", "c/v1", "b/v1"]);
  const again = await look();
  assert.deepEqual(again.map((t) => [t.id, t.mark, t.layers]), [["a", "1", 2], ["b", "1", 2], ["c", "1", 0], ["d", "1", 0]]);
  // A drawing in another language makes every tile anew, and the known
  // pictures are on them at once.
  await page.evaluate(() => { LANG = "de"; drawLibrary(true); });
  assert.deepEqual((await look()).map((t) => [t.id, t.mark, t.layers]), [["a", null, 2], ["b", null, 2], ["c", null, 0], ["d", null, 0]]);
  assert.equal(ctx.count("goBanner"), 4);

  // A new banner version is a new key.
  ctx.calls.goGames = games.map((g) => (g.id === "c" ? { ...g, banner: "v2" } : g));
  await page.evaluate(() => drawLibrary());
  await ctx.called("goBanner", 5);
  await page.waitForTimeout(50);
  assert.deepEqual(asked(), ["a/v1", "b/v1", "c/v1", "b/v1", "c/v2"]);
  await ctx.close();
});

test("texts from the server are shown as text, never as markup", async () => {
  const evil = '<img src=x onerror="window.hit=1">';
  const games = [{ id: 'x"><b>', game: evil, label: "<b>Bold</b> & co", state: "running", players: 2,
    maxPlayers: "<u>9</u>", address: 'a" onclick="window.hit=2', banner: "1", color: "red;background:url(x)" },
  { id: "y", game: "Y", label: "Y", state: "<i>odd</i>" }];
  const news = [{ tag: "maintenance", title: evil, text: "<script>window.hit=3</script>" }];
  const ctx = await openLibrary({ calls: { goGames: games, goNews: news,
    goBanner: () => "javascript:window.hit=4", goClipboardWrite: () => null } });
  const { page } = ctx;
  await page.waitForSelector(".gcard");
  await ctx.called("goBanner");
  ctx.calls.goGames = fail(evil);
  await page.evaluate(() => drawLibrary());
  await page.waitForSelector(".liberr");

  const got = await page.evaluate(() => ({
    markup: document.querySelectorAll("#main img, #main b:not(.libnote > b), #main i, #main u, #main script").length,
    bnr: document.querySelectorAll("#main .bnr").length,
    gh: document.querySelector(".gcard").dataset.gh,
    name: document.querySelector(".gname").textContent,
    label: document.querySelector(".glabel").textContent,
    states: [...document.querySelectorAll(".ghead .tag")].map((t) => t.textContent),
    players: document.querySelector(".gplayers").textContent,
    note: [...document.querySelector(".libnote").children].map((c) => c.textContent),
    err: document.querySelector(".liberr span").textContent,
    copy: document.querySelector("[data-copy]").dataset.copy,
    colour: document.querySelector(".ghead").style.backgroundColor,
    hit: window.hit ?? null,
  }));
  assert.deepEqual(got, {
    markup: 0, bnr: 0, gh: 'x"><b>', name: evil, label: "<b>Bold</b> & co", states: ["Running", "st_<i>odd</i>"],
    players: "2 / <u>9</u> players", note: [evil, "<script>window.hit=3</script>"], err: evil,
    copy: 'a" onclick="window.hit=2', colour: "rgb(47, 93, 124)", hit: null,
  });
  await page.click("[data-copy]");
  assert.deepEqual((await ctx.called("goClipboardWrite")).args, ['a" onclick="window.hit=2']);
  assert.equal(await page.evaluate(() => window.hit ?? null), null);
  await ctx.close();
});
