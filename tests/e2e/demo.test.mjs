// The launcher against the demo community server and its fake Steam world,
// as scripts/demo runs them: the data root knows the server, the sign-in
// page answers at once (auto-login), and the browser is a stand-in that
// follows the server's redirect back to the launcher.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Launcher } from "./driver.mjs";
import { DevServer } from "../devserver/server.mjs";

let d, l, tmp;

// The world's exports as an environment object.
function worldEnv(folder, server) {
  const out = execFileSync(process.env.TWK_DEVSERVER_BIN || new URL("../../build/devserver/tidewick-devserver", import.meta.url).pathname,
    ["world", folder, "--server", server], { encoding: "utf8" });
  const env = {};
  for (const line of out.trim().split("\n")) {
    const m = /^export (\w+)=(.*)$/.exec(line);
    env[m[1]] = m[2].replace(/^'(.*)'(:"\$PATH")?$/, (_, v, p) => v + (p ? ":" + process.env.PATH : ""));
  }
  return env;
}

before(async () => {
  d = await DevServer.start(["--auto-login", "player"]);
  tmp = mkdtempSync(join(tmpdir(), "twk-demo-"));
  const env = worldEnv(join(tmp, "world"), d.url);
  writeFileSync(join(tmp, "world", "bin", "xdg-open"), '#!/bin/sh\nexec curl -s -L -o /dev/null "$1"\n');
  chmodSync(join(tmp, "world", "bin", "xdg-open"), 0o755);
  l = await Launcher.start(env);
});

after(async () => {
  try {
    if (l) await l.stop();
  } finally {
    if (d) await d.stop();
    rmSync(tmp, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
});

const call = (expr) => l.execAsync("const done = arguments[arguments.length - 1];" +
  "Promise.resolve().then(() => " + expr + ").then((v) => done({ ok: v === undefined ? null : v })," +
  " (e) => done({ err: e.message }));");

test("the preset server, sign-in as the demo player and the member record", async () => {
  const st = (await call("goState()")).ok;
  assert.equal(st.server, d.url);
  assert.equal(st.signedIn, false);
  assert.deepEqual(await call("goMe()"), { err: "signed_out" });
  const me = (await call("goLogin()")).ok;
  assert.equal(me.role, "player");
  assert.equal(me.team, false);
  assert.deepEqual((await call("goMe()")).ok, me);
  assert.deepEqual(await call("goNewsDelete('x')"), { err: "Only the team may do that." });
});

test("mod plans of the demo games against the fake Steam world", async () => {
  const games = (await call("goGames()")).ok;
  const byId = Object.fromEntries(games.map((g) => [g.id, g]));
  const conan = (await call(`goModsPlan(${JSON.stringify(byId["conan-isle"])})`)).ok;
  assert.equal(conan.needed, true);
  assert.equal(conan.ready, false);
  assert.equal(conan.load, byId["conan-isle"].mods.length);
  assert.equal(conan.bytes, byId["conan-isle"].mods.reduce((n, m) => n + m.size, 0));
  assert.equal(conan.noGame, false);
  assert.match(conan.gameDir, /SteamLibrary\/steamapps\/common\/Conan Exiles$/);
  const arena = (await call(`goModsPlan(${JSON.stringify(byId.arena)})`)).ok;
  assert.deepEqual([arena.needed, arena.ready, arena.load, arena.remove], [false, true, 0, 0]);
  assert.deepEqual(await call("goSetGameDir('440900', '/no/such/folder')"), { err: "This folder does not exist" });
  assert.deepEqual(await call("goSetGameDir('44x', '/tmp')"), { err: "?" });
});
