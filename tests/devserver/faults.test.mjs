import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createHash, randomBytes } from "node:crypto";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { get } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { DevServer } from "./server.mjs";

const sha = (buf) => createHash("sha256").update(buf).digest("hex");

let dir, program, starter, d;
before(async () => {
  dir = mkdtempSync(join(tmpdir(), "twk-devserver-"));
  program = randomBytes(300_001);
  starter = randomBytes(5_000);
  writeFileSync(join(dir, "tidewick-app"), program);
  writeFileSync(join(dir, "tidewick"), starter);
  d = await DevServer.start([
    "--update-version", "0.15.0", "--update-file", join(dir, "tidewick-app"), "--update-starter", join(dir, "tidewick"),
    "--fault", "/api/launcher/news=code=shop.soldout",
    "--fault", "/api/launcher/games=status=502",
    "--fault", "/api/launcher/coins=status=503", "--fault", "/api/launcher/coins=code=map.off",
  ]);
});
after(async () => {
  await d.stop();
  rmSync(dir, { recursive: true, force: true });
});

// A raw download that reports how much of the announced body arrived. A
// request that fails before its answer rejects, so a test that expects an
// answer fails with it.
function download(url) {
  return new Promise((resolve, reject) => {
    get(url, (res) => {
      const parts = [];
      res.on("data", (c) => parts.push(c));
      res.on("close", () => resolve({
        status: res.statusCode, length: Number(res.headers["content-length"]), body: Buffer.concat(parts), complete: res.complete,
      }));
    }).on("error", reject);
  });
}

test("the update offer names the program file's size and hash and the starter's hash, without a session", async () => {
  const info = await d.req("GET", "/api/launcher/client");
  assert.equal(info.status, 200);
  assert.deepEqual([info.json.version, info.json.size, info.json.sha256, info.json.starter],
    ["0.15.0", program.length, sha(program), sha(starter)]);
  assert.ok(info.json.changes.length > 0 && info.json.changes[0].version === "0.15.0");
  for (const c of info.json.changes) {
    assert.match(c.date, /^\d\d\.\d\d\.\d{4}$/);
    assert.ok(c.de.length > 0 && c.de.length === c.en.length);
  }

  const file = await download(d.url + "/api/launcher/client/file");
  assert.deepEqual([file.status, file.complete], [200, true]);
  assert.equal(sha(file.body), info.json.sha256);
  assert.equal(sha((await download(d.url + "/api/launcher/client/starter")).body), info.json.starter);

  const plain = await DevServer.start();
  try {
    const none = await plain.req("GET", "/api/launcher/client");
    assert.deepEqual(none.json, { version: "", size: 0, sha256: "", changes: [], starter: "" });
    for (const path of ["/api/launcher/client/file", "/api/launcher/client/starter"])
      assert.equal((await plain.req("GET", path)).status, 404);
  } finally {
    await plain.stop();
  }
});

test("faults from the command line answer their status and code", async () => {
  const { token } = await d.signIn("owner");
  const cases = [
    ["GET", "/api/launcher/news", 400, { error: "shop.soldout" }],
    ["GET", "/api/launcher/games", 502, {}],
    ["GET", "/api/launcher/coins", 503, { error: "map.off" }],
  ];
  for (const [method, path, status, body] of cases) {
    const r = await d.req(method, path, { token });
    assert.deepEqual([r.status, r.json], [status, body], path);
  }
});

test("admin faults: a delay holds the answer back, errors and damaged downloads, and clear ends them", async () => {
  const { token } = await d.signIn("player");
  const fault = (f) => d.req("POST", "/admin/fault", { body: f });

  assert.equal((await fault({ path: "/api/launcher/me", delayMs: 700 })).status, 200);
  const started = Date.now();
  const late = await d.req("GET", "/api/launcher/me", { token });
  assert.ok(Date.now() - started >= 700, "held back by the delay");
  assert.equal(late.status, 200);
  // The header is held back too: a client that gives up sooner gets nothing.
  await assert.rejects(fetch(d.url + "/api/launcher/me", { signal: AbortSignal.timeout(200) }), { name: "TimeoutError" });

  await fault({ path: "/api/launcher/me", status: 500, code: "launcher.busy" });
  const failing = await d.req("GET", "/api/launcher/me", { token });
  assert.deepEqual([failing.status, failing.json], [500, { error: "launcher.busy" }]);

  await fault({ path: "/api/launcher/client/file", wrongHash: true });
  const damaged = await download(d.url + "/api/launcher/client/file");
  assert.deepEqual([damaged.status, damaged.body.length], [200, program.length]);
  assert.notEqual(sha(damaged.body), sha(program));

  // A dropped body: the whole length is announced, the start of the real
  // file arrives, and the connection ends before the rest.
  await fault({ path: "/api/launcher/client/file", drop: true });
  const cut = await download(d.url + "/api/launcher/client/file");
  assert.deepEqual([cut.status, cut.length, cut.complete], [200, program.length, false]);
  assert.ok(cut.body.length > 0 && cut.body.length < program.length, `${cut.body.length} of ${program.length} bytes`);
  assert.ok(cut.body.equals(program.subarray(0, cut.body.length)), "the body is the file's own start");

  // A fault on the admin routes themselves never takes effect.
  await fault({ path: "/admin/clear", status: 500 });
  assert.equal((await d.req("POST", "/admin/clear")).status, 200);
  assert.equal((await d.req("GET", "/api/launcher/me", { token })).status, 200);
  assert.equal(sha((await download(d.url + "/api/launcher/client/file")).body), sha(program));
  // Clearing ends the command line's faults as well.
  assert.notDeepEqual((await d.req("GET", "/api/launcher/news", { token })).json, { error: "shop.soldout" });
});
