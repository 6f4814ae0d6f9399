// The news screen and the team's administration: the news joined with the
// launcher's change notes and filtered by kind, the tabs the member's rights
// open, writing and deleting news (one deletion per press), releasing and
// refusing shop items, booking coins (no dialog once the member has left),
// setting team rights, the server's refusals, and the escaping of everything
// the server sends.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, open, fail, held, member } from "./harness.mjs";

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const ALL = ["news.write", "shop.review", "coins.book"];
const owner = { ...member, role: "owner", team: true, admin: true, perms: ALL };
const denied = "Only the team may do that.";

// A stand-in for the relay: answers by call name from the table, a function
// of the arguments or a value; the wallet is always there for the shell.
function relay(table = {}) {
  return ([name, args]) => {
    const all = { wallet: { balance: 0, log: [], orders: [] }, review: { items: [] }, coins: { players: [] },
      team: { accounts: [], all: ALL }, ...table };
    if (!(name in all)) throw new Error("?");
    const h = all[name];
    return typeof h === "function" ? h(args) : h;
  };
}

// Opens the page as the member and goes to the page (and tab) named.
async function openAt(pageName, { me = owner, calls = {}, tab, lang } = {}) {
  const ctx = await open(browser, { lang, calls: { goMe: () => me, goShop: relay(), ...calls } });
  await ctx.page.waitForSelector("nav .nav");
  await ctx.page.click(`nav .nav[data-page="${pageName}"]`);
  if (tab) {
    await ctx.page.click(`[data-atab="${tab}"]`);
    await ctx.page.waitForSelector(`#aBox > :not(p.quiet)`);
  }
  return ctx;
}

const relayCalls = (ctx, name) => ctx.log.filter((c) => c.name === "goShop" && c.args[0] === name);

async function waitFor(fn, ms = 5000) {
  const end = Date.now() + ms;
  while (!(await fn())) {
    if (Date.now() > end) throw new Error("waited in vain for " + fn);
    await new Promise((r) => setTimeout(r, 10));
  }
}

// --- news screen -------------------------------------------------------------

test("the news screen lists the news and the change notes newest first, with a filter for every kind", async (t) => {
  const news = [
    { id: "s1", tag: "maintenance", game: "", title: "Jan first", text: "m", date: "01.01.2025", author: "Ostwind" },
    { id: "s2", tag: "game", game: "Valheim", title: "Dec last", text: "g", date: "31.12.2025", author: "Maren" },
    { id: "s3", tag: "community", game: "", title: "Undated", text: "c", date: "yesterday", author: "Maren" },
    { id: "s4", tag: "contest", game: "", title: "Same day as the note", text: "w", date: "14.11.2026", author: "Maren" },
    { id: "s5", tag: "game", game: "", title: "Newest", text: "n", date: "15.11.2026", author: "Ostwind" },
  ];
  const changes = [
    { version: "0.14.0", date: "14.11.2026", de: ["Eins"], en: ["One", "Two"] },
    { version: "0.13.0", date: "01.06.2025", de: ["Drei"], en: ["Three"] },
  ];
  const ctx = await openAt("news", { calls: { goNews: news, goChanges: changes } });
  const { page } = ctx;
  await page.waitForSelector(".ncard");
  const cards = () => page.$$eval(".ncard", (cs) => cs.map((c) => ({
    title: c.querySelector("h2").textContent, chip: c.querySelector(".tag").textContent,
    cls: c.querySelector(".tag").className, meta: c.querySelector(".quiet").textContent,
    text: c.querySelector(".ntext").innerText })));

  const all = await cards();
  assert.deepEqual(all.map((c) => c.title),
    ["Newest", "Same day as the note", "Tidewick 0.14.0", "Dec last", "Tidewick 0.13.0", "Jan first", "Undated"]);
  assert.deepEqual(all.map((c) => [c.chip, c.cls]), [["Games", "tag"], ["Contests", "tag acc"], ["Launcher", "tag acc"],
    ["Valheim", "tag"], ["Launcher", "tag acc"], ["Maintenance and updates", "tag warn"], ["Community", "tag"]]);
  assert.equal(all[2].meta, "14.11.2026 · Tidewick");
  assert.equal(all[2].text, "• One\n• Two");
  assert.equal(all[0].meta, "15.11.2026 · Ostwind");

  const filters = [
    ["game", "Games", ["Newest", "Dec last"]],
    ["maintenance", "Maintenance and updates", ["Jan first"]],
    ["community", "Community", ["Undated"]],
    ["contest", "Contests", ["Same day as the note"]],
    ["launcher", "Launcher", ["Tidewick 0.14.0", "Tidewick 0.13.0"]],
    ["all", "All", all.map((c) => c.title)],
  ];
  for (const [kind, label, titles] of filters) {
    await t.test(kind, async () => {
      const calls = ctx.count("goNews");
      await page.click(`[data-nf="${kind}"]`);
      // Every drawing of the screen asks for the news again.
      await ctx.called("goNews", calls + 1);
      await ctx.answered("goNews", calls + 1);
      assert.deepEqual((await cards()).map((c) => c.title), titles);
      assert.deepEqual(await page.$$eval("[data-nf][aria-pressed=true]", (bs) => bs.map((b) => b.textContent)), [label]);
    });
  }

  // A kind without news says so.
  ctx.calls.goNews = [];
  await page.click('[data-nf="community"]');
  await page.waitForSelector("main p.quiet");
  assert.equal(await ctx.text("main p.quiet"), "No news yet.");
  await ctx.close();
});

test("the news screen shows a failed load as the program's text", async () => {
  const ctx = await openAt("news", { calls: { goNews: fail("Server not reachable – internet working?") } });
  await ctx.page.waitForSelector("main .err");
  assert.equal(await ctx.text("main .err"), "Server not reachable – internet working?");
  await ctx.close();
});

// --- administration ------------------------------------------------------------

test("the member's rights decide the administration's tabs", async (t) => {
  const cases = [
    { name: "owner with every right", me: { perms: ALL, admin: true }, tabs: ["news", "review", "coins", "team"] },
    { name: "news writer", me: { perms: ["news.write"], admin: false }, tabs: ["news"] },
    { name: "two rights in any order", me: { perms: ["coins.book", "shop.review"], admin: false }, tabs: ["review", "coins"] },
    { name: "admin without rights", me: { perms: [], admin: true }, tabs: ["team"] },
    { name: "team without rights", me: { perms: [], admin: false }, tabs: [] },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const me = { ...member, role: "moderator", team: true, ...c.me };
      const ctx = await openAt("admin", { me, calls: { goNews: [] } });
      const { page } = ctx;
      await page.waitForSelector(c.tabs.length ? "#aBox" : "main p.quiet");
      const tabs = await page.$$eval("[role=tab]", (bs) => bs.map((b) => [b.dataset.atab, b.getAttribute("aria-selected")]));
      assert.deepEqual(tabs.map((x) => x[0]), c.tabs);
      if (c.tabs.length) {
        // The first tab is chosen and drawn.
        assert.deepEqual(tabs.filter((x) => x[1] === "true").map((x) => x[0]), [c.tabs[0]]);
        assert.equal(await ctx.text(".arole"), "Moderator");
      } else {
        assert.equal(await ctx.text("main p.quiet"), "No areas are released for you yet.");
      }
      await ctx.close();
    });
  }

  await t.test("a player sees no administration at all", async () => {
    const ctx = await open(browser, { calls: { goShop: relay() } });
    const { page } = ctx;
    await page.waitForSelector("nav .nav");
    assert.equal(await page.locator('nav .nav[data-page="admin"]').count(), 0);
    assert.equal(await page.locator("nav .sec").count(), 0);
    // Even when asked for directly, the library is drawn instead.
    await page.evaluate(() => { S.page = "admin"; drawPage(); });
    await page.waitForSelector("#libQ");
    assert.equal(await page.evaluate(() => S.page), "library");
    assert.equal(relayCalls(ctx, "review").length + relayCalls(ctx, "team").length, 0);
    await ctx.close();
  });
});

test("a refusal of the server is shown as its text", async (t) => {
  for (const [tab, call] of [["review", "review"], ["coins", "coins"], ["team", "team"]]) {
    await t.test(tab, async () => {
      const ctx = await openAt("admin", { calls: { goNews: [], goShop: relay({ [call]: fail(denied) }) }, tab });
      await ctx.page.waitForSelector("#aBox .err[role=alert]");
      assert.equal(await ctx.text("#aBox"), denied);
      await ctx.close();
    });
  }
  await t.test("news tab without a list from before", async () => {
    // The shell's library never got the news either, so nothing stands to be kept.
    const ctx = await openAt("admin", { calls: { goNews: fail(denied) } });
    await ctx.page.waitForSelector("#aBox .err[role=alert]");
    assert.equal(await ctx.text("#aBox"), denied);
    await ctx.close();
  });
  await t.test("deleting news", async () => {
    const news = [{ id: "n1", tag: "community", title: "Old", text: "x", date: "01.01.2026", author: "A" }];
    const ctx = await openAt("admin", { calls: { goNews: news, goNewsDelete: fail(denied) } });
    await ctx.page.click("[data-ndel='0']");
    await ctx.page.click(".dlg [data-yes]");
    await ctx.page.waitForSelector(".toast");
    assert.equal(await ctx.text(".toast"), denied);
    await ctx.close();
  });
});

test("news are written, edited and deleted, deleting only after the question", async () => {
  const news = [{ id: "n1", tag: "game", game: "Valheim", title: "Ashlands open", text: "Bring mead.\nAnd a ship.",
    date: "14.12.2026", author: "Maren" }];
  const ctx = await openAt("admin", { calls: { goNews: news, goNewsSave: ([item]) => item, goNewsDelete: null,
    goGames: [{ id: "a", label: "A", game: "Valheim" }, { id: "b", label: "B", game: "Valheim" }, { id: "c", label: "C", game: "Conan Exiles" }] } });
  const { page } = ctx;
  await page.waitForSelector("[data-nedit='0']");
  assert.equal(await ctx.text("#aBox .arow .quiet"), "14.12.2026 · Maren · Valheim");

  // A new item: the game goes along only for kind "game".
  await page.click("#aNew");
  assert.equal(await ctx.text(".dlg h2"), "Write news");
  assert.deepEqual(await page.$$eval("#nGames option", (os) => os.map((o) => o.value)), ["Valheim", "Conan Exiles"]);
  assert.equal(await page.inputValue("#nKind"), "game");
  await page.fill("#nTitle", "Game night");
  await page.selectOption("#nKind", "community");
  await page.fill("#nGame", "Valheim");
  await page.fill("#nText", "Saturday\n20:00");
  const before = ctx.count("goNews");
  await page.click(".dlg [data-save]");
  const saved = await ctx.called("goNewsSave");
  assert.deepEqual(saved.args, [{ id: "", title: "Game night", text: "Saturday\n20:00", tag: "community", game: "" }]);
  await ctx.called("goNews", before + 1);
  assert.equal(await page.locator(".dlg").count(), 0);

  // Editing: the stored item fills the dialog; a refusal keeps it open with the message.
  const bad = "Please enter a title (at most 120 characters) and text.";
  ctx.calls.goNewsSave = fail(bad);
  await page.click("[data-nedit='0']");
  assert.equal(await ctx.text(".dlg h2"), "Edit");
  assert.equal(await page.inputValue("#nTitle"), "Ashlands open");
  assert.equal(await page.inputValue("#nText"), "Bring mead.\nAnd a ship.");
  assert.equal(await page.inputValue("#nGame"), "Valheim");
  await page.fill("#nTitle", "");
  await page.click(".dlg [data-save]");
  await page.waitForSelector(".dlg #nErr [role=alert]");
  assert.equal(await ctx.text(".dlg #nErr"), bad);
  assert.equal((await ctx.called("goNewsSave", 2)).args[0].id, "n1");
  await page.click(".dlg [data-no]");

  // Deleting asks first; cancel sends nothing.
  await page.click("[data-ndel='0']");
  assert.equal(await ctx.text(".dlg div"), "Really delete “Ashlands open”?");
  await page.click(".dlg [data-no]");
  await page.click("[data-ndel='0']");
  await page.keyboard.press("Escape");
  assert.equal(ctx.count("goNewsDelete"), 0);
  const n = ctx.count("goNews");
  await page.click("[data-ndel='0']");
  await page.click(".dlg [data-yes]");
  assert.deepEqual((await ctx.called("goNewsDelete")).args, ["n1"]);
  await ctx.called("goNews", n + 1);
  await ctx.close();
});

test("a news item's Delete sends one deletion, however quickly pressed again", async () => {
  const news = [{ id: "n1", tag: "game", game: "Valheim", title: "Ashlands open", text: "", date: "14.12.2026", author: "Maren" }];
  const ctx = await openAt("admin", { calls: { goNews: news, goNewsDelete: null } });
  const { page } = ctx;
  await page.waitForSelector("[data-ndel='0']");
  assert.equal(await ctx.pressTwice(null, "goNewsDelete", async (p) => {
    await p.click("[data-ndel='0']");
    await p.click(".dlg [data-yes]");
    // Pressed again while the deletion is on its way: a second question would ask for a second deletion.
    await p.$eval("[data-ndel='0']", (b) => b.click());
    if (await p.locator(".dlg [data-yes]").count()) await p.click(".dlg [data-yes]");
  }), 1);
  await ctx.close();
});

test("shop items are released, and refused only with a reason", async () => {
  const items = [
    { id: "lantern", gameName: "Valheim", pendingBy: "Ostwind", updated: "2026-12-14 09:12",
      pending: { name: "Lantern Bundle", desc: "Five **lanterns**", price: 450, cooldown: 24, stock: -1 },
      live: { name: "Lanterns", desc: "Three lanterns", price: 300, cooldown: 24, stock: 50 } },
    { id: "crate", gameName: "7 Days to Die", pendingBy: "", updated: "2026-12-13 18:40",
      pending: { name: "Crate", desc: "", price: 1200, cooldown: 72 }, live: null },
  ];
  const ctx = await openAt("admin", { calls: { goNews: [], goShop: relay({ review: { items }, release: { ok: true } }) },
    tab: "review" });
  const { page } = ctx;
  const blocks = await page.$$eval(".rvitem", (bs) => bs.map((b) => ({
    tags: Array.from(b.querySelectorAll(".tag")).map((x) => x.textContent),
    by: b.querySelector(".rvhead > .quiet").textContent,
    vals: Array.from(b.querySelectorAll(".rvval")).map((v) => [v.querySelector("b").textContent,
      v.querySelector("s") ? v.querySelector("s").textContent : null]),
    bold: Array.from(b.querySelectorAll(".rvdesc b")).map((x) => x.textContent),
    old: !!b.querySelector("details"), was: b.querySelector(".soft") ? b.querySelector(".soft").textContent : null })));
  assert.deepEqual(blocks, [
    { tags: ["Valheim", "change"], by: "by Ostwind · 2026-12-14 09:12", vals: [["450", "300"], ["24", null], ["-1", "50"]],
      bold: ["lanterns"], old: true, was: "In the shop so far: Lanterns" },
    { tags: ["7 Days to Die", "new"], by: "by ? · 2026-12-13 18:40", vals: [["1200", null], ["72", null], ["–", null]],
      bold: [], old: false, was: null },
  ]);

  // Refusing without a reason (or only blanks) keeps the dialog and sends nothing.
  await page.click("[data-rvno='0']");
  await page.click(".dlg [data-go]");
  await page.waitForSelector(".dlg .err");
  assert.equal(await ctx.text(".dlg .err"), "Please give a reason.");
  await page.fill("#rvWhy", "   ");
  await page.click(".dlg [data-go]");
  assert.equal(await page.locator(".dlg").count(), 1);
  assert.equal(relayCalls(ctx, "release").length, 0);
  await page.fill("#rvWhy", "Price far too low");
  const reviews = relayCalls(ctx, "review").length;
  await page.click(".dlg [data-go]");
  await waitFor(() => relayCalls(ctx, "review").length > reviews);
  assert.deepEqual(relayCalls(ctx, "release")[0].args[1], { item: "lantern", ok: false, reason: "Price far too low" });
  assert.equal(await page.locator(".dlg").count(), 0);
  assert.equal(await page.locator(".toast").count(), 0);

  // Releasing sends the item as it is and says so.
  await page.waitForSelector("[data-rvok='1']");
  await page.click("[data-rvok='1']");
  await page.waitForSelector(".toast");
  assert.equal(await ctx.text(".toast"), "Released – in the shop now");
  assert.deepEqual(relayCalls(ctx, "release")[1].args[1], { item: "crate", ok: true, reason: "" });
  await ctx.close();
});

test("coins are booked with the amount as typed and a reason, and the list searched", async () => {
  const players = [
    { id: "7", name: "Ann", balance: 2500, locked: false },
    { id: "1003", name: "Kiesel", balance: 12850, locked: false },
    { id: "1004", name: "Grummel", balance: 0, locked: true },
  ];
  const history = { balance: 13000, log: [
    { reason: "Contest", time: "2026-12-10 20:15", by: "Maren", amount: 500 },
    { reason: "Shop: Lantern", time: "2026-12-08 11:02", by: "", amount: -300 }] };
  const booked = [];
  const ctx = await openAt("admin", { tab: "coins", calls: { goNews: [], goShop: relay({ coins: { players }, history,
    book: (a) => { booked.push(a); if (a.amount === 0) throw new Error("Please give a reason (2 to 200 characters) and an amount."); return { balance: 1 }; } }) } });
  const { page } = ctx;
  assert.deepEqual(await page.$$eval("[data-row]", (rs) => rs.map((r) => r.innerText.replace(/\s+/g, " ").trim())),
    ["Ann 🫧 2,500 Book", "Kiesel 🫧 12,850 Book", "Grummel locked 🫧 0 Book"]);

  // The search hides the rows whose name does not contain the query.
  const visible = () => page.$$eval("[data-row]", (rs) => rs.filter((r) => !r.hidden).map((r) => r.querySelector("b").textContent));
  await page.fill("#aQ", " KIE ");
  assert.deepEqual(await visible(), ["Kiesel"]);
  await page.fill("#aQ", "");
  assert.equal((await visible()).length, 3);

  // Booking: the history's balance and log; 1.000 books 1000, the reason goes as typed.
  await page.click("[data-book='1']");
  await page.waitForSelector(".dlg .alog");
  assert.deepEqual(relayCalls(ctx, "history")[0].args[1], { target: "1003" });
  assert.equal(await ctx.text(".dlg h2"), "Kiesel · 🫧 13,000");
  assert.deepEqual(await page.$$eval(".dlg .alog b", (bs) => bs.map((b) => [b.textContent, b.className])),
    [["+500", "coin plus"], ["-300", "coin minus"]]);
  assert.equal(await page.$eval(".dlg .alog .quiet", (q) => q.textContent), "10.12.2026 20:15 · Maren");
  await page.fill("#bAmt", "1.000");
  await page.fill("#bWhy", " Picture contest ");
  const coinsLoads = relayCalls(ctx, "coins").length;
  await page.click(".dlg [data-go]");
  await page.waitForSelector(".toast");
  assert.equal(await ctx.text(".toast"), "Booked");
  assert.deepEqual(booked[0], { target: "1003", amount: 1000, reason: " Picture contest " });
  await waitFor(() => relayCalls(ctx, "coins").length > coinsLoads);
  assert.equal(await page.locator(".dlg").count(), 0);

  // Letters book 0; the server's answer stays in the open dialog.
  await page.click("[data-book='0']");
  await page.fill("#bAmt", "abc");
  await page.fill("#bWhy", "x");
  await page.click(".dlg [data-go]");
  await page.waitForSelector(".dlg .err");
  assert.equal(await ctx.text(".dlg .err"), "Please give a reason (2 to 200 characters) and an amount.");
  assert.equal(booked[1].amount, 0);

  // Booking for oneself loads the own wallet again.
  const wallets = relayCalls(ctx, "wallet").length;
  await page.fill("#bAmt", "-200");
  await page.click(".dlg [data-go]");
  await waitFor(() => relayCalls(ctx, "wallet").length > wallets);
  assert.deepEqual(booked[2], { target: "7", amount: -200, reason: "x" });
  await ctx.close();
});

test("a booking whose history comes after the member left opens no dialog", async (t) => {
  const moves = [["another tab", "[data-atab='news']"], ["another page", "nav .nav[data-page='news']"]];
  for (const [name, sel] of moves) {
    await t.test(name, async () => {
      const history = held();
      const ctx = await openAt("admin", { tab: "coins", calls: { goNews: [], goShop: relay({
        coins: { players: [{ id: "1003", name: "Kiesel", balance: 12850, locked: false }] }, history: () => history() }) } });
      const { page } = ctx;
      await page.click("[data-book='0']");
      await waitFor(() => relayCalls(ctx, "history").length === 1);
      const n = ctx.count("goShop");
      await page.click(sel);
      history.release({ balance: 13000, log: [] });
      await ctx.answered("goShop", n);
      await page.waitForTimeout(100);
      assert.equal(await page.locator(".dlg-bg").count(), 0);
      await ctx.close();
    });
  }
});

test("team rights: owner and deputy are fixed, a change sends the account's rights, a failure puts the box back", async () => {
  const team = { all: ALL, accounts: [
    { id: "1", name: "Maren", role: "owner", perms: ALL },
    { id: "2", name: "Vera", role: "deputy", perms: [] },
    { id: "3", name: "Ostwind", role: "moderator", perms: ["coins.book"] },
  ] };
  let refuse = false;
  const ctx = await openAt("admin", { tab: "team", calls: { goNews: [], goShop: relay({ team,
    teamset: (a) => { if (refuse) throw new Error(denied); return { id: a.id, perms: a.perms }; } }) } });
  const { page } = ctx;
  const boxes = () => page.$$eval("[data-row]", (rs) => rs.map((r) => [r.querySelector("b").textContent,
    r.querySelector(".agrow .quiet").textContent,
    Array.from(r.querySelectorAll("label")).map((l) => [l.textContent, l.querySelector("input").checked,
      l.querySelector("input").disabled])]));
  const labels = ["Write news", "Release shop items", "Book coins"];
  const row = (on, fixed) => labels.map((l, i) => [l, on[i], fixed]);
  assert.deepEqual(await boxes(), [
    ["Maren", "Owner", row([true, true, true], true)],
    ["Vera", "Deputy", row([false, false, false], true)],
    ["Ostwind", "Moderator", row([false, false, true], false)],
  ]);

  // Ticking a box sends the account's ticked rights in the table's order.
  await page.click("[data-row='2'] [data-right='0']");
  await page.waitForSelector(".toast");
  assert.equal(await ctx.text(".toast"), "Saved");
  assert.deepEqual(relayCalls(ctx, "teamset")[0].args[1], { id: "3", perms: ["news.write", "coins.book"] });

  // A refusal shows the server's text and puts the box back.
  refuse = true;
  await page.click("[data-row='2'] [data-right='1']");
  await waitFor(() => page.locator(".toast", { hasText: denied }).count());
  await waitFor(async () => !(await page.isChecked("[data-row='2'] [data-right='1']")));
  assert.deepEqual(relayCalls(ctx, "teamset")[1].args[1], { id: "3", perms: ALL });
  assert.equal(await page.isDisabled("[data-row='2'] [data-right='1']"), false);
  await ctx.close();
});

test("everything the server sends appears as text", async () => {
  const evil = (tag) => `<img src=x id=pwn-${tag} onerror="window.__pwned=1"><b>${tag}</b>`;
  const news = [{ id: "n1", tag: "game", game: evil("game"), title: evil("title"),
    text: "First line\n**not bold** https://example.com/x\n" + evil("text"), date: "01.01.2026", author: evil("author") }];
  const review = { items: [{ id: "i", gameName: evil("gameName"), pendingBy: evil("by"), updated: evil("updated"),
    pending: { name: evil("name"), desc: "**fine** " + evil("desc"), price: evil("price"), cooldown: 1, stock: 1 },
    live: { name: evil("live"), desc: evil("olddesc"), price: 1, cooldown: 1, stock: 1 } }] };
  const coins = { players: [{ id: "p", name: evil("player"), balance: 5, locked: false }] };
  const history = { balance: 5, log: [{ reason: evil("reason"), time: "2026-01-01 10:00", by: evil("booker"), amount: 5 }] };
  const team = { all: ["x.<i>y</i>"], accounts: [{ id: "a", name: evil("account"), role: evil("role"), perms: [] }] };
  const ctx = await openAt("news", { calls: { goNews: news, goShop: relay({ review, coins, history, team }) } });
  const { page } = ctx;
  const clean = async (where) => {
    assert.equal(await page.locator("[id^=pwn]").count(), 0, where);
    assert.equal(await page.evaluate(() => window.__pwned), undefined, where);
  };

  await page.waitForSelector(".ncard");
  const card = page.locator(".ncard", { hasText: "First line" });
  assert.equal(await card.locator("h2").innerText(), evil("title"));
  assert.equal(await card.locator(".tag").innerText(), evil("game"));
  // Plain text with its line breaks, no formatting, no links.
  assert.equal(await card.locator(".ntext").innerText(), news[0].text);
  assert.equal(await card.locator(".ntext b, .ntext a").count(), 0);
  await clean("news screen");

  await page.click('nav .nav[data-page="admin"]');
  await page.waitForSelector("[data-nedit]");
  assert.match(await ctx.text("#aBox"), /<img src=x id=pwn-title/);
  await page.click("[data-ndel='0']");
  assert.match(await ctx.text(".dlg"), /Really delete “<img src=x id=pwn-title/);
  await page.keyboard.press("Escape");
  await page.click("[data-nedit='0']");
  assert.equal(await page.inputValue("#nTitle"), evil("title"));
  assert.equal(await page.inputValue("#nText"), news[0].text);
  await page.keyboard.press("Escape");
  await clean("news tab");

  await page.click('[data-atab="review"]');
  await page.waitForSelector(".rvitem");
  const rv = await ctx.text(".rvitem");
  for (const tag of ["gameName", "by", "updated", "name", "price"]) assert.ok(rv.includes(evil(tag)), tag);
  assert.ok(rv.includes(evil("live")));
  // The description is formatted by md: its own bold, the rest as text.
  assert.deepEqual(await page.$$eval(".rvitem .rvdesc b", (bs) => bs.map((b) => b.textContent)), ["fine"]);
  await clean("review tab");

  await page.click('[data-atab="coins"]');
  await page.waitForSelector("[data-book]");
  assert.ok((await ctx.text("#aBox")).includes(evil("player")));
  await page.click("[data-book='0']");
  await page.waitForSelector(".dlg .alog");
  const dlg = await ctx.text(".dlg");
  for (const tag of ["player", "reason", "booker"]) assert.ok(dlg.includes(evil(tag)), tag);
  await page.keyboard.press("Escape");
  await clean("coins tab");

  await page.click('[data-atab="team"]');
  await page.waitForSelector("[data-row]");
  const tm = await ctx.text("#aBox");
  for (const text of [evil("account"), "r_" + evil("role"), "lp_x_<i>y</i>"]) assert.ok(tm.includes(text), text);
  await clean("team tab");
  await ctx.close();
});
