// The config dialogs in the real window against the demo community server:
// after "Install" of the Valheim server the member opens "Mod settings" on
// its game page, changes one value of a free config and saves it into the
// profile; the server then publishes a new version of that config, "Play"
// merges it with the member's value, and a reset brings the server's version
// back byte for byte.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { hands, q, startDemo, stopDemo } from "./demo_world.mjs";

let demo, d, l, world;
let click, type, textOf, toastSaying;

before(async () => {
  demo = await startDemo("twk-configs-");
  ({ d, l, world } = demo);
  ({ click, type, textOf, toastSaying } = hands(l));
});

after(() => stopDemo(demo));

const name = "skaldwright.betterportals.cfg";
const cfgFile = () => join(world, "root", "data", "profiles", "vh-main", "BepInEx", "config", name);
const played = "The game starts with the mods and connects straight to the server.";

// The rows of the open list dialog as [title, state].
const rows = () => l.exec(`return Array.from(document.querySelectorAll("#cfgList .cfgrow")).map((b) =>
  [b.querySelector(".cfgname").textContent, b.querySelector(".tag").textContent]);`);

// Waits for the list dialog showing the config in the given state.
async function listSays(state) {
  await l.until(`Array.from(document.querySelectorAll("#cfgList .cfgrow")).some((b) =>
    b.querySelector(".cfgname").textContent === "skaldwright.betterportals" &&
    b.querySelector(".tag").textContent === ${q(state)})`, 20000);
}

// Opens the list from the game page's button, then the Better Portals config.
async function openBetterPortals() {
  await l.until(`!document.querySelector(".dlg")`);
  await click("#mCfg");
  await l.until(`document.querySelector("#cfgList .cfgrow")`);
  const at = (await rows()).findIndex((r) => r[0] === "skaldwright.betterportals");
  assert.ok(at >= 0);
  await click(`#cfgList .cfgrow:nth-child(${at + 1})`);
  await l.until(`document.querySelector(".dlg .cfgbtns")`);
}

// The id of the form's field of a setting, found by its key.
const fieldOf = (key) => l.exec(`const b = Array.from(document.querySelectorAll(".dlg .cfgf"))
  .find((x) => x.querySelector("label").textContent === ${q(key)}); return b ? b.querySelector("input, select").id : null;`);

test("a value changed in Mod settings is saved into the profile and listed as changed by you", async () => {
  await click("#lgGo");
  await l.until(`document.querySelector("#libQ") && document.querySelectorAll(".gcard").length`, 30000);
  await click(`.gcard[data-gh="vh-main"] > .ghead`);
  await l.until(`document.querySelector("#gHero [data-inst]")`);
  await click("#gHero [data-inst]");
  await toastSaying("Mods installed – ready to play.");

  const served = readFileSync(cfgFile(), "utf8");
  assert.match(served, /\r\nMaxDistance = 8000\r\n/);
  await l.until(`!document.querySelector(".toast")`, 10000);
  assert.equal(await textOf("#mCfg"), "⚙️ Mod settings (3)");
  await click("#mCfg");
  await l.until(`document.querySelector("#cfgList .cfgrow")`);
  assert.deepEqual(await rows(), [["skaldwright.betterportals", "as on the server"], ["Runemoss.FarmGrid", "as on the server"],
    ["Skaldwright/portal-colours.json", "as on the server"]]);
  await click("#cfgList .cfgrow:nth-child(1)");
  await l.until(`document.querySelector(".dlg .cfgbtns")`);
  assert.equal(await textOf(".dlg h2"), "skaldwright.betterportals");
  assert.equal(await l.exec(`return document.querySelector(".dlg [data-reset]").disabled;`), true);

  const id = await fieldOf("MaxDistance");
  assert.equal(await l.exec(`return document.querySelector("#${id}").value;`), "8000");
  await type(`#${id}`, " 1234 ");
  await click(".dlg [data-save]");
  await toastSaying("Saved – applies at the next start of Valheim");
  await listSays("changed by you");

  // Only the one line changed, line ends and all.
  const mine = readFileSync(cfgFile(), "utf8");
  assert.equal(mine, served.replace("\r\nMaxDistance = 8000\r\n", "\r\nMaxDistance = 1234\r\n"));
  await click(".dlg [data-close]");
});

test("the server's new version keeps the member's value at Play, and a reset brings the server's bytes back", async () => {
  const pub = await d.req("POST", "/admin/cfg-publish");
  assert.equal(pub.status, 200, pub.body);
  assert.equal(pub.json.name, name);
  await l.until(`(() => { const g = S.games.find((x) => x.id === "vh-main");
    return g && g.cfgs.some((c) => c.name === ${q(name)} && c.sha === ${q(pub.json.sha)}); })()`, 40000);

  await l.until(`!document.querySelector(".dlg") && !document.querySelector(".toast")`, 10000);
  await click("#gHero [data-play]");
  await toastSaying(played);
  const merged = readFileSync(cfgFile(), "utf8");
  assert.match(merged, /\r\nMaxDistance = 1234\r\n/);
  assert.match(merged, /\r\nPortalNamesOnMap = true\r\n/);
  assert.match(merged, /^## Settings file was created by plugin Better Portals v1\.5\.0\r\n/);

  await openBetterPortals();
  assert.equal(await textOf(".dlg h2 + p"), "You changed this config – updates from the server no longer change it.");
  assert.equal(await l.exec(`return document.querySelector("#" + ${q(await fieldOf("MaxDistance"))}).value;`), "1234");
  assert.ok(await fieldOf("PortalNamesOnMap"));
  await click(".dlg [data-reset]");
  await toastSaying("Reset");
  await listSays("as on the server");

  const { token } = await d.signIn("player");
  const server = await d.req("GET", `/api/launcher/cfgfile?game=vh-main&name=${encodeURIComponent(name)}`, { token });
  assert.equal(server.status, 200);
  assert.deepEqual(readFileSync(cfgFile()), server.buf);
  await click(".dlg [data-close]");
});
