// The shop and the bases in the real window, driven by clicks and typing as
// the demo player (Kiesel) uses them, against the demo community server: give
// the in-game name on the Valheim server, prove it with the code the server
// sends into the game (the demo server prints it), buy an offer, see the
// balance fall and the order under "My orders", and give a player access to
// the bases and take it away again.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { hands, q, startDemo, stopDemo } from "./demo_world.mjs";

let demo, d, l;
let click, type, textOf, count, toastSaying;
// What the demo server prints after its first line: the codes it "sends into the game".
let printed = "";

before(async () => {
  demo = await startDemo("twk-shop-");
  ({ d, l } = demo);
  ({ click, type, textOf, count, toastSaying } = hands(l));
  d.proc.stdout.on("data", (b) => { printed += b.toString("utf8"); });
});

after(() => stopDemo(demo));

async function codeSentTo(name, ms = 10000) {
  const re = new RegExp(`^shop: code (\\d{6}) sent to ${name} on vh-main\\b`, "m");
  const end = Date.now() + ms;
  for (;;) {
    const m = re.exec(printed);
    if (m) return m[1];
    if (Date.now() > end) throw new Error("no code was printed:\n" + printed);
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function openTab(id, tab, ready) {
  if (await count("#gBack")) await click("#gBack");
  await click(`.gcard[data-gh=${q(id)}] > .ghead`);
  await click(`.gtabs [data-tab=${q(tab)}]`);
  await l.until(`document.querySelector(${q(ready)})`);
}

async function shot(name) {
  if (!process.env.TWK_SHOT_DIR) return;
  // The window paints a moment after the page changed.
  await new Promise((r) => setTimeout(r, 1500));
  writeFileSync(join(process.env.TWK_SHOT_DIR, name), Buffer.from(await l.screenshot(), "base64"));
}

// The bases of the demo player as the server has them, by a token of its own.
async function serverBases() {
  const { token } = await d.signIn("player");
  return (await d.req("POST", "/api/launcher/bases", { token, body: { game: "vh-main" } })).json;
}

test("sign in", async () => {
  await click("#lgGo");
  await l.until(`document.querySelector("#libQ") && document.querySelectorAll(".gcard").length`, 30000);
  await l.until(`document.querySelector("#coinChip").textContent === "🫧 1,200"`);
});

test("give the in-game name, prove it with the code, buy, and find the order", async () => {
  await openTab("vh-main", "shop", "#gShop #nbName");
  assert.equal(await textOf("#gName [data-send]"), "Send code into the game");
  assert.equal(await textOf("#gShop .sbal"), "🫧 1,200");
  const first = await l.exec(`return Array.from(document.querySelectorAll("#gShop .sitem > .btn")).map((b) => b.textContent);`);
  assert.deepEqual(first, Array(first.length).fill("Give your name first"));

  await type("#nbName", "Kiesel");
  await click("#gName [data-send]");
  await l.until(`document.querySelector("#nbCode")`);
  assert.equal(await textOf("#gName .nbcode p"), "Code sent to Kiesel in the game – look at the chat (valid for 10 minutes).");
  const code = await codeSentTo("Kiesel");
  // A wrong code first: the server's refusal comes as a toast and the field stays.
  await type("#nbCode", code === "000000" ? "111111" : "000000");
  await click("#gName [data-ok]");
  await l.until(`Array.from(document.querySelectorAll(".toast")).some((t) => t.textContent && !/Confirmed/.test(t.textContent))`);
  assert.equal(await count("#nbCode"), 1);
  await type("#nbCode", code);
  await click("#gName [data-ok]");
  await toastSaying("Confirmed – you are linked with your player.");
  await l.until(`document.querySelector("#gName .nbname")`);
  assert.equal(await textOf("#gName .nbname"), "✔ Kiesel");

  // Feast basket, 150, free to order.
  await l.until(`document.querySelector("#gShop [data-buy]")`);
  const offer = await l.exec(`const b = document.querySelector("#gShop [data-buy]").closest(".sitem");
    return [b.querySelector(".siname").textContent, b.querySelector(".tag").textContent];`);
  assert.deepEqual(offer, ["Feast basket", "🫧 150"]);
  await click("#gShop [data-buy]");
  await l.until(`document.querySelector(".dlg [data-yes]")`);
  assert.match(await textOf(".dlg"), /Buy for 🫧 150\? Delivered to Kiesel on Glimmerholm – Ashlands\./);
  await shot("window-shop-buy.png");
  await click(".dlg [data-yes]");
  await toastSaying("Ordered! The state is under “My orders”.");
  await l.until(`document.querySelector("#gShop .sbal").textContent === "🫧 1,050"`);
  await l.until(`document.querySelector("#coinChip").textContent === "🫧 1,050"`);
  await l.until(`document.querySelector("#gShop .orow")`);
  assert.match(await textOf("#gShop .orow"), /^Feast basket\n.* · for Kiesel\n🫧 150\s*Open$/);
  // The offer waits a day now.
  assert.equal(await l.exec(`return Array.from(document.querySelectorAll("#gShop .sitem")).find((s) =>
    s.querySelector(".siname").textContent === "Feast basket").querySelector(".btn").textContent;`), "Again in 1 days");
  await shot("window-shop-tab.png");

  // The shop page lists it too, with the booking.
  await click("nav [data-page=shop]");
  await l.until(`document.querySelector("#main .orow")`);
  assert.equal(await textOf("#main .sbal"), "🫧 1,050");
  assert.match(await textOf("#main .orow"), /^Feast basket\n/);
  assert.match(await textOf("#main .brow"), /^Shop: Feast basket\n[\s\S]*-150$/);
  await shot("window-shop-page.png");
});

test("give a player access to the bases and take it away", async () => {
  await click("nav [data-page=library]");
  await openTab("vh-main", "bases", "#gBases .bbase");
  assert.match(await textOf("#gBases .btab > p"), /^Your land claim blocks as Kiesel/);
  assert.match(await textOf("#gBases .bbase"), /X 15 · Z 40 · 41×41 blocks/);
  assert.match(await textOf("#gBases .bbase"), /Nobody yet\./);

  // "Skald" names two players: nothing is sent.
  await type("#bAdd0", "skald");
  await click("#gBases .badd .btn");
  await toastSaying("This name exists more than once – please share in the game (look at them, hold E).");
  await type("#bAdd0", "torvald");
  await click("#gBases .badd .btn");
  await toastSaying("Shared – applies in the game right away.");
  await l.until(`document.querySelector("#gBases .pchip")`);
  assert.equal(await textOf("#gBases .pchip span"), "Torvald");
  assert.deepEqual((await serverBases()).basen[0].erlaubt.map((p) => p.name), ["Torvald"]);
  await shot("window-bases.png");

  await click("#gBases [data-take]");
  await l.until(`document.querySelector(".dlg [data-yes]")`);
  await click(".dlg [data-yes]");
  await toastSaying("Share taken away.");
  await l.until(`!document.querySelector("#gBases .pchip") && document.querySelector("#gBases .bbase")`);
  assert.deepEqual((await serverBases()).basen[0].erlaubt, []);
});
