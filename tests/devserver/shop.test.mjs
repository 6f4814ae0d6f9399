import { test } from "node:test";
import assert from "node:assert/strict";
import { DevServer } from "./server.mjs";

// Each test gets a fresh server, so the economy starts from the demo data.
async function withServer(fn) {
  const d = await DevServer.start();
  const out = [];
  d.proc.stdout.on("data", (b) => out.push(b.toString()));
  try {
    await fn(d, () => out.join(""));
  } finally {
    await d.stop();
  }
}

// A relay call as the launcher sends it: GET with text arguments in the
// query, POST with a JSON body.
function call(d, token, method, path, args = {}) {
  if (method === "POST") return d.req("POST", path, { token, body: args });
  const q = new URLSearchParams(args).toString();
  return d.req("GET", q ? `${path}?${q}` : path, { token });
}

// Another six-digit code than the one given.
const wrongCode = (c) => String((Number(c[0]) + 1) % 10) + c.slice(1);

const failsWith = (r, error) => assert.equal(r.json?.error, error, `${r.status} ${r.body}`);

test("proving an in-game name with a code sent into the game", () => withServer(async (d, stdout) => {
  const { token } = await d.signIn("player");
  const items = async () => (await call(d, token, "GET", "/api/launcher/shop/items", { game: "vh-main" })).json;
  const name = (n) => call(d, token, "POST", "/api/launcher/shop/name", { game: "vh-main", name: n });
  const confirm = (code, t = token) => call(d, t, "POST", "/api/launcher/shop/nameconfirm", { game: "vh-main", code });

  let it = await items();
  assert.deepEqual([it.verify, it.linked, it.ingame, it.pending], [true, false, "", ""]);

  for (const [n, error] of [["x", "shop.name"], ["Maren", "shop.name_taken"], ["Torvald", "shop.name_offline"], ["Skald", "shop.name_twice"]])
    failsWith(await name(n), error);

  const sent = await name(" Kiesel ");
  assert.equal(sent.json.pending, "Kiesel");
  const code = sent.json.demoCode;
  assert.match(code, /^\d{6}$/);
  assert.match(stdout(), new RegExp(`code ${code} sent to Kiesel on vh-main`));
  assert.equal((await items()).pending, "Kiesel");
  failsWith(await name("Fjordling"), "shop.code_wait");

  failsWith(await confirm(wrongCode(code)), "shop.code_bad");
  const ok = await confirm(code);
  assert.deepEqual([ok.status, ok.json.ingame, ok.json.linked], [200, "Kiesel", true]);
  it = await items();
  assert.deepEqual([it.linked, it.ingame, it.pending], [true, "Kiesel", ""]);
  failsWith(await name("Kiesel"), "shop.name_locked");

  // Linked, the player sees their land claims and shares them.
  const bases = await call(d, token, "POST", "/api/launcher/bases", { game: "vh-main" });
  assert.deepEqual([bases.json.linked, bases.json.name, bases.json.basen.length], [true, "Kiesel", 1]);
  assert.ok(!bases.json.spieler.some((p) => p.name === "Kiesel"));
  const torvald = bases.json.spieler.find((p) => p.name === "Torvald");
  const given = await call(d, token, "POST", "/api/launcher/bases/claim", { game: "vh-main", spieler: torvald.key, an: true });
  assert.deepEqual(given.json.basen[0].erlaubt, [torvald]);
  const taken = await call(d, token, "POST", "/api/launcher/bases/claim", { game: "vh-main", spieler: torvald.key, an: false });
  assert.deepEqual(taken.json.basen[0].erlaubt, []);
  failsWith(await call(d, token, "POST", "/api/launcher/bases", { game: "7d-horde" }), "wd.noclaim");

  // Wrong codes use a code up; after that even the right one is too old.
  const mod = await d.signIn("moderator");
  const modCode = (await call(d, mod.token, "POST", "/api/launcher/shop/name", { game: "vh-main", name: "Ostwind" })).json.demoCode;
  for (let i = 0; i < 5; i++) failsWith(await confirm(wrongCode(modCode), mod.token), "shop.code_bad");
  failsWith(await confirm(modCode, mod.token), "shop.code_old");
  const modItems = (await call(d, mod.token, "GET", "/api/launcher/shop/items", { game: "vh-main" })).json;
  assert.deepEqual([modItems.ingame, modItems.linked, modItems.pending], ["Ostwind", false, ""]);
}));

test("buying takes coins and stock, lands in the orders and waits out the cooldown", () => withServer(async (d) => {
  const { token } = await d.signIn("owner");
  const wallet = async (t = token) => (await call(d, t, "GET", "/api/launcher/shop/wallet")).json;
  const item = async (game, id) => (await call(d, token, "GET", "/api/launcher/shop/items", { game })).json.items.find((x) => x.id === id);
  const buy = (game, id, t = token) => call(d, t, "POST", "/api/launcher/shop/buy", { game, item: id });

  const before = await wallet();
  assert.equal(before.balance, before.log.reduce((s, b) => s + b.amount, 0));
  assert.deepEqual([...new Set(before.orders.map((o) => o.status))].sort(), ["done", "notfound", "open", "refunded"]);
  const wolf = await item("vh-main", "vh-wolf");

  const bought = await buy("vh-main", "vh-wolf");
  assert.equal(bought.status, 200);
  assert.equal(bought.json.balance, before.balance - wolf.price);
  assert.equal((await item("vh-main", "vh-wolf")).left, wolf.left - 1);
  const after = await wallet();
  assert.equal(after.balance, before.balance - wolf.price);
  assert.deepEqual(
    [after.orders[0].game, after.orders[0].name, after.orders[0].ingame, after.orders[0].price, after.orders[0].status],
    ["vh-main", wolf.name, "Maren", wolf.price, "open"]);
  assert.match(after.orders[0].time, /^\d{4}-\d\d-\d\d \d\d:\d\d$/);
  assert.equal(after.log[0].amount, -wolf.price);

  const feast = await item("vh-main", "vh-feast");
  assert.equal(feast.wait, 0);
  assert.equal((await buy("vh-main", "vh-feast")).status, 200);
  failsWith(await buy("vh-main", "vh-feast"), "shop.cooldown");
  const waiting = await item("vh-main", "vh-feast");
  assert.ok(waiting.wait > 0 && waiting.wait <= feast.cooldown * 3600, String(waiting.wait));

  const player = (await d.signIn("player")).token;
  failsWith(await buy("7d-horde", "7d-seeds", player), "shop.noname");
  const named = await call(d, player, "POST", "/api/launcher/shop/name", { game: "7d-horde", name: "KieselHorde" });
  assert.deepEqual(named.json, { ingame: "KieselHorde" });
  failsWith(await call(d, player, "POST", "/api/launcher/shop/name", { game: "7d-horde", name: "Other" }), "shop.name_locked");
  const playerBefore = (await wallet(player)).balance;
  for (const [game, id, t, error] of [
    ["vh-main", "vh-ship", token, "shop.soldout"],
    ["vh-main", "no-such", token, "shop.gone"],
    ["7d-horde", "7d-bike", player, "shop.coins"],
  ]) failsWith(await buy(game, id, t), error);
  assert.equal((await wallet(player)).balance, playerBefore);
  assert.equal((await wallet()).balance, after.balance - feast.price);
}));

test("team rights are enforced", () => withServer(async (d) => {
  const player = (await d.signIn("player")).token, mod = (await d.signIn("moderator")).token;
  for (const [t, method, path, args, status, error] of [
    [player, "GET", "/api/launcher/coins", {}, 403, "launcher.denied"],
    [mod, "GET", "/api/launcher/shop/review", {}, 403, "launcher.denied"],
    [mod, "POST", "/api/launcher/coins/book", { target: "1003", amount: 5, reason: "gift" }, 403, "launcher.denied"],
    [mod, "GET", "/api/launcher/team", {}, 403, "launcher.denied"],
    [undefined, "GET", "/api/launcher/shop/wallet", {}, 401, "launcher.signed_out"],
  ]) {
    const r = await call(d, t, method, path, args);
    assert.deepEqual([r.status, r.json.error], [status, error], path);
  }
}));

test("booking coins shows in the history, the list and the member's wallet", () => withServer(async (d) => {
  const owner = await d.signIn("owner"), player = await d.signIn("player");
  const start = (await call(d, player.token, "GET", "/api/launcher/shop/wallet")).json.balance;
  const book = (args) => call(d, owner.token, "POST", "/api/launcher/coins/book", args);

  assert.equal((await book({ target: "1003", amount: 250, reason: "Helped at the event" })).json.balance, start + 250);
  const hist = (await call(d, owner.token, "GET", "/api/launcher/coins/history", { target: "1003" })).json;
  assert.equal(hist.balance, start + 250);
  assert.deepEqual({ ...hist.log[0], time: "" }, { reason: "Helped at the event", time: "", by: owner.me.name, amount: 250 });
  assert.equal((await call(d, player.token, "GET", "/api/launcher/shop/wallet")).json.log[0].amount, 250);

  for (const [args, error] of [
    [{ target: "1003", amount: 0, reason: "nothing" }, "shop.reason"],
    [{ target: "1003", amount: "abc", reason: "letters" }, "shop.reason"],
    [{ target: "1003", amount: 10, reason: " x " }, "shop.reason"],
    [{ target: "1003", amount: -(start + 251), reason: "too much" }, "shop.coins"],
    [{ target: "9999", amount: 10, reason: "nobody" }, "shop.gone"],
  ]) failsWith(await book(args), error);

  const players = (await call(d, owner.token, "GET", "/api/launcher/coins")).json.players;
  assert.deepEqual(players.find((p) => p.id === "1003"), { id: "1003", name: player.me.name, balance: start + 250, locked: false });
  assert.equal(players.find((p) => p.id === "1004").locked, true);
}));

test("changed team rights reach the member's record and open the area", () => withServer(async (d) => {
  const owner = await d.signIn("owner"), mod = await d.signIn("moderator");
  const team = (await call(d, owner.token, "GET", "/api/launcher/team")).json;
  assert.deepEqual(team.all, ["news.write", "shop.review", "coins.book"]);
  assert.deepEqual(team.accounts.find((a) => a.id === mod.me.id), { id: mod.me.id, name: mod.me.name, role: "moderator", perms: ["news.write"] });

  const set = await call(d, owner.token, "POST", "/api/launcher/team/set", { id: mod.me.id, perms: ["coins.book", "news.write"] });
  assert.deepEqual(set.json.perms, ["news.write", "coins.book"]);
  assert.deepEqual((await d.req("GET", "/api/launcher/me", { token: mod.token })).json.perms, ["news.write", "coins.book"]);
  assert.equal((await call(d, mod.token, "GET", "/api/launcher/coins")).status, 200);

  failsWith(await call(d, owner.token, "POST", "/api/launcher/team/set", { id: owner.me.id, perms: [] }), "launcher.denied");
}));

test("releasing and refusing items that wait for the team", () => withServer(async (d) => {
  const { token } = await d.signIn("owner");
  const review = async () => (await call(d, token, "GET", "/api/launcher/shop/review")).json.items;
  const release = (args) => call(d, token, "POST", "/api/launcher/shop/release", args);

  const waiting = await review();
  const change = waiting.find((x) => x.live), fresh = waiting.find((x) => !x.live);
  assert.ok(change && fresh);
  assert.equal(change.gameName, "Valheim");

  assert.equal((await release({ item: change.id, ok: true, reason: "" })).status, 200);
  const live = (await call(d, token, "GET", "/api/launcher/shop/items", { game: change.game })).json.items.find((x) => x.id === change.id);
  assert.deepEqual([live.price, live.desc], [change.pending.price, change.pending.desc]);

  failsWith(await release({ item: fresh.id, ok: false, reason: "  " }), "shop.reason");
  assert.equal((await release({ item: fresh.id, ok: false, reason: "Too strong for the server" })).status, 200);
  assert.deepEqual(await review(), []);
  failsWith(await release({ item: fresh.id, ok: true, reason: "" }), "shop.gone");
  const shop = (await call(d, token, "GET", "/api/launcher/shop/items", { game: fresh.game })).json.items;
  assert.ok(!shop.some((x) => x.id === fresh.id));
}));
