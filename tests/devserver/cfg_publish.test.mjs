import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { DevServer } from "./server.mjs";

const sha = (buf) => createHash("sha256").update(buf).digest("hex");
const name = "skaldwright.betterportals.cfg";

// "Section\0Key" -> { value, default } of a BepInEx config.
function settings(text) {
  const out = {};
  let section = "", def;
  for (const line of text.split("\r\n")) {
    const t = line.trim();
    if (t.startsWith("[") && t.endsWith("]")) section = t.slice(1, -1);
    else if (t.startsWith("# Default value:")) def = t.slice("# Default value:".length).trim();
    else if (!t.startsWith("#") && t.includes("=") && section) {
      const i = line.indexOf("=");
      out[section + "\0" + line.slice(0, i).trim()] = { value: line.slice(i + 1).trim(), default: def };
      def = undefined;
    }
  }
  return out;
}

let d, token;
before(async () => {
  d = await DevServer.start();
  ({ token } = await d.signIn("player"));
});
after(async () => { await d.stop(); });

const entryOf = async () => {
  const games = await d.req("GET", "/api/launcher/games", { token });
  return games.json.find((g) => g.id === "vh-main").cfgs.find((c) => c.name === name);
};
const file = async () => (await d.req("GET", `/api/launcher/cfgfile?game=vh-main&name=${name}`, { token })).buf;

test("publishing a config serves the next version under the games answer's new hash", async () => {
  const before = await entryOf();
  const old = await file();
  assert.equal(sha(old), before.sha);

  const pub = await d.req("POST", "/admin/cfg-publish");
  assert.equal(pub.status, 200);
  assert.deepEqual([pub.json.game, pub.json.name], ["vh-main", name]);

  const after = await entryOf();
  const fresh = await file();
  assert.notEqual(after.sha, before.sha);
  assert.deepEqual([after.sha, after.size, after.free], [sha(fresh), fresh.length, true]);
  assert.deepEqual([pub.json.sha, pub.json.size], [after.sha, after.size]);
  assert.ok(!fresh.toString().replace(/\r\n/g, "").includes("\n"), "CR LF line ends throughout");

  // One default changed, one setting added, one removed; the rest as before.
  const was = settings(old.toString()), now = settings(fresh.toString());
  assert.deepEqual(was["Look\0Glow"], { value: "Amber", default: "Blue" });
  assert.deepEqual(now["Look\0Glow"], { value: "Green", default: "Green" });
  assert.ok(!("General\0PortalNamesOnMap" in was));
  assert.deepEqual(now["General\0PortalNamesOnMap"], { value: "true", default: "true" });
  assert.ok("General\0ListTitle" in was && !("General\0ListTitle" in now));
  const same = Object.keys(was).filter((k) => k !== "Look\0Glow" && k !== "General\0ListTitle");
  assert.equal(same.length, 4);
  for (const k of same) assert.deepEqual(now[k], was[k], k);

  // Publishing again changes nothing more; the other configs stay as built.
  const again = await d.req("POST", "/admin/cfg-publish");
  assert.equal(again.json.sha, after.sha);
  const games = await d.req("GET", "/api/launcher/games", { token });
  for (const c of games.json.find((g) => g.id === "vh-main").cfgs) {
    const buf = (await d.req("GET", `/api/launcher/cfgfile?game=vh-main&name=${encodeURIComponent(c.name)}`, { token })).buf;
    assert.equal(sha(buf), c.sha, c.name);
  }
});

test("the config file needs a session after publishing too", async () => {
  await d.req("POST", "/admin/cfg-publish");
  const res = await d.req("GET", `/api/launcher/cfgfile?game=vh-main&name=${name}`);
  assert.deepEqual([res.status, res.json.error], [401, "launcher.signed_out"]);
});
