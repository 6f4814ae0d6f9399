// The real launcher window under Xvfb, driven through WebKitWebDriver.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Launcher } from "./driver.mjs";

let l;
before(async () => { l = await Launcher.start(); });
after(async () => { if (l) await l.stop(); });

test("the page boots and goState answers through the bridge", async () => {
  await l.until("document.querySelector('.logo')");
  const st = await l.execAsync("const done = arguments[arguments.length - 1];" +
    "goState().then(done, (e) => done({ failed: e.message }));");
  assert.equal(st.version, "0.14.0");
  assert.equal(st.lang, "en");
  assert.equal(st.server, "");
  assert.equal(st.signedIn, false);
  assert.equal(st.settings.fontScale, 100);
  assert.equal(st.settings.bigButtons, true);
  assert.ok(existsSync(join(l.base, "data", "webview")));
});

test("errors, unknown calls and the page's own document come through", async () => {
  const out = await l.execAsync("const done = arguments[arguments.length - 1];" +
    "Promise.allSettled([goOpen('http://example.com/'), goChanges(), goSettingsSave({lang: 5})," +
    "  window.__goResolve(999, 'x', null)])" +
    ".then((r) => done(r.map((x) => x.status === 'fulfilled' ? x.value : 'E:' + x.reason.message)));");
  assert.equal(out[0], "E:This link is not opened");
  assert.equal(out[1][0].version, "0.14.0");
  assert.match(out[2], /^E:goSettingsSave: argument 1: /);
  const doc = await l.exec("return [document.documentElement.lang, document.title, typeof localStorage.getItem, " +
    "getComputedStyle(document.body).fontFamily, document.fonts.check('600 16px Fredoka')]");
  assert.deepEqual(doc.slice(0, 3), ["en", "Tidewick", "function"]);
  assert.match(doc[3], /^Nunito/);
  assert.equal(doc[4], true);
});

test("a settings save reaches the disk and the page's root", async () => {
  const saved = await l.execAsync("const done = arguments[arguments.length - 1];" +
    "goSettings().then((s) => { s.contrast = true; s.lang = 'de'; return goSettingsSave(s); })" +
    ".then((s) => { applySettings(s); done(s); }, (e) => done({ failed: e.message }));");
  assert.equal(saved.contrast, true);
  assert.equal(saved.lang, "de");
  assert.ok(await l.exec("return document.documentElement.classList.contains('contrast')"));
  const file = JSON.parse(readFileSync(join(l.base, "data", "settings.json"), "utf8"));
  assert.equal(file.contrast, true);
  assert.equal(file.lang, "de");
  const err = await l.execAsync("const done = arguments[arguments.length - 1];" +
    "goOpen('ftp://x').catch((e) => done(e.message));");
  assert.equal(err, "Dieser Link wird nicht geöffnet");
});

test("the window has its title and size and is not blank", async () => {
  const tree = l.windows();
  assert.match(tree, /"Tidewick 0\.14\.0".*1320x860/);
  // Let the fonts load and two frames pass so the picture shows the drawn page.
  await l.execAsync("const done = arguments[arguments.length - 1];" +
    "document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));");
  const png = join(l.tmp, "shot.png");
  writeFileSync(png, Buffer.from(await l.screenshot(), "base64"));
  if (process.env.TWK_SHOTS) writeFileSync(join(process.env.TWK_SHOTS, "window.png"), readFileSync(png));
  const colours = Number(execFileSync("identify", ["-format", "%k", png], { encoding: "utf8" }));
  assert.ok(colours > 5, "the screenshot has only " + colours + " colours");
});

test("the view never leaves the launcher's document", async () => {
  await l.exec("location.href = 'http://127.0.0.1:9/'; window.open('http://127.0.0.1:9/');" +
    "const a = document.createElement('a'); a.href = 'https://example.com/'; document.body.append(a); a.click();");
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await l.exec("return location.href"), "tidewick://app/");
  const st = await l.execAsync("const done = arguments[arguments.length - 1]; goState().then(done);");
  assert.equal(st.version, "0.14.0");
});

test("the icons the page takes from the emoji font are drawn in colour", async () => {
  // A desktop without an emoji font draws these as empty boxes: black on a
  // white canvas. With the colour font each glyph brings pixels of its own
  // colours, which is what the tabs, the map's signs and the coin show.
  const glyphs = ["🌍", "🏠", "💰", "🏰", "⛵", "🫧"];
  const coloured = await l.exec("return arguments[0].map((g) => {" +
    "const c = document.createElement('canvas'); c.width = c.height = 48;" +
    "const x = c.getContext('2d'); x.fillStyle = '#fff'; x.fillRect(0, 0, 48, 48);" +
    "x.fillStyle = '#000'; x.font = '32px sans-serif'; x.textBaseline = 'top'; x.fillText(g, 4, 4);" +
    "const d = x.getImageData(0, 0, 48, 48).data; let n = 0;" +
    "for (let i = 0; i < d.length; i += 4) {" +
    "  const hi = Math.max(d[i], d[i + 1], d[i + 2]), lo = Math.min(d[i], d[i + 1], d[i + 2]);" +
    "  if (hi - lo > 40) n++; }" +
    "return n; })", [glyphs]);
  glyphs.forEach((g, i) => assert.ok(coloured[i] > 20, g + " is drawn without colour (" + coloured[i] + " pixels)"));
});
