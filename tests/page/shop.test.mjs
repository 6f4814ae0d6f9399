// The shop, the wallet and the bases: coins, dates and waiting times, why an
// offer cannot be bought, the buy question and what follows it, the in-game
// name stored on trust or proven by a code, orders and names that end on the
// tab the page's refresh drew meanwhile, the bases tab with access given and
// taken once per press, the shop page, and everything the server sends shown
// as text.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, open, fail, held } from "./harness.mjs";

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const game = (over = {}) => ({ id: "vh-main", label: "Ashlands", game: "Valheim", steam: "892970", state: "running",
  players: 2, maxPlayers: 10, address: "203.0.113.10:2456", join: "", mods: [], ts: [], cfgs: [], modList: [],
  changelog: [], map: false, bases: true, ...over });

const items = (over = {}) => ({ balance: 1000, ingame: "Kiesel", verify: false, linked: false, pending: "", items: [
  { id: "free", name: "Mead supply", price: 80, desc: "Five **meads**.", left: -1, cooldown: 0, wait: 0 },
  { id: "gone", name: "Longship", price: 50, desc: "", left: 0, cooldown: 0, wait: 0 },
  { id: "later", name: "Feast basket", price: 150, desc: "", left: 3, cooldown: 24, wait: 3601 },
  { id: "dear", name: "Tamed wolf", price: 2500, desc: "", left: 2, cooldown: 0, wait: 0 },
], ...over });

const wallet = (over = {}) => ({ balance: 1000, log: [], orders: [], ...over });

// The relay as the program runs it: goShop(name, args) answered by the
// handler of that name; an unknown name fails like the program's "?".
function relay(handlers) {
  return ([name, args]) => {
    const h = handlers[name];
    if (h === undefined) throw new Error("?");
    return typeof h === "function" ? h(args || {}) : h;
  };
}

// Opens the game's page and the given tab, as a player does, and waits for
// the tab's first drawing.
async function openTab(opts, g, tab, ready) {
  const ctx = await open(browser, { ...opts, calls: { goGames: () => [g], goBanner: () => "", ...opts.calls } });
  await ctx.page.click(`.gcard[data-gh="${g.id}"] > .ghead`);
  await ctx.page.click(`.gtabs [data-tab=${tab}]`);
  await ctx.page.waitForSelector(ready);
  return ctx;
}

const shopCalls = (handlers) => ({ goShop: relay({ wallet: wallet(), items: items(), ...handlers }) });
const shopCalled = (ctx, name) => ctx.log.filter((c) => c.name === "goShop" && c.args[0] === name).map((c) => c.args[1]);
// Waits until the relay call of that name has been made n times; answers its arguments.
async function relayed(ctx, name, n = 1) {
  const end = Date.now() + 5000;
  while (shopCalled(ctx, name).length < n) {
    if (Date.now() > end) throw new Error(`${name} was relayed ${shopCalled(ctx, name).length} times, not ${n}`);
    await new Promise((r) => setTimeout(r, 10));
  }
  return shopCalled(ctx, name)[n - 1];
}
const toasts = (page) => page.locator(".toast").allInnerTexts();
const buttons = (page) => page.locator("#gShop .sitem > .btn").evaluateAll((bs) => bs.map((b) => [b.textContent, b.disabled]));

test("coins, dates and waiting times in both languages", async (t) => {
  const cases = [
    ["waitTxt", 10, "1 min", "1 Min."],
    ["waitTxt", 0, "1 min", "1 Min."],
    ["waitTxt", 61, "2 min", "2 Min."],
    ["waitTxt", 3599, "60 min", "60 Min."],
    ["waitTxt", 3600, "1 h", "1 Std."],
    ["waitTxt", 3601, "2 h", "2 Std."],
    ["waitTxt", 86400, "1 days", "1 Tagen"],
    ["waitTxt", 86401, "2 days", "2 Tagen"],
    ["coinTxt", 1234567, "🫧 1,234,567", "🫧 1.234.567"],
    ["coinTxt", -2500, "🫧 -2,500", "🫧 -2.500"],
    ["coinTxt", null, "🫧 0", "🫧 0"],
    ["coinTxt", "x", "🫧 0", "🫧 0"],
    ["dateTime", "2026-11-14 09:05:33", "14.11.2026 09:05", "14.11.2026 09:05"],
    ["dateTime", "14.11.2026", "14.11.2026", "14.11.2026"],
    ["dateTime", "2026-11-14", "2026-11-14", "2026-11-14"],
    ["dateTime", null, "", ""],
  ];
  for (const [lang, col] of [["en", 2], ["de", 3]]) {
    await t.test(lang, async () => {
      const ctx = await open(browser, { lang });
      await ctx.page.waitForSelector("#libQ");
      const got = await ctx.page.evaluate((cs) => cs.map(([fn, v]) => window[fn](v)), cases);
      assert.deepEqual(got, cases.map((c) => c[col]));
      await ctx.close();
    });
  }
});

test("each offer's button says why it cannot be bought, in order", async (t) => {
  await t.test("with a name", async () => {
    const ctx = await openTab({ calls: shopCalls({}) }, game(), "shop", "#gShop .sitem");
    const { page } = ctx;
    assert.deepEqual(await buttons(page), [["Buy", false], ["Sold out", true], ["Again in 2 h", true],
      ["Not enough coins", true]]);
    // Unlimited stock shows no "left" note; stock and waiting time show theirs.
    assert.deepEqual(await page.locator("#gShop .sitem").evaluateAll((els) => els.map((e) => {
      const q = e.querySelector(".hint");
      return q ? q.textContent : null;
    })), [null, "0 left", "3 left · once every 24 h", "2 left"]);
    assert.equal(await ctx.text("#gShop .sitem .tag"), "🫧 80");
    assert.equal(await page.locator("#gShop .sitem .sidesc b").first().textContent(), "meads");
    assert.equal(await ctx.text("#gShop .sbal"), "🫧 1,000");
    await ctx.close();
  });
  await t.test("without a name every button asks for it first", async () => {
    const ctx = await openTab({ calls: shopCalls({ items: items({ ingame: "", balance: 99999 }) }) }, game(), "shop",
      "#gShop .sitem");
    const { page } = ctx;
    assert.deepEqual(await buttons(page), Array(4).fill(["Give your name first", true]));
    assert.equal(await ctx.text("#gName .err"), "Without a name in the game you cannot buy anything here.");
    await ctx.close();
  });
});

test("buying asks with the in-game name and the server, then shows the order and the lower balance", async () => {
  let bal = 1000;
  const orders = [];
  const buy = held();
  const shop = relay({
    wallet: () => wallet({ balance: bal, orders }),
    items: () => items({ balance: bal }),
    buy: async (a) => {
      await buy();
      bal -= 80;
      orders.unshift({ game: a.game, name: "Mead supply", time: "2026-11-14 10:00", ingame: "Kiesel", note: "", price: 80,
        status: "open" });
      return { balance: bal };
    },
  });
  const ctx = await openTab({ calls: { goShop: shop } }, game(), "shop", "#gShop [data-buy]");
  const { page } = ctx;
  await page.click("#gShop [data-buy]");
  assert.equal(await ctx.text(".dlg h2"), "Mead supply");
  assert.equal(await ctx.text(".dlg h2 + div"), "Buy for 🫧 80? Delivered to Kiesel on Ashlands. The coins are taken at " +
    "once; the server's team takes care of the order.");
  assert.deepEqual(await page.locator(".dlg b").allInnerTexts(), ["Kiesel", "Ashlands"]);
  // Cancel sends nothing.
  await page.click(".dlg [data-no]");
  assert.equal(shopCalled(ctx, "buy").length, 0);

  await page.click("#gShop [data-buy]");
  await page.click(".dlg [data-yes]");
  assert.deepEqual(await relayed(ctx, "buy"), { game: "vh-main", item: "free" });
  // No second order while the first is on its way.
  assert.equal(await page.locator("#gShop [data-buy]").first().isDisabled(), true);
  buy.release();
  await page.waitForSelector("#gShop .orow");
  assert.ok((await toasts(page)).includes("Ordered! The state is under “My orders”."));
  assert.equal(await ctx.text("#gShop .sbal"), "🫧 920");
  assert.equal(await ctx.text("#coinChip"), "🫧 920");
  assert.match(await ctx.text("#gShop .orow"), /Mead supply\s+14\.11\.2026 10:00 · for Kiesel\s+🫧 80\s+Open/);
  await ctx.close();
});

test("a refused order shows the server's reason and keeps the tab", async () => {
  const ctx = await openTab({ calls: shopCalls({ buy: fail("This item is sold out.") }) }, game(), "shop", "#gShop [data-buy]");
  const { page } = ctx;
  await page.click("#gShop [data-buy]");
  await page.click(".dlg [data-yes]");
  await page.waitForFunction(() => [...document.querySelectorAll(".toast")].some((t) => t.textContent === "This item is sold out."));
  assert.equal(await page.locator("#gShop [data-buy]").isDisabled(), false);
  await ctx.close();
});

test("the in-game name: stored after the question, or proven by a code", async (t) => {
  await t.test("on trust", async () => {
    let stored = "";
    const shop = relay({ wallet: wallet(), items: () => items({ ingame: stored }),
      name: (a) => { stored = a.name; return { ingame: a.name }; } });
    const ctx = await openTab({ calls: { goShop: shop } }, game(), "shop", "#nbName");
    const { page } = ctx;
    assert.equal(await ctx.text("#gName [data-send]"), "Save");
    assert.equal(await ctx.text("#gName .hint"), "Only once per server – after that only the team can change it.");
    assert.equal(await page.getAttribute("#nbName", "maxlength"), "40");
    // Only blanks: nothing happens.
    await page.fill("#nbName", "   ");
    await page.press("#nbName", "Enter");
    assert.equal(await page.locator(".dlg").count(), 0);
    await page.fill("#nbName", "  <i>Kiesel</i> ");
    await page.click("#gName [data-send]");
    assert.equal(await ctx.text(".dlg h2"), "Your name in the game");
    assert.equal(await ctx.text(".dlg b"), "<i>Kiesel</i>");
    await page.click(".dlg [data-no]");
    assert.equal(shopCalled(ctx, "name").length, 0);
    await page.press("#nbName", "Enter");
    await page.click(".dlg [data-yes]");
    await page.waitForSelector("#gName .nbname");
    assert.deepEqual(shopCalled(ctx, "name"), [{ game: "vh-main", name: "<i>Kiesel</i>" }]);
    assert.equal(await ctx.text("#gName .nbname"), "<i>Kiesel</i>");
    assert.ok((await toasts(page)).includes("Name saved"));
    assert.equal(await page.locator("#gName input").count(), 0);
    await ctx.close();
  });

  await t.test("by a code", async () => {
    const st = { ingame: "", linked: false, pending: "" };
    const shop = relay({ wallet: wallet(), items: () => items({ ...st, verify: true }),
      name: (a) => { st.pending = a.name; return { pending: a.name }; },
      nameconfirm: (a) => {
        if (a.code !== "123456") throw new Error("The code is wrong.");
        Object.assign(st, { ingame: st.pending, linked: true, pending: "" });
        return { ingame: st.ingame, linked: true };
      } });
    const ctx = await openTab({ calls: { goShop: shop } }, game(), "shop", "#nbName");
    const { page } = ctx;
    assert.equal(await ctx.text("#gName [data-send]"), "Send code into the game");
    assert.match(await ctx.text("#gName .soft"), /you get a private message with a code/);
    await page.fill("#nbName", "Kiesel");
    await page.click("#gName [data-send]");
    // No question where the code proves the name; the box asks for the code.
    await page.waitForSelector("#nbCode");
    assert.equal(await page.locator(".dlg").count(), 0);
    assert.equal(await ctx.text("#gName .nbcode p"), "Code sent to Kiesel in the game – look at the chat (valid for 10 minutes).");
    assert.equal(await page.evaluate(() => document.activeElement.id), "nbCode");
    assert.deepEqual(await page.$eval("#nbCode", (i) => [i.maxLength, i.inputMode, i.placeholder]), [6, "numeric", "123456"]);
    // "Other name / new code" goes back to the name.
    await page.click("#gName [data-again]");
    await page.waitForSelector("#nbName");
    await page.fill("#nbName", "Kiesel");
    await page.press("#nbName", "Enter");
    await page.waitForSelector("#nbCode");
    await page.fill("#nbCode", "111111");
    await page.press("#nbCode", "Enter");
    await page.waitForFunction(() => [...document.querySelectorAll(".toast")].some((t) => t.textContent === "The code is wrong."));
    assert.equal(await page.locator("#nbCode").count(), 1);
    await page.fill("#nbCode", "123456");
    await page.click("#gName [data-ok]");
    await page.waitForSelector("#gName .nbname");
    assert.deepEqual(shopCalled(ctx, "nameconfirm"), [{ game: "vh-main", code: "111111" }, { game: "vh-main", code: "123456" }]);
    assert.equal(await ctx.text("#gName .nbname"), "✔ Kiesel");
    assert.equal(await ctx.text("#gName .hint"), "Fixed for this server – if it is wrong, the team helps.");
    assert.ok((await toasts(page)).includes("Confirmed – you are linked with your player."));
    await ctx.close();
  });

  await t.test("a code already on its way, and an unproven old name", async () => {
    for (const [st, box] of [[{ ingame: "", pending: "Kiesel" }, "#nbCode"], [{ ingame: "Ostwind" }, "#nbName"]]) {
      const ctx = await openTab({ calls: shopCalls({ items: items({ ...st, verify: true }) }) }, game(), "shop", box);
      if (st.ingame) {
        // The old name may still buy; the box offers to prove it.
        assert.equal(await ctx.page.inputValue("#nbName"), "Ostwind");
        assert.equal(await ctx.page.locator("#gName .err").count(), 0);
        assert.deepEqual((await buttons(ctx.page))[0], ["Buy", false]);
      }
      await ctx.close();
    }
  });
});

function bases(over = {}) {
  return { linked: true, name: "Kiesel", stakewell: true, schutz: true, stand: "2026-11-14 09:58",
    basen: [
      { keystones: [{ x: 120, z: -340 }, { x: 162, z: -318 }], geschuetzt: true,
        erlaubt: [{ name: "Fjordling", key: "k104" }], freunde: [{ name: "Torvald" }, { name: "Brisa" }] },
      { keystones: [{ x: -850, z: 1210 }], geschuetzt: false, erlaubt: [], freunde: [] },
    ],
    spieler: [{ name: "Fjordling", key: "k104" }, { name: "Torvald", key: "k105" }, { name: "Skald", key: "k106" },
      { name: "skald", key: "k107" }],
    ...over };
}

test("bases: claim blocks and protection, access given and taken per player", async (t) => {
  await t.test("the bases and who may enter", async () => {
    const claims = [];
    const shop = relay({ wallet: wallet(), bases: () => bases(), basesclaim: (a) => { claims.push(a); return bases(); } });
    const ctx = await openTab({ calls: { goShop: shop } }, game(), "bases", "#gBases .bbase");
    const { page } = ctx;
    assert.match(await ctx.text("#gBases .btab > p"), /^Your land claim blocks as Kiesel – and who may enter\./);
    assert.equal(await page.locator("#gBases .err").count(), 0);
    const cards = await page.locator("#gBases .bbase").allInnerTexts();
    assert.match(cards[0], /🏠 Base 1\s+🧟 zombies are removed \(everyone offline\)/);
    assert.match(cards[0], /📍 X 120 · Z -340 · 41×41 blocks\s+📍 X 162 · Z -318 · 41×41 blocks/);
    assert.match(cards[0], /Allies in the game \(may enter too\): Torvald, Brisa/);
    assert.match(cards[1], /🏠 Base 2\s+🧟 zombie protection ready/);
    assert.match(cards[1], /May enter \(doors, chests.*\)\s+Nobody yet\./);
    assert.doesNotMatch(cards[1], /Allies/);
    assert.equal(await ctx.text("#gBases .btab > .hint"), "As of: 14.11.2026 09:58");
    assert.deepEqual(await page.$$eval("#bPlayers option", (os) => os.map((o) => o.value)),
      ["Fjordling", "Torvald", "Skald", "skald"]);

    // Names are matched without case; two players of one name, or none, send nothing.
    for (const [typed, msg] of [["SKALD", "This name exists more than once – please share in the game (look at them, hold E)."],
      ["Nobody", "The server doesn't know this player yet – they must have been on the server once."]]) {
      await page.fill("#bAdd1", typed);
      await page.click("#gBases .bbase:nth-of-type(2) .badd .btn");
      await page.waitForFunction((m) => [...document.querySelectorAll(".toast")].some((x) => x.textContent === m), msg);
    }
    assert.equal(claims.length, 0);
    await page.fill("#bAdd1", "  torvald ");
    await page.press("#bAdd1", "Enter");
    await page.waitForFunction(() => [...document.querySelectorAll(".toast")].some((x) => x.textContent.startsWith("Shared")));
    assert.deepEqual(claims, [{ game: "vh-main", spieler: "k105", an: true }]);

    // Taking away asks first; cancel sends nothing.
    await page.click("#gBases [data-take]");
    assert.equal(await ctx.text(".dlg h2"), "Take the share away");
    assert.equal(await ctx.text(".dlg h2 + div"), "Really take the share away?");
    await page.click(".dlg [data-no]");
    assert.equal(claims.length, 1);
    assert.equal(await page.getAttribute("#gBases [data-take]", "title"), "Take the share away");
    await page.click("#gBases [data-take]");
    await page.click(".dlg [data-yes]");
    await page.waitForFunction(() => [...document.querySelectorAll(".toast")].some((x) => x.textContent === "Share taken away."));
    assert.deepEqual(claims[1], { game: "vh-main", spieler: "k104", an: false });
    // The tab is drawn again from a fresh answer after each change.
    assert.equal(shopCalled(ctx, "bases").length, 3);
    await ctx.close();
  });

  await t.test("claim sizes, Stakewell off, no bases, no protection", async () => {
    for (const [over, edge] of [[{ claimgroesse: undefined }, 41], [{ claimgroesse: 40 }, 41], [{ claimgroesse: 21 }, 21]]) {
      const b = bases(over);
      if (over.claimgroesse === undefined) delete b.claimgroesse;
      const ctx = await openTab({ calls: shopCalls({ bases: b }) }, game(), "bases", "#gBases .bblocks");
      assert.match(await ctx.text("#gBases .bblocks"), new RegExp(`· ${edge}×${edge} blocks`));
      await ctx.close();
    }
    const ctx = await openTab({ calls: shopCalls({ bases: bases({ stakewell: false, schutz: false, basen: [], stand: "" }) }) },
      game(), "bases", "#gBases .btab");
    assert.equal(await ctx.text("#gBases .err"), "Stakewell isn't running on the server – shares don't work right now.");
    assert.match(await ctx.text("#gBases .card"), /^You haven't placed a land claim block on this server yet/);
    assert.equal(await ctx.text("#gBases .btab > .hint"), "As of: –");
    await ctx.close();
  });

  await t.test("not linked: the name box asks for the proof even where the shop does not", async () => {
    let linked = false;
    const shop = relay({ wallet: wallet(), bases: () => (linked ? bases() : { linked: false, spieler: [] }),
      items: items({ ingame: "Kiesel", verify: false, linked: false }),
      name: (a) => ({ pending: a.name }),
      nameconfirm: () => { linked = true; return { linked: true }; } });
    const ctx = await openTab({ calls: { goShop: shop } }, game(), "bases", "#bName #nbName");
    const { page } = ctx;
    assert.match(await ctx.text("#gBases .card"), /^Here you manage who may enter your bases\./);
    assert.equal(await ctx.text("#bName [data-send]"), "Send code into the game");
    await page.click("#bName [data-send]");
    await page.fill("#nbCode", "424242");
    await page.press("#nbCode", "Enter");
    await page.waitForSelector("#gBases .bbase");
    assert.deepEqual(shopCalled(ctx, "name"), [{ game: "vh-main", name: "Kiesel" }]);
    await ctx.close();
  });

  await t.test("a refused first call shows its text in place of the tab", async () => {
    const ctx = await openTab({ calls: shopCalls({ bases: fail("Land claims are not available on this server.") }) }, game(),
      "bases", "#gBases .err");
    assert.equal(await ctx.text("#gBases .err"), "Land claims are not available on this server.");
    await ctx.close();
  });
});

test("the shop page: balance, the servers' shops, orders by state, bookings", async () => {
  const w = wallet({ balance: 2480,
    orders: [
      { game: "vh-main", name: "Mead supply", time: "2026-11-14 09:30", ingame: "Maren", note: "", price: 80, status: "open" },
      { game: "7d", name: "Seed bundle", time: "2026-11-11 10:00", ingame: "MarenT", note: "Delivered", price: 60, status: "done" },
      { game: "vh-main", name: "Tamed wolf", time: "2026-11-08 10:00", ingame: "Maren", note: "", price: 900, status: "refunded" },
      { game: "7d", name: "Ammo", time: "2026-11-05 10:00", ingame: "MarenT", note: "", price: 200, status: "notfound" },
    ],
    log: [
      { reason: "Shop: Mead supply", time: "2026-11-14 09:30", by: "", amount: -80 },
      { reason: "Won the picture contest", time: "2026-11-12 10:00", by: "Ostwind", amount: 1500 },
      ...Array.from({ length: 60 }, (_, i) => ({ reason: "Weekly activity " + i, time: "2026-10-01 10:00", by: "Wickling", amount: 10 })),
    ] });
  const g2 = game({ id: "7d", label: "Horde Night", game: "7 Days to Die", bases: false });
  const ctx = await open(browser, { calls: { goGames: () => [game(), g2], goBanner: () => "",
    goShop: relay({ wallet: w, items: items() }) } });
  const { page } = ctx;
  await page.click("nav [data-page=shop]");
  await page.waitForSelector("#main .brow");
  assert.equal(await ctx.text("#main h1"), "Shop");
  assert.equal(await ctx.text("#main .sbal"), "🫧 2,480");
  assert.equal(await ctx.text("#coinChip"), "🫧 2,480");
  assert.deepEqual(await page.locator("#main [data-shop]").allInnerTexts(), ["Ashlands · Valheim", "Horde Night · 7 Days to Die"]);
  const orders = await page.locator("#main .orow").evaluateAll((rs) => rs.map((r) => [r.querySelector(".hint").textContent,
    r.querySelector(".tag").textContent, r.querySelector(".tag").className]));
  assert.deepEqual(orders, [
    ["14.11.2026 09:30 · for Maren", "Open", "tag gold"],
    ["11.11.2026 10:00 · for MarenT · Delivered", "Done", "tag ok"],
    ["08.11.2026 10:00 · for Maren", "Refunded", "tag "],
    ["05.11.2026 10:00 · for MarenT", "Not found", "tag bad"],
  ]);
  assert.equal(await page.locator("#main .brow").count(), 50);
  const first = await page.locator("#main .brow").evaluateAll((rs) => rs.slice(0, 2).map((r) => [r.querySelector(".hint").textContent,
    r.querySelector("b").textContent, r.querySelector("b").className]));
  assert.deepEqual(first, [["14.11.2026 09:30", "-80", "coin minus"], ["12.11.2026 10:00 · Ostwind", "+1,500", "coin plus"]]);

  // A server's button opens that game's page on its shop tab.
  await page.click("#main [data-shop='7d']");
  await page.waitForSelector("#gShop .sitem");
  assert.equal(await ctx.text("#gHero .htitle"), "Horde Night");
  assert.equal(await page.getAttribute(".gtabs [data-tab=shop]", "aria-selected"), "true");
  assert.deepEqual(shopCalled(ctx, "items").at(-1), { game: "7d" });
  // The shop tab lists this game's own orders only.
  assert.deepEqual(await page.locator("#gShop .orow b").allInnerTexts(), ["Seed bundle", "Ammo"]);
  await ctx.close();
});

test("the shop page without a wallet shows nothing owed and nothing ordered", async () => {
  const ctx = await open(browser, { lang: "de", calls: { goShop: relay({ wallet: fail("Server nicht erreichbar") }) } });
  const { page } = ctx;
  await page.click("nav [data-page=shop]");
  await page.waitForSelector("#main .sbal");
  assert.equal(await ctx.text("#main .sbal"), "🫧 0");
  assert.match(await ctx.text("#main"), /Noch keine Bestellungen\.[\s\S]*Noch keine Buchungen\./);
  assert.equal(await ctx.text("#main .sshops + *, #main .card:nth-child(2) p"), "–");
  assert.equal(await page.locator(".toast, .err").count(), 0);
  await ctx.close();
});

test("a tab's answer that comes after the player left draws nothing", async () => {
  const slow = held();
  const ctx = await openTab({ calls: shopCalls({ items: slow }) }, game(), "shop", "#gShop");
  const { page } = ctx;
  await page.click(".gtabs [data-tab=info]");
  await page.waitForSelector("#gMods");
  const n = ctx.count("goShop");
  slow.release(items());
  await ctx.answered("goShop", n);
  assert.equal(await page.locator(".sitem").count(), 0);
  assert.equal(await page.locator("#gMods").count(), 1);
  await ctx.close();
});

test("the game page's refresh keeps the shop tab and its place until the fresh offers are in", async () => {
  let answer = items();
  const ctx = await openTab({ clock: true, size: { width: 1320, height: 500 },
    calls: shopCalls({ items: () => (typeof answer === "function" ? answer() : answer) }) }, game(), "shop", "#gShop .sitem");
  const { page } = ctx;
  await page.evaluate(() => window.scrollTo(0, 400));
  const y = await page.evaluate(() => window.scrollY);
  assert.ok(y > 0);
  const slow = held();
  answer = slow;
  const games = ctx.count("goGames");
  await page.clock.runFor(15100);
  await ctx.called("goGames", games + 1);
  await relayed(ctx, "items", 2);
  // Redrawn, with the fresh answer still out: the last offers stand and the page stays where it was.
  assert.equal(await page.locator("#gShop .sitem").count(), 4);
  assert.equal(await page.evaluate(() => window.scrollY), y);
  slow.release(items({ balance: 10 }));
  await page.waitForFunction(() => document.querySelector("#gShop .sbal").textContent === "🫧 10");
  assert.equal(await page.evaluate(() => window.scrollY), y);
  await ctx.close();
});

test("a name typed while the page's refresh loads stays in its field", async () => {
  const ctx = await openTab({ clock: true, calls: shopCalls({ items: items({ ingame: "" }) }) }, game(), "shop", "#nbName");
  const { page } = ctx;
  const games = held(), n = ctx.count("goGames");
  ctx.calls.goGames = games;
  await page.clock.runFor(15100);
  await ctx.called("goGames", n + 1);
  await page.click("#nbName");
  await page.keyboard.type("Kies");
  games.release([game()]);
  await page.waitForFunction(() => S.timer !== 0, null, { polling: 10 });
  assert.equal(await page.inputValue("#nbName"), "Kies");
  assert.equal(await page.evaluate(() => document.activeElement.id), "nbName");
  await ctx.close();
});

test("an order or a name on its way while the page is drawn anew ends on the tab shown then", async (t) => {
  const cases = [
    { name: "order", items: {}, ready: "#gShop [data-buy]",
      start: async (page) => { await page.click("#gShop [data-buy]"); await page.click(".dlg [data-yes]"); },
      shows: (page) => page.waitForFunction(() => document.querySelector("#gShop .sbal").textContent === "🫧 920") },
    { name: "name proven by a code", items: { ingame: "", verify: true }, ready: "#nbName",
      start: async (page) => { await page.fill("#nbName", "Kiesel"); await page.click("#gName [data-send]"); },
      shows: (page) => page.waitForSelector("#gName #nbCode") },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const st = { balance: 1000, pending: "" }, answer = held();
      const shop = relay({ wallet: () => wallet({ balance: st.balance }),
        items: () => items({ ...c.items, balance: st.balance, pending: st.pending }),
        buy: async () => { await answer(); st.balance -= 80; return { balance: st.balance }; },
        name: async (a) => { await answer(); st.pending = a.name; return { pending: a.name }; } });
      const ctx = await openTab({ clock: true, calls: { goShop: shop } }, game(), "shop", c.ready);
      const { page } = ctx;
      await page.evaluate(() => { window.tab = $("#gShop"); });
      await c.start(page);
      // The call is out and nothing holds the refresh back: the page is drawn anew.
      await page.clock.runFor(15100);
      await page.waitForFunction(() => !window.tab.isConnected, null, { polling: 10 });
      answer.release();
      await c.shows(page);
      await ctx.close();
    });
  }
});

test("bases: one press sends one change, however quickly pressed again", async (t) => {
  const cases = [
    { name: "double click on Share", fill: "torvald", press: (page) => page.dblclick("#gBases .bbase:nth-of-type(2) .badd .btn") },
    { name: "double Enter in the field", fill: "torvald",
      press: async (page) => { await page.press("#bAdd1", "Enter"); await page.press("#bAdd1", "Enter"); } },
    { name: "taking away, pressed again while it is sent", press: async (page) => {
      await page.click("#gBases [data-take]");
      await page.click(".dlg [data-yes]");
      await page.$eval("#gBases [data-take]", (b) => b.click());
      if (await page.locator(".dlg [data-yes]").count()) await page.click(".dlg [data-yes]");
    } },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const ctx = await openTab({ calls: shopCalls({ bases: bases(), basesclaim: bases() }) }, game(), "bases", "#gBases .bbase");
      if (c.fill) await ctx.page.fill("#bAdd1", c.fill);
      assert.equal(await ctx.pressTwice(null, "goShop", c.press), 1);
      // The tab is drawn anew from a fresh answer after the change.
      await relayed(ctx, "bases", 2);
      await ctx.close();
    });
  }
});

test("everything from the server is shown as text", async () => {
  const evil = (s) => `<img class="evil" src=x>${s}`;
  const g = game({ label: evil("Ash") });
  const shop = relay({
    wallet: wallet({ orders: [{ game: "vh-main", name: evil("Order"), time: evil("t"), ingame: evil("me"), note: evil("n"),
      price: 1, status: evil("s") }], log: [{ reason: evil("r"), time: "", by: evil("b"), amount: 5 }] }),
    items: items({ ingame: evil("me"), items: [{ id: evil("i"), name: evil("Item"), price: 1, desc: evil("d"), left: -1,
      cooldown: 0, wait: 0 }] }),
    bases: bases({ name: evil("me"), stand: evil("t"), basen: [{ keystones: [{ x: evil("x"), z: 1 }], geschuetzt: false,
      erlaubt: [{ name: evil("p"), key: evil("k") }], freunde: [{ name: evil("f") }] }],
    spieler: [{ name: evil("p"), key: evil("k") }] }),
    buy: {},
  });
  const ctx = await openTab({ calls: { goShop: shop, goGames: () => [g] } }, g, "shop", "#gShop .sitem");
  const { page } = ctx;
  assert.match(await ctx.text("#gShop .sitem"), /<img class="evil" src=x>Item/);
  assert.match(await ctx.text("#gShop .orow"), /<img class="evil" src=x>n/);
  assert.equal(await ctx.text("#gName .nbname"), '<img class="evil" src=x>me');
  await page.click("#gShop [data-buy]");
  assert.equal(await ctx.text(".dlg h2"), '<img class="evil" src=x>Item');
  assert.match(await ctx.text(".dlg"), /Delivered to <img class="evil" src=x>me on <img class="evil" src=x>Ash\./);
  await page.click(".dlg [data-yes]");
  assert.deepEqual(await relayed(ctx, "buy"), { game: "vh-main", item: evil("i") });
  assert.equal(await page.locator("img.evil").count(), 0);

  await page.click(".gtabs [data-tab=bases]");
  await page.waitForSelector("#gBases .bbase");
  assert.match(await ctx.text("#gBases .bbase"), /X <img class="evil" src=x>x[\s\S]*<img class="evil" src=x>p[\s\S]*<img class="evil" src=x>f/);
  await page.click("#gBases [data-take]");
  await page.click(".dlg [data-yes]");
  assert.equal((await relayed(ctx, "basesclaim")).spieler, evil("k"));

  await page.click("nav [data-page=shop]");
  await page.waitForSelector("#main .brow");
  assert.match(await ctx.text("#main .brow"), /<img class="evil" src=x>r/);
  assert.match(await ctx.text("#main .orow .tag"), /o_<img class="evil" src=x>s/);
  assert.equal(await page.locator("img.evil").count(), 0);
  await ctx.close();
});
