// The live map tab in the real window against the demo community server:
// the overview picture arrives in pieces and is drawn, zooming in with the
// mouse wheel brings detail tiles from the server, and a walking player is
// somewhere else after the next poll.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { hands, startDemo, stopDemo } from "./demo_world.mjs";

let demo, l, tmp;
let click;

before(async () => {
  demo = await startDemo("twk-map-");
  ({ l, tmp } = demo);
  ({ click } = hands(l));
});

after(() => stopDemo(demo));

// How many different colours the canvas shows in a screenshot of the
// window, counted over the part of the canvas that is in view.
async function canvasColours(name) {
  const r = await l.exec(`const c = document.querySelector("#mpCv");
    c.scrollIntoView({ block: "center" });
    const r = c.getBoundingClientRect(), d = window.devicePixelRatio || 1;
    const top = Math.max(0, r.top), bottom = Math.min(window.innerHeight, r.bottom);
    return [r.left * d, top * d, r.width * d, (bottom - top) * d].map(Math.round);`);
  // The window paints a moment after the scroll.
  await new Promise((res) => setTimeout(res, 800));
  const file = join(tmp, name);
  writeFileSync(file, Buffer.from(await l.screenshot(), "base64"));
  if (process.env.TWK_SHOT_DIR) writeFileSync(join(process.env.TWK_SHOT_DIR, name), readFileSync(file));
  assert.ok(r[3] > 200, "canvas in view: " + r);
  return Number(execFileSync("convert", [file, "-crop", `${r[2]}x${r[3]}+${r[0]}+${r[1]}`, "+repage", "-format", "%k", "info:"],
    { encoding: "utf8" }));
}

// Kiesel's position as the side list shows it.
const kiesel = () => l.exec(`const row = Array.from(document.querySelectorAll("#mpList [data-pl]"))
  .find((r) => r.querySelector("b").textContent === "Kiesel");
  return row ? row.querySelector(".mp-pos").textContent : null;`);

test("the map of the Valheim server: overview, detail tiles and a walking player", async () => {
  await click("#lgGo");
  await l.until(`document.querySelector("#libQ") && document.querySelectorAll(".gcard").length`, 30000);
  await click(`.gcard[data-gh="vh-main"] > .ghead`);
  await click(`.gtabs [data-tab="map"]`);

  // The overview picture, loaded in pieces, fills the canvas.
  await l.until(`S.map && S.map.img && !S.map.loadingImg && S.map.frames > 0`, 60000);
  assert.equal(await l.exec(`return S.map.img.naturalWidth;`), 1024);
  assert.equal(await l.exec(`return document.querySelector("#mpStatus").hidden;`), true);
  assert.match(await l.exec(`return document.querySelector("#mpInfo").textContent;`), /^Glimmerholm {2}· {2}Day \d+ · \d\d:\d\d {2}· {2}[\d.]+ % explored$/);
  const overview = await canvasColours("window-map-overview.png");
  assert.ok(overview > 500, `${overview} colours`);

  // Wheel up over the middle of the map until detail mode asks for tiles;
  // the demo server sends them and they join the cache.
  const p0 = await kiesel();
  assert.match(p0, /^📍 X -?\d+ · Z -?\d+$/);
  const ppw = await l.exec(`const M = S.map, r = M.cv.getBoundingClientRect();
    for (let i = 0; i < 40 && M.scale * M.size / (2 * M.radius) < 0.7; i++) {
      M.cv.dispatchEvent(new WheelEvent("wheel", { deltaY: -100, clientX: r.left + r.width / 2,
        clientY: r.top + r.height / 2, bubbles: true, cancelable: true }));
    }
    return M.scale * M.size / (2 * M.radius);`);
  assert.ok(ppw >= 0.7 && ppw < 0.7 * 1.25, String(ppw));
  await l.until(`S.map.tileImgs.size >= 24`, 30000);
  assert.ok(await canvasColours("window-map-tiles.png") > 500);

  // The next poll (every 10 seconds) moves the player on.
  const rev = await l.exec(`return S.map.have["status.json"];`);
  await l.until(`S.map.have["status.json"] !== ${JSON.stringify(rev)}`, 15000);
  await l.until(`document.querySelector("#mpList [data-pl]")`);
  const p1 = await kiesel();
  assert.match(p1, /^📍 X -?\d+ · Z -?\d+$/);
  assert.notEqual(p1, p0);
});
