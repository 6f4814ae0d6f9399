// The whole self-update, watched from outside: a data root in the installed
// layout runs the launcher's current version through the starter's layout,
// the demo server offers the same launcher built under the next version
// (and the built starter), the user updates through the page, and the new
// version must be the program that runs afterwards, from its own folder,
// with the previous version kept as its fallback.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync,
  writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Launcher, appBin, endProcessesOf, processesOf } from "./driver.mjs";
import { DevServer } from "../devserver/server.mjs";

const build = (p) => new URL("../../build/" + p, import.meta.url).pathname;
const starterBin = process.env.TWK_STARTER_BIN || build("tidewick");
const nextBin = process.env.TWK_APP_NEXT_BIN || build("tests/tidewick-app-next");
const mine = process.env.TWK_APP_VERSION || "0.14.0";
const next = process.env.TWK_APP_NEXT_VERSION || "0.15.0";

let d, l, tmp, root;

async function waitFor(check, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const v = check();
    if (v) return v;
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// The launcher processes of the data root by the program file they run.
function launchers() {
  const out = {};
  for (const pid of processesOf(root)) {
    try { out[pid] = readlinkSync(`/proc/${pid}/exe`); } catch { /* ended meanwhile */ }
  }
  return Object.entries(out).filter(([, exe]) => exe.endsWith("/tidewick-app"));
}

before(async () => {
  tmp = mkdtempSync(join(tmpdir(), "twk-update-"));
  root = join(tmp, "root");
  // Two installed versions, the running one and an older one, and a starter
  // that differs from the one the server offers (trailing bytes do not
  // change what the program does).
  for (const v of ["0.13.0", mine]) {
    mkdirSync(join(root, "App", v), { recursive: true });
    copyFileSync(appBin, join(root, "App", v, "tidewick-app"));
  }
  writeFileSync(join(root, "tidewick"), Buffer.concat([readFileSync(starterBin), Buffer.from("\nan older starter\n")]),
    { mode: 0o755 });
  d = await DevServer.start(["--update-version", next, "--update-file", nextBin, "--update-starter", starterBin]);
  mkdirSync(join(root, "data"), { recursive: true, mode: 0o700 });
  writeFileSync(join(root, "data", "server.json"), JSON.stringify({ server: d.url }), { mode: 0o600 });
  l = await Launcher.start({ TWK_BASE: root }, { binary: join(root, "App", mine, "tidewick-app") });
});

after(async () => {
  try {
    if (l) await l.stop();
    if (root) await endProcessesOf(root);
  } finally {
    if (d) await d.stop();
    if (tmp) rmSync(tmp, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
});

test("autostart in the installed layout starts the starter, not a version folder", async () => {
  const saved = await l.execAsync("const done = arguments[arguments.length - 1];" +
    "goSettings().then((s) => { s.autostart = true; return goSettingsSave(s); })" +
    ".then((s) => done(s.autostart), (e) => done('E:' + e.message));");
  assert.equal(saved, true);
  const entry = readFileSync(join(l.tmp, "home", ".config", "autostart", "tidewick.desktop"), "utf8");
  assert.ok(entry.includes(`\nExec="${join(root, "tidewick")}"\n`), entry);
});

test("the installed launcher updates itself and the new version takes over", async () => {
  const before = launchers();
  assert.deepEqual(before.map(([, exe]) => exe), [join(root, "App", mine, "tidewick-app")]);
  const oldPid = before[0][0];
  assert.match(l.windows(), new RegExp(`"Tidewick ${mine.replace(/\./g, "\\.")}"`));

  // The page offers the update on the sign-in screen; the user takes it.
  await l.until("document.querySelector('#upd') && !document.querySelector('#upd').hidden", 30000);
  const seen = await l.execAsync(`const done = arguments[arguments.length - 1];
    const progress = [];
    const show = window.updProgress;
    window.updProgress = function (p) { progress.push(p); return show(p); };
    let clicked = false;
    document.querySelector('#upd').click();
    (function wait() {
      if (!clicked && document.querySelector('#uGo')) { clicked = true; document.querySelector('#uGo').click(); }
      const go = document.querySelector('#uGo'), err = document.querySelector('#uErr');
      if (err && err.textContent) return done({ err: err.textContent, progress });
      if (go && go.innerHTML === L('upd_restart')) return done({ text: go.textContent, progress });
      setTimeout(wait, 10);
    })();`);
  assert.equal(seen.err, undefined);
  const pct = seen.progress.map(Number);
  assert.ok(pct.length > 0 && pct.length <= 100);
  assert.equal(pct[pct.length - 1], 100);
  assert.ok(pct.every((p, i) => p > 0 && (i === 0 || p > pct[i - 1])), "rising without 0: " + pct);

  // The old program ends, and the starter brings up the new version from its
  // own folder, which cleans up: the version just left stays as the fallback.
  await waitFor(() => !launchers().some(([pid]) => pid === oldPid), 15000, "the old launcher to end");
  const after = await waitFor(() => launchers().length && launchers(), 30000, "the restarted launcher");
  assert.deepEqual(after.map(([, exe]) => exe), [join(root, "App", next, "tidewick-app")]);
  await waitFor(() => l.windows().includes(`"Tidewick ${next}"`), 30000, "the new version's window");
  assert.doesNotMatch(l.windows(), new RegExp(`"Tidewick ${mine.replace(/\./g, "\\.")}"`));
  await waitFor(() => readdirSync(join(root, "App")).length === 2, 15000, "the clean-up of App");
  assert.deepEqual(readdirSync(join(root, "App")).sort(), [mine, next]);
  assert.deepEqual(readFileSync(join(root, "App", next, "tidewick-app")), readFileSync(nextBin));
  assert.deepEqual(readFileSync(join(root, "App", mine, "tidewick-app")), readFileSync(appBin));

  // The offered starter replaced the older one; its ".old" went at the start.
  assert.deepEqual(readFileSync(join(root, "tidewick")), readFileSync(starterBin));
  assert.equal(existsSync(join(root, "tidewick.old")), false);

  await l.stop();
  l = null;
  await endProcessesOf(root);
  assert.deepEqual(processesOf(root), []);
});
