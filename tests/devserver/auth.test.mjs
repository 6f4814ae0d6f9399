import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { DevServer } from "./server.mjs";

let d;
before(async () => { d = await DevServer.start(); });
after(async () => { await d.stop(); });

test("sign-in page, one-time codes, sessions and sign-out", async () => {
  const page = await d.req("GET", "/login/launcher?port=4242&state=abc");
  assert.equal(page.status, 200);
  assert.match(page.body, /who=owner&port=4242&state=abc/);
  assert.equal((await d.req("GET", "/login/launcher?port=x&state=abc")).status, 400);

  const locked = await d.req("GET", "/login/launcher/as?who=locked&port=4242&state=abc");
  assert.equal(locked.location, "http://127.0.0.1:4242/done?state=abc&error=locked");

  const as = await d.req("GET", "/login/launcher/as?who=owner&port=4242&state=abc");
  const code = new URL(as.location).searchParams.get("code");
  const tok = await d.req("POST", "/api/launcher/token", { body: { code, device: "pc" } });
  assert.equal(tok.json.token.length, 64);
  assert.deepEqual(Object.keys(tok.json.me).sort(), ["admin", "avatar", "discord", "id", "name", "perms", "role", "team"]);
  assert.equal(tok.json.me.role, "owner");
  const again = await d.req("POST", "/api/launcher/token", { body: { code, device: "pc" } });
  assert.deepEqual([again.status, again.json], [400, { error: "launcher.code" }]);

  assert.equal((await d.req("GET", "/api/launcher/me", { token: tok.json.token })).json.id, tok.json.me.id);
  assert.equal((await d.req("POST", "/api/launcher/logout", { token: tok.json.token })).status, 200);
  const ended = await d.req("GET", "/api/launcher/me", { token: tok.json.token });
  assert.deepEqual([ended.status, ended.json], [401, { error: "launcher.signed_out" }]);
  assert.equal((await d.req("GET", "/api/launcher/me", { token: "" })).status, 401);
});

test("auto-login answers the sign-in page with the redirect", async () => {
  const auto = await DevServer.start(["--auto-login", "moderator"]);
  try {
    const r = await auto.req("GET", "/login/launcher?port=999&state=zz");
    assert.equal(r.status, 302);
    const code = new URL(r.location).searchParams.get("code");
    const tok = await auto.req("POST", "/api/launcher/token", { body: { code, device: "" } });
    assert.deepEqual([tok.json.me.role, tok.json.me.team, tok.json.me.perms], ["moderator", true, ["news.write"]]);
  } finally {
    await auto.stop();
  }
});
