// Screenshots of the config list and the config editor (form, filter and
// whole text) in both languages, with and without high contrast. Not a test:
// run it and look at the pictures.
//
//   node tests/page/configs_shots.mjs [OUT_DIR]
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launch, open } from "./harness.mjs";

const out = process.argv[2] || join(tmpdir(), "tidewick-config-shots");
mkdirSync(out, { recursive: true });

const names = ["skaldwright.betterportals.cfg", "Runemoss.FarmGrid.cfg",
  "Skaldwright/portal-colours.json", "Runemoss.FarmGrid.Presets.with.a.very.long.name.that.needs.cutting.cfg",
  "BepInEx.cfg"];
const game = {
  id: "vh-main", label: "Glimmerholm – Ashlands", game: "Valheim", steam: "892970", state: "running", players: 4,
  maxPlayers: 10, address: "203.0.113.10:2456", join: "", noEac: false, modded: true, connect: true, connectFolder: "",
  color: "#2f5d7c", button: "#f2a65a", mods: [],
  ts: [{ owner: "denikson", name: "BepInExPack_Valheim", version: "5.4.2202", pack: true },
    { owner: "Skaldwright", name: "BetterPortals", version: "1.4.0" }],
  cfgs: names.map((name, i) => ({ name, free: i < 4, sha: "0".repeat(64), size: 100 })),
  desc: "", changelog: [], modList: [{ name: "Better Portals", version: "1.4.0", side: "both" }], modsBytes: 2048,
  map: false, bases: false,
};
const list = [
  { name: names[0], free: true, have: true, changed: true },
  { name: names[1], free: true, have: true, changed: false },
  { name: names[2], free: true, have: true, changed: false },
  { name: names[3], free: true, have: false, changed: false },
  { name: names[4], free: false, have: true, changed: false },
];
const entries = [
  { section: "General", key: "AllowOres", value: "true", type: "Boolean", default: "false",
    desc: "Lets carts, ore and metal bars pass through portals." },
  { section: "General", key: "MaxDistance", value: "1234", type: "Int32", default: "0", min: "0", max: "20000",
    desc: "Longest distance in metres between two linked portals; 0 means no limit." },
  { section: "General", key: "ListTitle", value: "", type: "String", desc: "Title above the list of portal names." },
  { section: "Look", key: "Glow", value: "Amber", type: "GlowColour", default: "Blue", choices: ["Blue", "Green", "Amber", "Violet"],
    desc: "Colour of the portal's glow." },
  { section: "Look", key: "Effects", value: "Sparks, Sound", type: "PortalEffects", default: "Sparks, Sound",
    choices: ["None", "Sparks", "Sound", "Shake", "Flash"], multi: true, desc: "Effects shown while a portal is in use." },
  { section: "Look", key: "GlowStrength", value: "0.8", type: "Single", default: "0.8", min: "0", max: "1",
    desc: "Brightness of the glow.\n\nValues near 0 make portals hard to find at night." },
  { section: "Sync", key: "PortalLimit", value: "40", type: "Int32", default: "40",
    desc: "Portals per player. [Synced with Server]" },
  { section: "Sync", key: "ShowOwner", value: "false", type: "Boolean", default: "true",
    desc: "Shows who built a portal. [Not Synced with Server]" },
  { section: "Sync", key: "Theme", value: "Night", choices: ["Day", "Dusk"], desc: "Colour theme of the portal list." },
];
const json = '{\n  "version": 1,\n  "colours": {\n    "home": "#f2a65a",\n    "mine": "#7fb2d6",\n    "trader": "#a3d977"\n  }\n}\n';

const views = {
  list: async () => {},
  search: async (page) => { await page.fill("#cfgQ", "farm"); },
  form: async (page) => {
    await page.click("#cfgList .cfgrow >> nth=0");
    await page.waitForSelector(".dlg .cfgbtns");
  },
  bottom: async (page) => {
    await page.click("#cfgList .cfgrow >> nth=0");
    await page.evaluate(() => { const d = document.querySelector(".dlg"); d.scrollTop = d.scrollHeight; });
  },
  filter: async (page) => {
    await page.click("#cfgList .cfgrow >> nth=0");
    await page.fill("#cfgKeyQ", "glow");
  },
  error: async (page) => {
    await page.click("#cfgList .cfgrow >> nth=0");
    await page.fill("#cfgF1", "99999");
    await page.click(".dlg [data-save]");
    await page.waitForSelector("#cfgErr .err");
  },
  text: async (page) => {
    await page.click("#cfgList .cfgrow >> nth=2");
    await page.waitForSelector("#cfgText");
  },
};

const browser = await launch();
for (const [name, go] of Object.entries(views)) {
  for (const lang of ["de", "en"]) {
    for (const contrast of [false, true]) {
      const ctx = await open(browser, { lang, size: { width: 1320, height: 900 }, state: { settings: { contrast } }, calls: {
        goGames: () => [game], goNews: () => [], goBanner: () => "",
        goModsPlan: () => ({ needed: true, ready: true, load: 0, bytes: 0, remove: 0, gameDir: "/games/valheim", noGame: false, other: "" }),
        goCfgList: () => list,
        goCfgRead: (args) => (args[1].endsWith(".json") ? { name: args[1], free: true, changed: false, text: json }
          : { name: args[1], free: true, changed: true, entries }),
        goCfgSave: () => { throw new Error(lang === "de" ? "Ein Wert darf keinen Zeilenumbruch haben" : "A value must not contain a line break"); },
      } });
      await ctx.page.click('.gcard[data-gh="vh-main"] > .ghead');
      await ctx.page.click("#mCfg");
      await ctx.page.waitForSelector(".dlg #cfgList");
      await go(ctx.page, lang);
      await ctx.page.evaluate(() => document.fonts.ready);
      const file = join(out, `configs-${name}-${lang}${contrast ? "-contrast" : ""}.png`);
      await ctx.page.screenshot({ path: file });
      console.log(file);
      await ctx.close();
    }
  }
}
await browser.close();
