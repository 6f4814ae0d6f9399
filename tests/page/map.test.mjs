// The live map tab: its coordinates and tile keys, the overview picture in
// pieces and by revision, the tile requests and the tile cache, the category
// choice in local storage, following a player, what the server's share
// allows, the poll that ends when the tab is left, server names that stay
// text, and the map drawn in pieces over many frames (ground and signs,
// their edges included) ending as the drawing rules and a whole fresh
// drawing would, as the window shows it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, open, held } from "./harness.mjs";
import { makeWorld, mapGame, overview, png } from "./map_world.mjs";

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const settle = () => new Promise((r) => setTimeout(r, 20));

// Opens the game page's map tab on a paused clock and waits until the
// overview picture is on the canvas (unless the world has none).
async function openMap(w, opts = {}) {
  const g = mapGame();
  const ctx = await open(browser, { clock: true, lang: opts.lang, calls: { goGames: [g], goModsPlan: { needed: false, ready: true },
    goBanner: "", goShop: w.goShop } });
  const { page } = ctx;
  if (opts.storage !== undefined) {
    await page.evaluate((v) => localStorage.setItem("twk.mapLocCats", v), opts.storage);
  }
  // An engine whose canvases cannot hand their drawing over.
  if (opts.plainCanvas) await page.evaluate(() => { delete HTMLCanvasElement.prototype.transferControlToOffscreen; });
  // Every label the map places, in order.
  await page.evaluate(() => {
    window.__drawn = [];
    const label = window.mapLabel;
    window.mapLabel = function (M, text, ...rest) {
      window.__drawn.push(String(text));
      return label.call(this, M, text, ...rest);
    };
  });
  await page.click(`.gcard[data-gh="${g.id}"] > .ghead`);
  await page.click('.gtabs [data-tab="map"]');
  await page.waitForSelector("#mpCv");
  ctx.tick = async (ms = 20) => {
    await page.clock.runFor(ms);
    await settle();
  };
  // Lets the page run frames until cond (a function of the page) holds.
  ctx.until = async (cond, arg) => {
    for (let i = 0; i < 500; i++) {
      if (await page.evaluate(cond, arg)) return;
      await ctx.tick(20);
    }
    throw new Error("never: " + cond);
  };
  ctx.poll = async () => {
    const n = w.counts.mapstate;
    await page.clock.runFor(10000);
    await ctx.answered("goShop", ctx.count("goShop"));
    assert.equal(w.counts.mapstate, n + 1);
    await ctx.tick(20);
  };
  if (!w.noPic && w.installed) await ctx.until(() => S.map && S.map.img && !S.map.loadingImg);
  await ctx.tick(20);
  return ctx;
}

// What the window shows of the map: a screenshot of the canvas's box,
// decoded in the page into window.__shot, one pixel per canvas pixel at the
// harness's pixel ratio of 1, without the mouse's coordinates over it. The
// engine puts the map's pixels on whole pixels of the window; the shot
// starts at the nearest one.
async function shoot(page) {
  const box = await page.evaluate(() => {
    S.map.cv.scrollIntoView({ block: "center" });
    document.querySelector("#mpXY").style.visibility = "hidden";
    const r = S.map.cv.getBoundingClientRect();
    return { x: Math.round(r.left), y: Math.round(r.top), width: S.map.cv.width, height: S.map.cv.height };
  });
  const png = await page.screenshot({ clip: box });
  await page.evaluate(async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
    const pic = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
    const cv = document.createElement("canvas");
    cv.width = pic.width;
    cv.height = pic.height;
    const c = cv.getContext("2d");
    c.drawImage(pic, 0, 0);
    window.__shot = c.getImageData(0, 0, cv.width, cv.height);
    document.querySelector("#mpXY").style.visibility = "";
  }, png.toString("base64"));
}

test("world, picture and canvas coordinates, tile keys and names", async () => {
  const ctx = await open(browser, {});
  const out = await ctx.page.evaluate(() => {
    const M = { radius: 10500, size: 1024, scale: 2, ox: -100, oy: 50 };
    const pts = [[0, 0], [10500, 10500], [-10500, -10500], [-5250, 2625]];
    return {
      w2i: pts.map((p) => w2i(M, p[0], p[1])),
      i2w: pts.map((p) => i2w(M, ...w2i(M, p[0], p[1]))),
      w2c: w2c(M, 0, 0),
      tiles: [[31.9, 0], [32, 0], [-32, 0], [-32.1, 0], [0, 31.9], [0, 32], [0, -32], [0, -32.1], [200, -130], [-96, 95.5]]
        .map((p) => mapTileKey(...mapTileAt(p[0], p[1]))),
    };
  });
  assert.deepEqual(out.w2i, [[512, 512], [1024, 0], [0, 1024], [256, 384]]);
  assert.deepEqual(out.i2w, [[0, 0], [10500, 10500], [-10500, -10500], [-5250, 2625]]);
  assert.deepEqual(out.w2c, [924, 1074]);
  assert.deepEqual(out.tiles, ["0_0", "1_0", "0_0", "-1_0", "0_0", "0_1", "0_0", "0_-1", "3_-2", "-1_1"]);

  // Names and categories of points of interest, on both pages.
  const ids = ["StartTemple", "GDKing", "Vendor_BlackForest", "Hildir_camp", "SunkenCrypt4", "Mistlands_DvergrTownEntrance2",
    "Runestone_Greydwarfs", "GoblinCamp2", "TarPit1", "Swamp_Ruin3", "Meadows_Wonder_Spot12", "Leviathan"];
  const names = async (lang) => ctx.page.evaluate(([l, list]) => {
    LANG = l;
    return list.map((id) => [locName({ id }), locCat(id), locIcon(id)]);
  }, [lang, ids]);
  assert.deepEqual(await names("de"), [
    ["Startpunkt", "start", "⛩"], ["Der Älteste", "boss", "💀"], ["Haldor (Händler)", "vendor", "💰"], ["Hildir", "vendor", "🛍"],
    ["Versunkene Krypta", "dungeon", "🏰"], ["Befallene Mine", "dungeon", "🏰"], ["Runenstein", "rune", "🪨"],
    ["Fuling-Dorf", "camp", "⛺"], ["Teergrube", "nature", "🌋"], ["Ruin", "ruin", "🏚"], ["Wonder Spot", "other", "•"],
    ["Leviathan", "nature", "🌋"]]);
  assert.deepEqual((await names("en")).map((r) => r[0]), ["Start", "The Elder", "Haldor (trader)", "Hildir", "Sunken crypt",
    "Infested mine", "Runestone", "Fuling village", "Tar pit", "Ruin", "Wonder Spot", "Leviathan"]);
  // A location's own name wins over the rules, a fixed name over its own.
  assert.deepEqual(await ctx.page.evaluate(() => [locName({ id: "Crypt2", name: "Grotte" }), locName({ id: "GDKing", name: "x" }),
    vehName("VikingShip_Ashlands"), vehName("Big_Raft"), vehIcon("karren2"), vehIcon("Karve")]),
  ["Grotte", "The Elder", "Drakkar", "Big Raft", "🛒", "⛵"]);

  // Which tile pictures count as opaque, by their header: only those without
  // an alpha channel and without a transparent colour hide the ground.
  const rgb = png(4, 4, () => [10, 20, 30]);
  const withType = (type) => { const b = Buffer.from(rgb); b[25] = type; return b; };
  // A tRNS chunk (a transparent colour) between the header and the data.
  const trns = Buffer.concat([rgb.subarray(0, 33), Buffer.from([0, 0, 0, 6]), Buffer.from("tRNS"), Buffer.alloc(10),
    rgb.subarray(33)]);
  const pngs = [["colour", rgb, true], ["grey", withType(0), true], ["colour and alpha", png(4, 4, () => [1, 2, 3, 255]), false],
    ["grey and alpha", withType(4), false], ["palette", withType(3), false], ["a transparent colour", trns, false],
    ["cut off in the header", rgb.subarray(0, 20), false], ["not a PNG", Buffer.from("GIF89a............................"), false]];
  const opaque = await ctx.page.evaluate((list) => list.map((b64) => mapPngOpaque(b64)), pngs.map((c) => c[1].toString("base64")));
  assert.deepEqual(pngs.map((c, i) => [c[0], opaque[i]]), pngs.map((c) => [c[0], c[2]]));
  await ctx.close();
});

test("the overview picture comes in pieces and again only for a new revision", async () => {
  const w = makeWorld();
  const offsets = [];
  let bumpAt = 0;
  w.hook = (name, args, n) => {
    if (name !== "mappic") return undefined;
    offsets.push(args.offset);
    // The plug-in renders a new picture while the page is loading one.
    if (bumpAt && n === bumpAt) w.picRev += 1;
    return undefined;
  };
  const ctx = await openMap(w);
  const { page } = ctx;
  const pieces = Math.ceil(w.pic.length / w.piece);
  assert.ok(pieces >= 3);
  assert.deepEqual(offsets, Array.from({ length: pieces }, (_, i) => i * w.piece));
  assert.deepEqual(await page.evaluate(() => [S.map.img.naturalWidth, S.map.imgRev, S.map.status]), [512, 1, ""]);
  // The picture is on the map as the window shows it: the land in the
  // middle, sea at the rim.
  await shoot(page);
  const px = await page.evaluate(() => {
    const M = S.map, s = window.__shot;
    const at = (x, z) => {
      const p = w2c(M, x, z), o = (Math.round(p[1]) * s.width + Math.round(p[0])) * 4;
      return Array.from(s.data.slice(o, o + 4));
    };
    return { land: at(4000, -4000), sea: at(-10000, 0) };
  });
  assert.ok(px.land[1] > 110 && px.land[2] < 100, String(px.land));
  assert.ok(px.sea[2] > 90 && px.sea[1] < 90, String(px.sea));

  // Nothing new: no picture call, and a poll that changes nothing draws nothing.
  const frames = await page.evaluate(() => S.map.frames);
  w.revs["status.json"] = 1;
  await ctx.poll();
  await ctx.tick(100);
  assert.equal(offsets.length, pieces);
  assert.equal(await page.evaluate(() => S.map.frames), frames);
  assert.deepEqual(ctx.log.filter((c) => c.name === "goShop").at(-1).args[1].have,
    { "map.json": 1, "status.json": 1, "tiles.json": 1, "overlay.json": 1 });

  // A new revision, which changes once more after the second piece: the
  // loading starts over at offset 0 and ends with the newest picture.
  w.picRev = 2;
  w.pic = overview(256, 7);
  bumpAt = offsets.length + 2;
  await ctx.poll();
  await ctx.until(() => S.map.imgRev === 3 && !S.map.loadingImg);
  const k = Math.ceil(w.pic.length / w.piece);
  assert.ok(k >= 2);
  assert.deepEqual(offsets.slice(pieces), [0, w.piece, ...Array.from({ length: k }, (_, i) => i * w.piece)]);
  assert.equal(await page.evaluate(() => S.map.img.naturalWidth), 256);
  await ctx.close();
});

// The tiles of a square of tiles around the origin.
function tileSquare(n, rev = 1) {
  const tiles = {};
  for (let x = -n; x <= n; x++) for (let z = -n; z <= n; z++) tiles[`${x}_${z}`] = rev;
  return tiles;
}

test("tiles are asked for nearest first, 24 at a time, one request at a time", async () => {
  const w = makeWorld({ tiles: tileSquare(12) });
  const requests = [];
  const answers = [];
  w.hook = (name, args) => {
    if (name !== "maptiles") return undefined;
    requests.push(args.keys);
    const h = held();
    answers.push(h);
    return h();
  };
  const ctx = await openMap(w);
  const { page } = ctx;
  // The whole map: below the detail zoom, no tiles.
  assert.equal(requests.length, 0);
  // One pixel per world unit around the origin.
  await page.evaluate(() => mapCenterOn(S.map, 0, 0, S.map.radius * 2 / S.map.size));
  await ctx.until(() => true);
  await ctx.tick(40);
  assert.equal(requests.length, 1);
  const first = requests[0];
  assert.equal(first.length, 24);
  assert.equal(new Set(first).size, 24);
  const dist = (k) => k.split("_").reduce((s, v) => s + Math.abs(Number(v)), 0);
  // The middle of the view is the origin tile: nothing left behind is nearer.
  const view = await page.evaluate(() => {
    const M = S.map, a = c2w(M, 0, 0), b = c2w(M, M.cv.width, M.cv.height);
    return [mapTileAt(a[0], b[1]), mapTileAt(b[0], a[1])];
  });
  const inView = Object.keys(w.tiles).filter((k) => {
    const [x, z] = k.split("_").map(Number);
    return x >= view[0][0] && x <= view[1][0] && z >= view[0][1] && z <= view[1][1];
  });
  const midX = (view[0][0] + view[1][0]) / 2, midZ = (view[0][1] + view[1][1]) / 2;
  const d2 = (k) => { const [x, z] = k.split("_").map(Number); return Math.abs(x - midX) + Math.abs(z - midZ); };
  const worstAsked = Math.max(...first.map(d2));
  assert.ok(inView.filter((k) => !first.includes(k)).every((k) => d2(k) >= worstAsked));
  assert.ok(first.every((k) => dist(k) < 6), first.join(" "));

  // While it is out, moving the view draws but asks for nothing more.
  for (let i = 0; i < 5; i++) {
    await page.evaluate(() => mapZoomAt(S.map, 300, 200, 1.01));
    await ctx.tick(20);
  }
  assert.equal(requests.length, 1);

  // The answer: the next request takes 24 others, still one at a time.
  answers[0].release(undefined);
  await ctx.until(() => S.map.tileImgs.size === 24);
  await ctx.tick(40);
  assert.equal(requests.length, 2);
  assert.equal(requests[1].length, 24);
  assert.ok(requests[1].every((k) => !first.includes(k)));
  await ctx.tick(200);
  assert.equal(requests.length, 2);

  // A failed request: its tiles are asked for again at the next drawing.
  answers[1].reject("map.off");
  for (let i = 0; i < 100 && requests.length < 3; i++) await ctx.tick(20);
  await ctx.tick(100);
  assert.equal(requests.length, 3);
  assert.deepEqual([...requests[2]].sort(), [...requests[1]].sort());
  answers[2].release(undefined);
  await ctx.close();
});

test("tiles missing in view are asked for again: one an answer left out after 8 s, those that left the cache at once, " +
  "new ones as they come into view", async () => {
  const w = makeWorld({ tiles: tileSquare(25) });
  const requests = [];
  let leftOut = null;
  w.hook = (name, args) => {
    if (name !== "maptiles") return undefined;
    requests.push(args.keys);
    // The first tile ever asked for is not in the answers until it is let in.
    if (leftOut === null) leftOut = args.keys[0];
    const tiles = {};
    for (const k of args.keys) if (k !== leftOut || w.letIn) tiles[k] = { rev: 1, data: w.tileData(k) };
    return { tiles };
  };
  const ctx = await openMap(w);
  const { page } = ctx;
  await page.evaluate(() => mapCenterOn(S.map, 0, 0, S.map.radius * 2 / S.map.size));
  const view = await page.evaluate(() => {
    const M = S.map, a = c2w(M, 0, 0), b = c2w(M, M.cv.width, M.cv.height);
    const t0 = mapTileAt(a[0], b[1]), t1 = mapTileAt(b[0], a[1]);
    return { x0: t0[0], z0: t0[1], x1: t1[0], z1: t1[1] };
  });
  const inView = (k, v = view) => {
    const [x, z] = k.split("_").map(Number);
    return x >= v.x0 && x <= v.x1 && z >= v.z0 && z <= v.z1;
  };
  const viewKeys = Object.keys(w.tiles).filter((k) => inView(k));
  const missing = (keys) => page.evaluate((ks) => ks.filter((k) => !S.map.tileImgs.has(k)), keys);
  await ctx.until((n) => S.map.tileImgs.size === n - 1 && !S.map.tileBusy, viewKeys.length);
  assert.deepEqual(await missing(viewKeys), [leftOut]);

  // The tile left out is not asked for again before 8 s, then at the next
  // drawing, alone.
  const asked = requests.length;
  await ctx.tick(7000);
  await page.evaluate(() => mapDrawSoon(S.map));
  await ctx.tick(40);
  assert.equal(requests.length, asked);
  w.letIn = true;
  await ctx.tick(1000);
  await page.evaluate(() => mapDrawSoon(S.map));
  await ctx.until(() => !S.map.tileBusy && S.map.tilePend.size === 0);
  assert.deepEqual(requests.slice(asked), [[leftOut]]);
  assert.deepEqual(await missing(viewKeys), []);

  // Tiles from elsewhere push the oldest ones in view out of the cache;
  // they are asked for again, nearest first, until the view is whole.
  const far = Object.keys(w.tiles).filter((k) => !inView(k, { x0: view.x0 - 2, z0: view.z0 - 2, x1: view.x1 + 2, z1: view.z1 + 2 }))
    .slice(0, 1500 - viewKeys.length + 30);
  const before = requests.length;
  await page.evaluate(async (all) => {
    for (let i = 0; i < all.length; i += 24) await mapTileFetch(S.map, all.slice(i, i + 24));
  }, far);
  await ctx.until((n) => S.map.tileImgs.size === 1500 && S.map.tilePend.size === 0, far.length);
  const gone = await missing(viewKeys);
  assert.ok(gone.length >= 30, gone.join(" "));
  const direct = Math.ceil(far.length / 24);
  await page.evaluate(() => mapDrawSoon(S.map));
  await ctx.until((keys) => keys.every((k) => S.map.tileImgs.has(k)) && !S.map.tileBusy, viewKeys);
  const again = requests.slice(before + direct);
  assert.ok(again.length >= 2);
  assert.ok(again.flat().every((k) => inView(k)), again.flat().join(" "));
  assert.ok(again.flat().includes(gone[0]));

  // One column further east: the next request takes that column alone.
  const after = requests.length;
  await page.evaluate(() => { S.map.ox -= TILE_UNITS * mapPpw(S.map); mapDrawSoon(S.map); });
  await ctx.tick(40);
  await ctx.until(() => !S.map.tileBusy && S.map.tilePend.size === 0);
  const column = Object.keys(w.tiles).filter((k) => inView(k, { ...view, x0: view.x1 + 1, x1: view.x1 + 1 }));
  assert.deepEqual(requests.slice(after).map((r) => [...r].sort()), [column.sort()]);
  await ctx.close();
});

test("the tile cache keeps the newest 1500 pictures", async () => {
  const w = makeWorld({ tiles: tileSquare(20) });
  const ctx = await openMap(w);
  const { page } = ctx;
  const keys = Object.keys(w.tiles).slice(0, 1510);
  // Through the real request path, 24 keys at a time; the pictures load in
  // their own time.
  await page.evaluate(async (all) => {
    for (let i = 0; i < all.length; i += 24) await mapTileFetch(S.map, all.slice(i, i + 24));
  }, keys);
  await ctx.until((last) => S.map.tileImgs.size === 1500 && S.map.tileImgs.has(last), keys.at(-1));
  const before = await page.evaluate(() => [...S.map.tileImgs.keys()]);
  // A tile that comes again moves to the newest end.
  await page.evaluate((k) => { window.__old = [S.map.tileImgs.get(k).img]; return mapTileFetch(S.map, [k]); }, before[0]);
  await ctx.until((k) => [...S.map.tileImgs.keys()].at(-1) === k, before[0]);
  const out = { before, after: await page.evaluate(() => [...S.map.tileImgs.keys()]) };
  // One more pushes the oldest out. The pictures replaced or pushed out are
  // let go at once (a closed picture has no size), those kept are not.
  await page.evaluate(([k, next]) => { window.__old.push(S.map.tileImgs.get(k).img); return mapTileFetch(S.map, [next]); },
    [before[1], Object.keys(w.tiles)[1510]]);
  await ctx.until((k) => !S.map.tileImgs.has(k), before[1]);
  assert.deepEqual(await page.evaluate((k) => [...window.__old, S.map.tileImgs.get(k).img].map((i) => i.width), before[0]),
    [0, 0, 64]);
  assert.equal(out.before.length, 1500);
  // Pictures load in their own time, so the order is the order of loading:
  // ten are gone, and each of them is one of the first batch.
  const gone = keys.filter((k) => !out.before.includes(k));
  assert.equal(gone.length, 10);
  assert.ok(gone.every((k) => keys.indexOf(k) < 24), gone.join(" "));
  assert.equal(out.after.length, 1500);
  assert.equal(out.after.at(-1), out.before[0]);
  assert.deepEqual(out.after.slice(0, -1), out.before.slice(1));
  await ctx.close();
});

test("the choice of categories is read from and kept in local storage", async () => {
  const w = makeWorld();
  // Only rune stones chosen before, next to an unreadable entry.
  let ctx = await openMap(w, { storage: JSON.stringify({ rune: true, boss: "yes" }) });
  let { page } = ctx;
  const drawnIds = () => page.evaluate(() => S.map.locDrawn.map((d) => d.loc.id));
  assert.deepEqual(await drawnIds(), ["StartTemple", "Eikthyrnir", "Vendor_BlackForest", "Crypt4", "Runestone_Meadows"]);
  assert.equal(await ctx.text("#mpLoc"), "📍 Places (5) ▾");

  await page.click("#mpLoc");
  const rows = await page.$$eval("#mpMenu .mp-ck", (rs) => rs.map((r) => [r.querySelector("input").dataset.cat,
    r.querySelector("input").checked, r.innerText.replace(/\s+/g, " ").trim()]));
  assert.deepEqual(rows.map((r) => r.slice(0, 2)), [["start", true], ["boss", true], ["vendor", true], ["dungeon", true],
    ["rune", true], ["camp", false], ["ruin", false], ["nature", false], ["other", false]]);
  assert.equal(rows[1][2], "💀 Bosses 1");
  assert.equal(rows[6][2], "🏚 Ruins and buildings 1");
  await page.click('#mpMenu input[data-cat="boss"]');
  await ctx.tick(40);
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem("twk.mapLocCats"))),
    { start: true, boss: false, vendor: true, dungeon: true, rune: true, camp: false, ruin: false, nature: false, other: false });
  assert.ok(!(await drawnIds()).includes("Eikthyrnir"));
  assert.equal(await ctx.text("#mpLoc"), "📍 Places (4) ▾");
  await page.click("#mpMenu [data-all]");
  await ctx.tick(40);
  assert.equal(await ctx.text("#mpLoc"), "📍 Places ▾");
  assert.equal((await drawnIds()).length, 6);
  await page.click("#mpMenu [data-none]");
  await ctx.tick(40);
  assert.equal(await ctx.text("#mpLoc"), "📍 Places ▾");
  assert.deepEqual(await drawnIds(), []);
  assert.equal(await page.$$eval("#mpMenu input:checked", (x) => x.length), 0);
  // A click beside the menu closes it.
  await page.click("#mpInfo");
  assert.equal(await page.$("#mpMenu"), null);
  await ctx.close();

  // The next opening reads the choice back.
  ctx = await openMap(w, { storage: JSON.stringify({ start: false, boss: false, vendor: false, dungeon: false, rune: false,
    camp: false, ruin: true, nature: false, other: false }) });
  ({ page } = ctx);
  assert.deepEqual(await drawnIds(), ["Swamp_Ruin3"]);
  await ctx.close();
});

test("a followed player keeps the view on them as they move", async () => {
  const w = makeWorld();
  const ctx = await openMap(w);
  const { page } = ctx;
  const atCentre = (name) => page.evaluate((n) => {
    const M = S.map, p = M.pub.players.find((x) => x.name === n);
    const c = w2c(M, p.x, p.z);
    return [Math.round(c[0] - M.cv.width / 2), Math.round(c[1] - M.cv.height / 2)];
  }, name);
  await page.click('#mpList [data-pl="1"]');
  await ctx.tick(40);
  assert.deepEqual(await atCentre("Ostwind"), [0, 0]);
  assert.equal(await page.evaluate(() => [S.map.follow, S.map.scale >= 1.5].join()), "Ostwind,true");
  assert.match(await page.getAttribute('#mpList [data-pl="1"]', "class"), /\bon\b/);

  w.set("status.json", { ...w.status, players: [{ name: "Kiesel", x: 120, z: 80 }, { name: "Ostwind", x: -2000, z: 1800 }] });
  await ctx.poll();
  assert.deepEqual(await atCentre("Ostwind"), [0, 0]);
  assert.match(await ctx.text('#mpList [data-pl="1"]'), /X -2000 · Z 1800/);

  // A drag of more than 4 pixels lets the player go; the view stays put.
  const box = await page.locator("#mpCv").boundingBox();
  await page.mouse.move(box.x + 200, box.y + 200);
  await page.mouse.down();
  await page.mouse.move(box.x + 230, box.y + 210);
  await page.mouse.up();
  await ctx.tick(40);
  assert.equal(await page.evaluate(() => S.map.follow), null);
  w.set("status.json", { ...w.status, players: [{ name: "Kiesel", x: 120, z: 80 }, { name: "Ostwind", x: 0, z: 0 }] });
  await ctx.poll();
  assert.notDeepEqual(await atCentre("Ostwind"), [0, 0]);
  await ctx.close();
});

test("the share decides about places, vehicles and players", async () => {
  const w = makeWorld();
  const ctx = await openMap(w);
  const { page } = ctx;
  // Near enough for the vehicles' names.
  await page.evaluate(() => mapCenterOn(S.map, 0, 0, 2));
  const seen = async () => {
    // The signs worked out anew, so that every label is placed again.
    await page.evaluate(() => { window.__drawn = []; S.map.signSet = null; mapDraw(S.map); });
    return page.evaluate(() => ({
      places: !document.querySelector("#mpLoc").hidden,
      vehicles: !document.querySelector("#mpVeh").hidden,
      drawnLocs: S.map.locDrawn.length,
      players: document.querySelectorAll("#mpList [data-pl]").length,
      vehRows: document.querySelectorAll("#mpList [data-vh]").length,
      names: window.__drawn.filter((t) => t === "Kiesel" || t === "Karve").sort(),
      hint: document.querySelector("#mpList .mp-hint").textContent,
    }));
  };
  const hidden = " Other players aren't shown.";
  const shown = " Players only show when they share their position in the game.";
  const cases = [
    [{ orte: true, gefaehrte: true, spieler: true }, [true, true, 4, 2, 2, ["Karve", "Kiesel"], shown]],
    // Players are drawn whatever the share says: the server sends only
    // those who share; the share only picks the hint.
    [{ orte: false, gefaehrte: false, spieler: false }, [false, false, 0, 2, 0, ["Kiesel"], hidden]],
    [undefined, [true, false, 4, 2, 0, ["Kiesel"], hidden]],
    [{ orte: false, gefaehrte: true }, [false, true, 0, 2, 2, ["Karve", "Kiesel"], hidden]],
  ];
  for (const [share, want] of cases) {
    w.set("status.json", { ...w.status, share });
    await ctx.poll();
    const s = await seen();
    assert.deepEqual([s.places, s.vehicles, s.drawnLocs, s.players, s.vehRows, s.names, s.hint],
      [...want.slice(0, 6), "The map only shows what has been explored on the server." + want[6]], JSON.stringify(share));
  }
  // Vehicles switched off by the player stay off the map and the list.
  w.set("status.json", { ...w.status, share: { gefaehrte: true } });
  await ctx.poll();
  await page.click("#mpVeh");
  const off = await seen();
  assert.deepEqual([off.vehicles, off.vehRows, off.names], [true, 0, ["Kiesel"]]);
  assert.equal(await page.getAttribute("#mpVeh", "aria-pressed"), "false");
  await ctx.close();
});

test("leaving the tab ends the poll; coming back starts afresh", async () => {
  const w = makeWorld();
  const ctx = await openMap(w);
  const { page } = ctx;
  assert.equal(w.counts.mapstate, 1);
  await ctx.poll();
  assert.equal(w.counts.mapstate, 2);
  await page.click('.gtabs [data-tab="info"]');
  await page.waitForSelector("#gMods");
  assert.equal(await page.evaluate(() => S.map), null);
  await page.clock.runFor(60000);
  await settle();
  assert.equal(w.counts.mapstate, 2);
  // A resize after leaving reaches no map.
  await page.setViewportSize({ width: 1200, height: 800 });
  await ctx.tick(40);

  // Back on the tab: an empty have, so every file comes again.
  await page.click('.gtabs [data-tab="map"]');
  await ctx.until(() => S.map && S.map.img && !S.map.loadingImg);
  const calls = ctx.log.filter((c) => c.name === "goShop" && c.args[0] === "mapstate");
  assert.deepEqual(calls.at(-1).args[1], { game: "vh-main", have: {} });
  // Another page of the launcher: the canvas is gone, and so is the poll.
  const n = w.counts.mapstate;
  await page.click('nav .nav[data-page="news"]');
  await page.clock.runFor(30000);
  await settle();
  assert.equal(w.counts.mapstate, n);
  await ctx.close();
});

test("a poll that fails says so and polling goes on", async () => {
  const w = makeWorld({ noPic: true });
  let fail = "";
  w.hook = (name) => { if (name === "mapstate" && fail) throw new Error(fail); return undefined; };
  const ctx = await openMap(w);
  const { page } = ctx;
  const status = () => page.evaluate(() => [document.querySelector("#mpStatus").textContent,
    document.querySelector("#mpStatus").classList.contains("err"), document.querySelector("#mpStatus").hidden]);
  assert.deepEqual(await status(),
    ["Chartwisp is still computing the map – at the first start that takes a few minutes.", false, false]);
  fail = "There is no map for this server (yet).";
  await ctx.poll();
  assert.deepEqual(await status(), [fail, true, false]);
  // The picture arrives; a failure after that keeps it on screen.
  fail = "";
  w.noPic = false;
  await ctx.poll();
  await ctx.until(() => S.map.img && !S.map.loadingImg);
  assert.deepEqual(await status(), ["", false, true]);
  fail = "The server is off right now.";
  await ctx.poll();
  assert.deepEqual(await status(), ["The server is off right now – showing the last state.", false, false]);
  fail = "";
  await ctx.poll();
  assert.deepEqual(await status(), ["", false, true]);
  await ctx.close();
});

test("names from the server stay text on the canvas and in the page", async () => {
  const bad = '<img src=x onerror="window.__pwned=1">';
  const w = makeWorld();
  w.map = { ...w.map, world: bad, locations: [{ id: "StartTemple", x: 0, z: 0 }, { id: "Crypt1", x: 50, z: 50, name: bad }] };
  w.status = { ...w.status, world: "", players: [{ name: bad, x: 10, z: 10 }], gefaehrte: [{ type: bad, x: 5, z: 5 }] };
  w.overlay = { ...w.overlay, places: [{ x: 20, z: 20, name: bad }] };
  const ctx = await openMap(w, { lang: "de" });
  const { page } = ctx;
  await page.evaluate(() => { mapCenterOn(S.map, 0, 0, 8); S.map.locCats.dungeon = true; });
  await ctx.tick(40);
  assert.equal(await page.locator("#gMap img").count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.match(await ctx.text("#mpInfo"), /^<img src=x onerror="window.__pwned=1">  ·  Tag 12 · 18:00 Uhr  ·  12.5 % erkundet$/);
  assert.match(await ctx.text("#mpList"), /<img src=x onerror/);
  const drawn = await page.evaluate(() => window.__drawn);
  // The player, the settlement, the point of interest and the vehicle.
  assert.ok(drawn.filter((t) => t === bad).length >= 3, drawn.join(" | "));
  assert.ok(drawn.includes(bad.replace(/_/g, " ")));
  await ctx.close();
});

// A tile picture of its own for every key (a colour by key over a gentle
// slope), so that a tile drawn in the wrong place, at the wrong size or not
// at all shows in the pixels.
function tileOfKey(key) {
  const [x, z] = key.split("_").map(Number);
  return png(64, 64, (px, py) => [(x * 37 + 400) % 200 + 40, 2 * px + 2 * py, (z * 53 + 400) % 200 + 40])
    .toString("base64");
}

// The same with holes: every third stripe across the tile lets the ground
// under it through, and the rest of the tile lets half of it through.
function seeThroughTileOfKey(key) {
  const [x, z] = key.split("_").map(Number);
  return png(64, 64, (px, py) => [(x * 37 + 400) % 200 + 40, 2 * px + 2 * py, (z * 53 + 400) % 200 + 40,
    ((px + py) >> 3) % 3 ? 128 : 0]).toString("base64");
}

// The ground as the drawing rules describe it, drawn at once over the view by
// the test itself onto c.
function ruleGround(c) {
  const M = S.map, W = M.cv.width, H = M.cv.height;
  c.fillStyle = "#0b1a2b";
  c.fillRect(0, 0, W, H);
  c.imageSmoothingEnabled = true;
  c.drawImage(M.img, M.ox, M.oy, M.size * M.scale, M.size * M.scale);
  const ppw = mapPpw(M);
  if (mapTiles(M)) {
    const edge = Math.ceil(64 * ppw) + 1, a = c2w(M, 0, 0), b = c2w(M, W, H);
    const t0 = mapTileAt(a[0], b[1]), t1 = mapTileAt(b[0], a[1]);
    for (let zz = t0[1]; zz <= t1[1]; zz++) {
      for (let zx = t0[0]; zx <= t1[0]; zx++) {
        const key = mapTileKey(zx, zz), have = M.tileImgs.get(key);
        if (M.tileIdx[key] === undefined || !have) continue;
        const p = w2c(M, zx * 64 - 32, zz * 64 + 32);
        c.drawImage(have.img, Math.floor(p[0]), Math.floor(p[1]), edge, edge);
      }
    }
  } else {
    c.beginPath();
    for (const r of M.overlay.roads) {
      const p = w2c(M, r[0], r[1]), rad = Math.max(1.4 * M.dpr, r[2] * ppw);
      if (p[0] < -30 || p[1] < -30 || p[0] > W + 30 || p[1] > H + 30) continue;
      c.moveTo(p[0] + rad, p[1]);
      c.arc(p[0], p[1], rad, 0, 2 * Math.PI);
    }
    c.fillStyle = "rgba(226,196,132,.9)";
    c.fill();
  }
}

// The signs as the drawing rules describe them, drawn by the test onto c:
// settlements within 80 px of the canvas, the shown points of interest
// within 50 px with their labels from their zoom on, vehicles within 50 px,
// every player, and the hovered place's long label last. The pictures of
// signs and labels are the page's own (mapMark and mapLabel put them into
// the frame's list of signs), where they go is the test's.
function ruleSigns(c) {
  const M = S.map, d = M.dpr, W = M.cv.width, H = M.cv.height;
  const inside = (p, m) => p[0] >= -m && p[1] >= -m && p[0] <= W + m && p[1] <= H + m;
  M.signList = { pics: [], xs: [], ys: [] };
  for (const pl of M.overlay.places) {
    const p = w2c(M, pl.x, pl.z);
    if (!inside(p, 80)) continue;
    mapMark(M, p[0], p[1], [["disc", 10 * d, "rgba(60,35,5,.8)", "#ffcf5a", 1.4 * d], ["sign", "🏘", 12]]);
    mapLabel(M, pl.name, p[0], p[1] + 20 * d, "#ffcf5a", 12, true);
  }
  let hover = null;
  for (const l of M.meta.locations) {
    const cat = locCat(l.id), big = ["start", "boss", "vendor", "dungeon"].includes(cat);
    const p = w2c(M, l.x, l.z);
    if (!M.locCats[cat] || !inside(p, 50)) continue;
    mapMark(M, p[0], p[1], [["disc", (big ? 10 : 7.5) * d, "rgba(0,0,0,.55)"], ["sign", locIcon(l.id), big ? 13 : 10]]);
    if (l === M.hover) hover = { l, p };
    else if (M.scale * d > (big ? 0.25 : 0.9)) mapLabel(M, locName(l), p[0], p[1] + (big ? 18 : 15) * d, big ? "#fff" : "#d8d2c4", 11, false);
  }
  for (const v of M.pub.gefaehrte) {
    const p = w2c(M, v.x, v.z);
    if (!inside(p, 50)) continue;
    mapMark(M, p[0], p[1], [["disc", 9 * d, "rgba(10,30,60,.75)", "#7fd3ff", 1.2 * d], ["sign", vehIcon(v.type), 12]]);
    if (M.scale * d > 0.6) mapLabel(M, vehName(v.type), p[0], p[1] + 17 * d, "#bfe9ff", 10.5, false);
  }
  M.pub.players.forEach((pl, i) => {
    const p = w2c(M, pl.x, pl.z), colour = PLAYER_COLORS[i % PLAYER_COLORS.length];
    mapMark(M, p[0], p[1], [["disc", 8 * d, "rgba(0,0,0,.6)"], ["disc", 5.5 * d, colour]]);
    mapLabel(M, pl.name, p[0], p[1] - 17 * d, colour, 12, true);
  });
  if (hover) {
    const { l, p } = hover;
    mapLabel(M, locName(l) + "  ·  " + mt("locCat")[locCat(l.id)] + "  ·  X " + Math.round(l.x) + "  Z " + Math.round(l.z),
      p[0], p[1] + 20 * d, "#ffe08a", 11.5, false);
  }
  const list = M.signList;
  for (let k = 0; k < list.pics.length; k++) c.drawImage(list.pics[k], list.xs[k], list.ys[k]);
}

// How a shot of the window (window.__shot) differs from a drawing: the most
// a pixel differs by (in levels of a colour channel) and the share of
// pixels that differ by more than 8 levels, leaving out the corners that the
// map's rounded frame cuts off.
function shotDiff(b) {
  const a = window.__shot.data, W = window.__shot.width, H = window.__shot.height;
  let n = 0, most = 0;
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      if ((x < 16 || x >= W - 16) && (y < 16 || y >= H - 16)) continue;
      const o = (y * W + x) * 4;
      const d = Math.max(Math.abs(a[o] - b[o]), Math.abs(a[o + 1] - b[o + 1]), Math.abs(a[o + 2] - b[o + 2]));
      if (d > 8) n++;
      most = Math.max(most, d);
    }
  }
  return { share: n / (W * H), most };
}

test("after zoom steps, drags, tiles arriving and a hovered place, the map drawn in pieces equals a whole fresh drawing", async () => {
  // Roads in a dense spiral around the middle, for the whole map.
  const roads = Array.from({ length: 1500 }, (_, i) => {
    const r = 150 + i / 2;
    return [Math.cos(i / 60) * r, Math.sin(i / 60) * r, 3 + (i % 4)];
  });
  const kinds = ["StartTemple", "Eikthyrnir", "Vendor_BlackForest", "Crypt4", "Runestone_Meadows", "GoblinCamp2", "StoneTower3",
    "TarPit1", "Meadows_Wonder_Spot12", "TrollCave"];
  const cases = [
    // Detail tiles, which come in held answers between the frames that draw
    // the ground; at the end the map moves by whole pixels.
    { name: "detail tiles", ppw: 1.4, steps: [[0.3, 0.4, -100], [0.6, 0.5, 100], [0.5, 0.6, 100]], tiles: tileSquare(14),
      move: [-51, 29] },
    // The whole map with its roads, on canvases that draw themselves (as in
    // an engine where they cannot hand their drawing over); at the end the
    // map moves by fractions of a pixel, which asks for the ground anew.
    { name: "roads", ppw: 0.3, steps: [[0.2, 0.3, -100], [0.8, 0.5, -100]], tiles: null, move: [-51.5, 29.25], plain: true },
    // Tiles that let the ground under them through.
    { name: "see-through tiles", ppw: 1.4, steps: [[0.3, 0.4, -100], [0.6, 0.5, 100], [0.5, 0.6, 100]], tiles: tileSquare(14),
      move: [-51, 29],
      tileData: seeThroughTileOfKey },
  ];
  for (const k of cases) {
    // An overview without grain: where on its canvas a smoothed picture
    // lands changes it by a level at most.
    const w = makeWorld({ tiles: k.tiles || {}, tileData: k.tileData || tileOfKey,
      pic: png(256, 256, (x, y) => [40 + (x >> 1), 60 + (y >> 1), Math.hypot(x - 128, y - 128) < 90 ? 60 : 160]) });
    // Points of interest some 110 px apart (at the zoom the steps end at)
    // around the view and beyond, so that the view's edges always cut
    // through signs and labels, every third with a name long enough that
    // its label would reach into the view from further out than signs are
    // drawn; a hole without any in the middle, which the steps move over
    // pieces that had signs; vehicles, settlements and players, one player
    // far out of view.
    const ppw = k.steps.reduce((p, s) => p * (s[2] < 0 ? 1.25 : 0.8), k.ppw);
    const step = 110 / ppw, at = (i, j) => [200 + i * step + (j % 2) * step / 3, -100 + j * step];
    const locations = [];
    for (let j = -10; j <= 10; j++) {
      for (let i = -10; i <= 10; i++) {
        if (i >= -1 && i <= 2 && j >= -1 && j <= 2) continue;
        const [x, z] = at(i, j), n = i * 3 + j * 7 + 100;
        locations.push({ id: kinds[n % kinds.length], x, z, ...(n % 3 ? {} : { name: "Alte Grabkammer am Nebelmoor " + n }) });
      }
    }
    w.map = { ...w.map, locations };
    w.status = { ...w.status,
      players: [{ name: "Kiesel", ...xz(at(0.3, 0.4)) }, { name: "Ostwind", ...xz(at(-3.5, 2.3)) }, { name: "Fern", x: 9000, z: 9000 }],
      gefaehrte: [{ type: "Karve", ...xz(at(2.6, -1.4)) }, { type: "Cart", ...xz(at(-2.3, -2.6)) }] };
    w.overlay = { roads, places: [{ ...xz(at(1.5, 1.5)), name: "Eichhain" }, { ...xz(at(-4.4, -0.5)), name: "Moorhof" }] };
    // Without an index there is no detail mode.
    if (!k.tiles) delete w.revs["tiles.json"];
    const waiting = [];
    w.hook = (name) => (name === "maptiles" ? new Promise((r) => waiting.push(r)) : undefined);
    const answer = async () => {
      waiting.shift()();
      await ctx.tick(20);
    };
    const answers = async () => {
      while (waiting.length) await answer();
    };
    const ctx = await openMap(w, { plainCanvas: k.plain, storage: JSON.stringify({ start: true, boss: true, vendor: true,
      dungeon: true, rune: true, camp: true, ruin: true, nature: true, other: true }) });
    const { page } = ctx;
    await page.evaluate(() => S.map.cv.scrollIntoView({ block: "center" }));
    const box = await page.locator("#mpCv").boundingBox();
    // One piece of ground a frame, so that every step is drawn over many.
    await page.evaluate(() => { S.map.pieceMax = 1; });
    const frames = await page.evaluate(() => S.map.frames);
    await page.evaluate((ppw) => mapCenterOn(S.map, 200, -100, ppw * 2 * S.map.radius / S.map.size), k.ppw);
    let standIns = 0;
    for (const [fx, fy, wheel] of k.steps) {
      // A few frames into the drawing of the ground, the tiles asked for so
      // far come in, the mouse drags the map by whole pixels, and the wheel
      // turns a notch.
      await ctx.tick(60);
      standIns += await page.evaluate(() => S.map.standIns.length);
      await answers();
      await page.mouse.move(box.x + box.width * fx, box.y + box.height * fy);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width * fx + 37, box.y + box.height * fy - 23, { steps: 3 });
      await ctx.tick(20);
      await page.mouse.up();
      await ctx.tick(20);
      await page.mouse.wheel(0, wheel);
    }
    // The last step widens the view: the tiles further out come in while the
    // ground is drawn and after, into pieces drawn already, which then move.
    await ctx.tick(60);
    if (waiting.length) await answer();
    await ctx.until(() => !S.map.ground.left && !S.map.frame);
    await page.evaluate(([x, y]) => { S.map.ox += x; S.map.oy += y; mapDrawSoon(S.map); }, k.move);
    await ctx.tick(20);
    // Frames and answers until the ground is drawn and no tile is out.
    const settle = async () => {
      for (let i = 0; i < 400; i++) {
        await answers();
        await ctx.tick(20);
        const done = await page.evaluate(() => !S.map.ground.left && !S.map.frame && !S.map.tileBusy && !S.map.tilePend.size);
        if (done && !waiting.length) return;
      }
    };
    await settle();
    if (k.tiles) {
      // The server's index drops every third tile of a band across the view.
      const index = { ...w.tiles };
      for (const key of Object.keys(index)) {
        const [x, z] = key.split("_").map(Number);
        if (z === 0 && x % 3 === 0) delete index[key];
      }
      w.set("tiles.json", index);
      await ctx.poll();
      await settle();
    }
    // A poll moves a player a little: the same picture, somewhere else.
    const kiesel = w.status.players[0];
    w.set("status.json", { ...w.status, players: [{ ...kiesel, x: kiesel.x + 25 / ppw }, ...w.status.players.slice(1)] });
    await ctx.poll();
    // The mouse over the point of interest nearest to the view's left edge
    // but inside it: its long label reaches out of the view.
    const spot = await page.evaluate(() => {
      const near = S.map.locDrawn.filter((l) => l.cx > 6 && l.cy > 6 && l.cy < S.map.cv.height - 6)
        .sort((a, b) => a.cx - b.cx)[0];
      return [near.cx, near.cy];
    });
    await page.mouse.move(box.x + spot[0], box.y + spot[1]);
    await ctx.tick(40);
    await ctx.until(() => !S.map.ground.left && !S.map.frame);
    const seen = await page.evaluate(() => {
      const M = S.map, W = M.cv.width, H = M.cv.height;
      // A canvas that handed its drawing over has no context of its own.
      let handedOver = true;
      try { document.querySelector(".mp-pc").getContext("2d"); handedOver = false; } catch (e) { /* handed over */ }
      return { hover: !!M.hover, left: M.ground.left, standIns: M.standIns.length, pieces: M.ground.pieces.size,
        detail: M.ground.detail, tiles: M.tileImgs.size, handedOver,
        // Points of interest drawn with their middle outside the view.
        edge: M.locDrawn.filter((l) => l.cx < 0 || l.cy < 0 || l.cx > W || l.cy > H).length };
    });
    await page.evaluate(`window.ruleGround = ${ruleGround}; window.ruleSigns = ${ruleSigns}; window.shotDiff = ${shotDiff}`);
    // The rules' drawing, ground and signs, against the last shot.
    const rules = () => page.evaluate(() => {
      const M = S.map, cv = document.createElement("canvas");
      cv.width = M.cv.width;
      cv.height = M.cv.height;
      const c = cv.getContext("2d", { alpha: false });
      window.ruleGround(c);
      window.ruleSigns(c);
      return window.shotDiff(c.getImageData(0, 0, cv.width, cv.height).data);
    });

    // The map as the window shows it.
    await shoot(page);
    const settledPx = await page.evaluate(() => {
      const s = window.__shot;
      let roadPx = 0;
      for (let o = 0; o < s.data.length; o += 4) {
        if (s.data[o] > 190 && s.data[o + 1] > 160 && s.data[o + 2] > 100 && s.data[o + 2] < 150) roadPx++;
      }
      window.__settled = s;
      return { roadPx };
    });
    const all = await rules();
    // Moved by whole pixels, not far enough for pieces to come into reach:
    // signs come and go at the view's edges, and only the pieces under them
    // take their signs anew.
    const before = await page.evaluate(() => {
      const M = S.map, on = M.signSet.groups.filter((q) => q.on).length, gen = M.ground.pieceGen;
      M.ox += 23;
      M.oy -= 17;
      mapDrawSoon(M);
      return { on, gen };
    });
    await ctx.tick(20);
    await ctx.until(() => !S.map.ground.left && !S.map.frame);
    const after = await page.evaluate(() => ({ on: S.map.signSet.groups.filter((q) => q.on).length, gen: S.map.ground.pieceGen }));
    await shoot(page);
    const moved = await rules();
    await page.evaluate(() => { S.map.ox -= 23; S.map.oy += 17; mapDrawSoon(S.map); });
    await ctx.tick(20);
    await ctx.until(() => !S.map.ground.left && !S.map.frame);
    // No points of interest chosen: where the pieces showed them, they show
    // the ground again.
    await page.click("#mpLoc");
    await page.click("#mpMenu [data-none]");
    // The menu closed: its shadow falls on the map.
    await page.click("#mpInfo");
    await ctx.tick(40);
    await ctx.until(() => !S.map.ground.left && !S.map.frame);
    await shoot(page);
    const none = await rules();
    // All of them again, and the mouse back over the place it left for the
    // menu (where the canvas is now that the page scrolled to the menu).
    await page.click("#mpLoc");
    await page.click("#mpMenu [data-all]");
    await page.click("#mpInfo");
    await ctx.tick(40);
    await page.evaluate(() => S.map.cv.scrollIntoView({ block: "center" }));
    const back = await page.locator("#mpCv").boundingBox();
    await page.mouse.move(back.x + spot[0], back.y + spot[1]);
    await ctx.until(() => !S.map.ground.left && !S.map.frame);
    // The whole map drawn afresh: every piece let go, and frames until the
    // new ones have settled.
    await page.evaluate(() => {
      const M = S.map;
      M.standIns.concat([M.ground]).forEach((g) => mapGroundDrop(M, g));
      M.standIns = [];
      M.ground = null;
      M.pieceMax = Infinity;
      mapDrawSoon(M);
    });
    await ctx.until(() => S.map.ground && !S.map.ground.left && !S.map.frame);
    await shoot(page);
    const fresh = await page.evaluate(() => window.shotDiff(window.__settled.data));
    const drawn = (await page.evaluate(() => S.map.frames)) - frames;

    assert.equal(seen.handedOver, !k.plain, `${k.name}: canvases handed over`);
    assert.equal(seen.left, 0, `${k.name}: pieces left`);
    assert.equal(seen.standIns, 0, `${k.name}: stand-ins left`);
    assert.ok(seen.hover, `${k.name}: nothing hovered`);
    assert.ok(seen.edge >= 2, `${k.name}: ${seen.edge} signs beyond the edges`);
    // The drawing was spread: stand-ins showed and many frames drew pieces.
    assert.ok(standIns > 0 && drawn > seen.pieces, `${k.name}: ${standIns} stand-ins, ${drawn} frames, ${seen.pieces} pieces`);
    assert.equal(seen.detail, !!k.tiles, k.name);
    if (k.tiles) assert.ok(seen.tiles > 100, `${k.name}: ${seen.tiles} tiles`);
    else assert.ok(settledPx.roadPx > 2000, `${k.name}: ${settledPx.roadPx} pixels of road`);
    // Smoothed scaling rounds by a level here and there depending on where on
    // its canvas a picture lands, and the engine smooths the edges of the
    // roads in a piece a little otherwise than over the whole canvas (a few
    // pixels by up to some 45 levels); a tile, a road or a sign missing,
    // misplaced or left as a stand-in differs by far more, or in far more
    // pixels.
    assert.equal(after.gen, before.gen, `${k.name}: pieces came into reach`);
    assert.notEqual(after.on, before.on, `${k.name}: no sign came or went`);
    for (const [what, d] of [["the rules' drawing", all], ["the rules' drawing moved by whole pixels", moved],
      ["the rules' drawing without places", none], ["a fresh drawing", fresh]]) {
      assert.ok(d.most <= 64 && d.share <= 0.001, `${k.name}: unlike ${what} by up to ${d.most} levels, ` +
        `${(d.share * 100).toFixed(3)} % of the pixels by more than 8`);
    }
    await ctx.close();
  }
});

// A world point as the fields x and z.
function xz(p) {
  return { x: p[0], z: p[1] };
}
