// The news and the team's administration in the real window, by clicks and
// typing against the demo community server: the moderator writes a news
// item, finds it on the news screen and on the game's page and deletes it
// again; the owner releases a shop item, books coins for a player and gives
// a moderator a right; a player sees no administration at all. Each member
// gets a launcher of their own, as each signs in on their own PC.
import { test } from "node:test";
import assert from "node:assert/strict";
import { hands, q, startDemo, stopDemo } from "./demo_world.mjs";

// Starts the demo for the member, signs in through the launcher's button and
// runs fn with the demo and the member's hands; everything ends afterwards.
async function asMember(member, fn) {
  const demo = await startDemo(`twk-admin-${member}-`, member);
  try {
    const h = hands(demo.l);
    await h.click("#lgGo");
    await demo.l.until(`document.querySelector("nav .nav[data-page=library]")`, 30000);
    const { token } = await demo.d.signIn(member);
    await fn(demo, h, token);
  } finally {
    await stopDemo(demo);
  }
}

const tabsShown = (l) => l.exec(`return Array.from(document.querySelectorAll("[role=tab][data-atab]")).map((b) => b.dataset.atab);`);

test("the moderator writes a news item, reads it on the news screen and the game page, and deletes it", async () => {
  await asMember("moderator", async ({ d, l }, { click, type, textOf, count }, token) => {
    const title = "Ragnarök weekend <b>on</b> Valheim";
    const text = "Double drops all weekend.\nStarts Friday at 18:00.";
    await click('nav .nav[data-page="admin"]');
    await l.until(`document.querySelector("#aNew")`);
    // The moderator may only write news.
    assert.deepEqual(await tabsShown(l), ["news"]);

    await click("#aNew");
    await type("#nTitle", title);
    await type("#nGame", "Valheim");
    // The driver types a line break as the Enter key.
    await type("#nText", text.replace("\n", "\uE007"));
    await click(".dlg [data-save]");
    await l.until(`!document.querySelector(".dlg") && Array.from(document.querySelectorAll("#aBox .arow b"))
      .some((b) => b.textContent === ${q(title)})`);
    const stored = (await d.req("GET", "/api/launcher/news", { token })).json.find((n) => n.title === title);
    assert.equal(stored.text, text);
    assert.equal(stored.tag, "game");
    assert.equal(stored.author, "Ostwind");

    // The news screen shows it first, as text with its line break.
    await click('nav .nav[data-page="news"]');
    await l.until(`document.querySelector(".ncard h2")`);
    assert.equal(await textOf(".ncard h2"), title);
    assert.equal(await textOf(".ncard .ntext"), text);
    assert.equal(await textOf(".ncard .tag"), "Valheim");

    // The Valheim server's page lists it among the game's news.
    await click('nav .nav[data-page="library"]');
    await click(`.gcard[data-gh="vh-main"] > .ghead`);
    await l.until(`document.querySelector("#gHero") && document.querySelector(".gnews")`);
    assert.equal(await l.exec(`return document.querySelector(".gnews b").textContent;`), title);
    // Its text as it was written, drawn on two lines.
    assert.deepEqual(await l.exec(`const e = document.querySelector(".gnews .ntext"), r = document.createRange();
      r.selectNodeContents(e); return [e.textContent, new Set(Array.from(r.getClientRects()).map((x) => x.top)).size];`),
    [text, 2]);

    // Deleting asks first.
    await click('nav .nav[data-page="admin"]');
    await l.until(`document.querySelector("[data-ndel]")`);
    const i = await l.exec(`return Array.from(document.querySelectorAll("#aBox .arow b")).findIndex((b) => b.textContent === ${q(title)});`);
    await click(`[data-ndel="${i}"]`);
    await l.until(`document.querySelector(".dlg [data-yes]")`);
    assert.equal(await textOf(".dlg div"), `Really delete “${title}”?`);
    await click(".dlg [data-yes]");
    await l.until(`!document.querySelector(".dlg") && !Array.from(document.querySelectorAll("#aBox .arow b"))
      .some((b) => b.textContent === ${q(title)})`);
    assert.equal((await d.req("GET", "/api/launcher/news", { token })).json.some((n) => n.title === title), false);
    assert.equal(await count(".toast"), 0);
  });
});

test("the owner releases a shop item, books coins for a player and gives a moderator a right", async () => {
  await asMember("owner", async ({ d, l }, { click, type, textOf, toastSaying }, token) => {
    await click('nav .nav[data-page="admin"]');
    await l.until(`document.querySelector("#aNew")`);
    assert.deepEqual(await tabsShown(l), ["news", "review", "coins", "team"]);

    // Release the new drone of the 7 Days to Die shop.
    await click('[data-atab="review"]');
    await l.until(`document.querySelector(".rvitem")`);
    const waiting = (await d.req("GET", "/api/launcher/shop/review", { token })).json.items;
    const i = waiting.findIndex((x) => x.id === "7d-drone");
    assert.ok(i >= 0);
    await click(`[data-rvok="${i}"]`);
    await toastSaying("Released – in the shop now");
    await l.until(`document.querySelectorAll(".rvitem").length === ${waiting.length - 1}`);
    const items = (await d.req("GET", "/api/launcher/shop/items?game=7d-horde", { token })).json.items;
    assert.ok(items.some((x) => x.name === "Drone with storage"), JSON.stringify(items));

    // Book 1.000 Quidlets for Kiesel, found by the search.
    await click('[data-atab="coins"]');
    await l.until(`document.querySelector("#aQ")`);
    await type("#aQ", "kies");
    await l.until(`Array.from(document.querySelectorAll("[data-row]")).filter((r) => !r.hidden).length === 1`);
    const row = await l.exec(`return Array.from(document.querySelectorAll("[data-row]")).find((r) => !r.hidden).dataset.row;`);
    await click(`[data-book="${row}"]`);
    await l.until(`document.querySelector(".dlg #bAmt")`);
    const before = (await d.req("GET", "/api/launcher/coins/history?target=1003", { token })).json.balance;
    await type("#bAmt", "1.000");
    await type("#bWhy", "Won the picture contest");
    await click(".dlg [data-go]");
    await toastSaying("Booked");
    const hist = (await d.req("GET", "/api/launcher/coins/history?target=1003", { token })).json;
    assert.equal(hist.balance, before + 1000);
    assert.deepEqual([hist.log[0].reason, hist.log[0].amount, hist.log[0].by], ["Won the picture contest", 1000, "Maren Tide"]);
    await l.until(`!document.querySelector(".dlg") && document.querySelector("[data-row='${row}'] .coin")`);
    assert.equal(await textOf(`[data-row='${row}'] .coin`), "🫧 " + (before + 1000).toLocaleString("en-US"));

    // Give Ostwind the right to release shop items; the owner's own rights are fixed.
    await click('[data-atab="team"]');
    await l.until(`document.querySelector("[data-row] input")`);
    const rows = await l.exec(`return Array.from(document.querySelectorAll("[data-row]")).map((r) =>
      [r.querySelector("b").textContent, Array.from(r.querySelectorAll("input")).map((c) => c.disabled)]);`);
    assert.deepEqual(rows, [["Maren Tide", [true, true, true]], ["Ostwind", [false, false, false]]]);
    await click(`[data-row="1"] [data-right="1"]`);
    await toastSaying("Saved");
    const team = (await d.req("GET", "/api/launcher/team", { token })).json;
    assert.deepEqual(team.accounts.find((a) => a.name === "Ostwind").perms, ["news.write", "shop.review"]);
  });
});

test("a player sees no administration at all", async () => {
  await asMember("player", async ({ l }, { count }) => {
    await l.until(`document.querySelector("#libQ")`);
    assert.equal(await count('nav .nav[data-page="admin"]'), 0);
    assert.equal(await count("nav .sec"), 0);
    // Asked for the administration directly, the launcher draws the library.
    await l.exec(`S.page = "admin"; drawPage(); return null;`);
    await l.until(`document.querySelector("#libQ")`);
    assert.equal(await l.exec(`return S.page;`), "library");
    assert.equal(await count("#aBox"), 0);
  });
});
