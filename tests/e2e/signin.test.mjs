// Server address and browser sign-in in the real window, against a loopback
// community server. A stand-in xdg-open fetches the sign-in page like a
// browser and follows its redirect back to the launcher.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Launcher } from "./driver.mjs";

const member = { id: "7", name: "Ann", role: "player", team: false, admin: false, perms: [], avatar: "", discord: "ann" };
const token = "k".repeat(64);
let l, srv, url, bin;
const seen = [];

before(async () => {
  srv = createServer((req, res) => {
    const u = new URL(req.url, "http://127.0.0.1");
    let body = "";
    req.on("data", (c) => { body += c; });
    req.on("end", () => {
      seen.push({ method: req.method, path: u.pathname, auth: req.headers.authorization || "", body });
      const json = (status, v) => { res.writeHead(status, { "Content-Type": "application/json" }); res.end(JSON.stringify(v)); };
      if (u.pathname === "/login/launcher") {
        const back = `http://127.0.0.1:${u.searchParams.get("port")}/done?state=${u.searchParams.get("state")}&code=one-time`;
        res.writeHead(302, { Location: back });
        return res.end();
      }
      if (u.pathname === "/api/launcher/token") return json(200, { token, me: member });
      if (u.pathname === "/api/launcher/me") {
        return req.headers.authorization === "Bearer " + token ? json(200, member) : json(401, { error: "launcher.signed_out" });
      }
      if (u.pathname === "/api/launcher/logout") return json(200, {});
      json(404, { error: "launcher.nope" });
    });
  });
  await new Promise((r) => srv.listen(0, "127.0.0.1", r));
  url = "http://127.0.0.1:" + srv.address().port;
  bin = mkdtempSync(join(tmpdir(), "twk-bin-"));
  writeFileSync(join(bin, "xdg-open"), '#!/bin/sh\nexec curl -s -L -o /dev/null "$1"\n');
  chmodSync(join(bin, "xdg-open"), 0o755);
  l = await Launcher.start({ PATH: bin + ":" + process.env.PATH });
});

after(async () => {
  try {
    if (l) await l.stop();
  } finally {
    srv.close();
    rmSync(bin, { recursive: true, force: true });
  }
});

const call = (expr) => l.execAsync("const done = arguments[arguments.length - 1];" +
  "Promise.resolve().then(() => " + expr + ").then((v) => done({ ok: v === undefined ? null : v })," +
  " (e) => done({ err: e.message }));");

test("the server address is checked and stored", async () => {
  assert.deepEqual(await call("goServerSet('http://example.com')"), { err: "Please use https://" });
  assert.match((await call("goServerSet('example.com')")).err, /^Invalid address – e\.g\. https:\/\//);
  assert.deepEqual(await call("goServerSet('  " + url + "/ ')"), { ok: null });
  const st = (await call("goState()")).ok;
  assert.equal(st.server, url);
  assert.equal(st.signedIn, false);
});

test("a sign-in completes and goMe answers the member", async () => {
  assert.deepEqual(await call("goMe()"), { err: "signed_out" });
  assert.deepEqual(await call("goLogin()"), { ok: member });
  assert.equal((await call("goState()")).ok.signedIn, true);
  assert.deepEqual(await call("goMe()"), { ok: member });
  const exchange = seen.find((r) => r.path === "/api/launcher/token");
  assert.equal(JSON.parse(exchange.body).code, "one-time");
  assert.equal(exchange.auth, "");

  assert.deepEqual(await call("goLogout()"), { ok: null });
  assert.equal((await call("goState()")).ok.signedIn, false);
  assert.ok(seen.some((r) => r.path === "/api/launcher/logout" && r.auth === "Bearer " + token));
});

test("unknown relay names and the shop reach the program", async () => {
  assert.deepEqual(await call("goShop('nope', {})"), { err: "?" });
  assert.deepEqual(await call("goShop('wallet', {})"), { err: "Error: launcher.nope" });
  assert.deepEqual(await call("goLoginAbort()"), { ok: null });
});
