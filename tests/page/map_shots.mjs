// Screenshots of the live map tab in both languages, fed by the demo
// community server's map (the relay calls go to it over loopback): the
// whole map, the category menu, and detail tiles around the spawn with a
// hovered point of interest. Not a test: run it and look at the pictures.
//
//   node tests/page/map_shots.mjs [OUT_DIR]
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launch, open } from "./harness.mjs";
import { mapGame } from "./map_world.mjs";
import { DevServer } from "../devserver/server.mjs";

const out = process.argv[2] || join(tmpdir(), "tidewick-map-shots");
mkdirSync(out, { recursive: true });

const paths = { mapstate: "/api/launcher/map/state", mappic: "/api/launcher/map/pic", maptiles: "/api/launcher/map/tiles" };

const d = await DevServer.start();
const browser = await launch();
try {
  const { token } = await d.signIn("player");
  const goShop = async ([name, args]) => {
    const r = await d.req("POST", paths[name] || "/api/launcher/shop/" + name, { token, body: args });
    if (r.status !== 200) throw new Error((r.json && r.json.error) || String(r.status));
    return r.json;
  };
  for (const lang of ["de", "en"]) {
    const ctx = await open(browser, { lang, size: { width: 1400, height: 1000 }, state: { settings: { lang } },
      calls: { goGames: [mapGame()], goModsPlan: { needed: false, ready: true }, goBanner: "", goShop } });
    const { page } = ctx;
    await page.click('.gcard[data-gh="vh-main"] > .ghead');
    await page.click('.gtabs [data-tab="map"]');
    await page.waitForFunction(() => S.map && S.map.img && !S.map.loadingImg && S.map.frames > 0, null, { timeout: 120000 });
    await page.evaluate(() => document.querySelector(".gtabs").scrollIntoView());
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(out, `map-${lang}-whole.png`) });

    await page.click("#mpLoc");
    await page.screenshot({ path: join(out, `map-${lang}-menu.png`) });
    await page.click("#mpInfo");

    // Detail tiles around the spawn, with the point of interest nearest the
    // middle under the mouse.
    await page.evaluate(() => mapCenterOn(S.map, 0, 0, 1.6 * 2 * S.map.radius / S.map.size / 1.6));
    await page.waitForFunction(() => S.map.tileImgs.size >= 200 || Object.keys(S.map.tileIdx || {}).length === S.map.tileImgs.size,
      null, { timeout: 60000 }).catch(() => {});
    await page.waitForTimeout(500);
    const box = await page.locator("#mpCv").boundingBox();
    const spot = await page.evaluate(() => {
      const M = S.map, d = M.dpr, w = M.cv.width / 2, h = M.cv.height / 2;
      let best = null;
      for (const l of M.locDrawn) if (!best || Math.hypot(l.cx - w, l.cy - h) < Math.hypot(best.cx - w, best.cy - h)) best = l;
      return best ? [best.cx / d, best.cy / d] : [w / d, h / d];
    });
    await page.mouse.move(box.x + spot[0], box.y + spot[1]);
    await page.waitForTimeout(200);
    await page.screenshot({ path: join(out, `map-${lang}-tiles.png`) });
    await ctx.close();
  }
  console.log("screenshots in " + out);
} finally {
  await browser.close();
  await d.stop();
}
