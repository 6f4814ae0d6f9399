// Runs the launcher's page in headless chromium the way the window runs it:
// the document comes from page_dump (the embedded page in one language with
// the program's own bridge script), and only window.__goCall, the window's
// message channel, is replaced. Its stand-in hands every call to a table of
// answers on the Node side and answers through window.__goResolve, as the
// program does, so the page's own promise functions are the real ones.
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(new URL("../../web/package.json", import.meta.url));
const { chromium } = require("playwright-core");

export const pageDump = process.env.TWK_PAGE_DUMP ||
  new URL("../../build/tests/page_dump", import.meta.url).pathname;

// The launcher's own changelog, as goChanges answers it.
export const changes = JSON.parse(readFileSync(new URL("../../web/changes.json", import.meta.url), "utf8"));
export const version = changes[0].version;

// Calls the page uses that the program may not answer yet; the bridge gets
// functions for them all the same, and the stand-in answers them as the
// program answers a name it does not know.
const laterCalls = ["goUpdateInfo", "goUpdateRun"];

// The page is served from a made-up https origin (routed, never fetched),
// because storage needs a real origin; the window uses tidewick://app/.
const origin = "https://app.tidewick.test/";

const documents = new Map();
function documentFor(lang) {
  if (!documents.has(lang)) {
    if (!existsSync(pageDump)) {
      throw new Error(`${pageDump} is missing: build the page_dump target, or point TWK_PAGE_DUMP at it`);
    }
    documents.set(lang, execFileSync(pageDump, [lang, ...laterCalls], { encoding: "utf8" }));
  }
  return documents.get(lang);
}

export async function launch() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
  });
}

export const member = { id: "7", name: "Ann", role: "player", team: false, admin: false, perms: [],
  avatar: "", discord: "1234" };

export function defaultSettings(over = {}) {
  return { lang: "en", fontScale: 100, contrast: false, lessMotion: false, bigButtons: false, autostart: false,
    seen: version, gameDirs: { "892970": "/games/valheim" }, ...over };
}

// An answer that fails with the given text.
export function fail(text) {
  return () => { throw new Error(text); };
}

// A handler whose answer waits until release(value) or reject(text) is
// called from the test.
export function held() {
  let release, reject;
  const p = new Promise((res, rej) => { release = res; reject = (t) => rej(new Error(t)); });
  const fn = () => p;
  fn.release = (v) => release(v);
  fn.reject = (t) => reject(t);
  return fn;
}

const clone = (v) => (v === undefined ? null : JSON.parse(JSON.stringify(v)));

// Opens the page. opts:
//   lang     the document's language ("en"), as the program fills {{LANG}}
//   state    fields over the program's state: server, signedIn, settings …
//   calls    answers by call name: a value, or a function (args, ctx) that
//            returns a value or a promise, or throws to fail with its message
//   clock    install Playwright's fake clock, paused, before the page starts;
//            page.clock.runFor moves it
//   size     the window size, { width, height }
// ctx.program holds what the stand-in program stores (state, settings);
// ctx.log lists every call as { name, id, args } in the order they came.
export async function open(browser, opts = {}) {
  const lang = opts.lang || "en";
  const context = await browser.newContext({ viewport: opts.size || { width: 1320, height: 860 } });
  const page = await context.newPage();
  const ctx = { page, context, log: [], errors: [] };
  const settings = defaultSettings({ lang, ...((opts.state && opts.state.settings) || {}) });
  ctx.program = { server: "https://play.glimmerholm.example", signedIn: true, lang: settings.lang, version,
    ...(opts.state || {}), settings };

  const program = {
    goState: () => ({ ...ctx.program, lang: ctx.program.settings.lang }),
    goChanges: () => changes,
    goMe: () => member,
    goGames: () => [],
    goNews: () => [],
    goOpen: () => null,
    goLoginAbort: () => null,
    goSettings: () => ctx.program.settings,
    // The program stores the record as it came, keeping its own game folders.
    goSettingsSave: ([rec]) => {
      ctx.program.settings = { ...rec, gameDirs: ctx.program.settings.gameDirs };
      return ctx.program.settings;
    },
  };
  ctx.calls = { ...program, ...(opts.calls || {}) };

  page.on("pageerror", (e) => ctx.errors.push(String(e && e.stack || e)));
  await page.exposeBinding("__twkCall", async (_source, name, id, args) => {
    const entry = { name, id, args, answered: false };
    ctx.log.push(entry);
    const h = ctx.calls[name];
    let err = "", val = null;
    try {
      if (h === undefined) throw new Error("unknown call: " + name);
      val = clone(typeof h === "function" ? await h(args, ctx) : h);
    } catch (e) {
      err = String(e && e.message !== undefined ? e.message : e) || "?";
    }
    if (page.isClosed()) return;
    await page.evaluate(([i, e, v]) => window.__goResolve(i, e, v), [id, err, val]).catch(() => {});
    entry.answered = true;
  });
  // The window's channel gets the call as [name, id, args] and answers later.
  await page.addInitScript(() => {
    window.__goCall = (name, id, args) => { window.__twkCall(name, id, JSON.parse(JSON.stringify(args))); };
  });
  if (opts.clock) {
    // Paused: page time moves only when the test says so.
    await page.clock.install({ time: new Date("2026-11-14T10:00:00Z") });
    await page.clock.pauseAt(new Date("2026-11-14T10:00:01Z"));
  }
  await page.route("**/*", (route) => {
    const url = route.request().url();
    if (url === origin) return route.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body: documentFor(lang) });
    // Nothing leaves the machine: avatars and the like are refused.
    return route.abort();
  });
  await page.goto(origin);

  // Waits until the named call has been made n times in total.
  ctx.called = async (name, n = 1, ms = 5000) => {
    const end = Date.now() + ms;
    while (ctx.log.filter((c) => c.name === name).length < n) {
      if (Date.now() > end) throw new Error(`${name} was called ${ctx.count(name)} times, not ${n}`);
      await new Promise((r) => setTimeout(r, 10));
    }
    return ctx.log.filter((c) => c.name === name)[n - 1];
  };
  // Waits until the page has taken the answer to the n-th call of the name and
  // run what follows it up to its next wait; for answers that should change
  // nothing on the page.
  ctx.answered = async (name, n = 1, ms = 5000) => {
    const end = Date.now() + ms;
    for (;;) {
      const call = ctx.log.filter((c) => c.name === name)[n - 1];
      if (call && call.answered) break;
      if (Date.now() > end) throw new Error(`the answer to ${name} #${n} did not reach the page`);
      await new Promise((r) => setTimeout(r, 10));
    }
    await page.evaluate(() => new Promise((r) => queueMicrotask(r)));
  };
  ctx.count = (name) => ctx.log.filter((c) => c.name === name).length;
  // Presses twice in a row (press: an async function of the page, by default
  // a double click on sel) while the answers to the named call are held back,
  // then lets them go with the answer the stand-in gives the first; answers
  // how many such calls the two presses made.
  ctx.pressTwice = async (sel, name, press = (p) => p.dblclick(sel)) => {
    const hold = held(), was = ctx.calls[name], n = ctx.count(name);
    ctx.calls[name] = hold;
    await press(page);
    const first = await ctx.called(name, n + 1);
    // A second call would follow at once; give it the time to show.
    await new Promise((r) => setTimeout(r, 200));
    const made = ctx.count(name) - n;
    ctx.calls[name] = was;
    try {
      hold.release(typeof was === "function" ? await was(first.args, ctx) : was);
    } catch (e) {
      hold.reject(String(e && e.message !== undefined ? e.message : e));
    }
    return made;
  };
  ctx.text = (sel) => page.locator(sel).first().innerText();
  ctx.close = async () => {
    await context.close();
    if (ctx.errors.length) throw new Error("page errors:\n" + ctx.errors.join("\n"));
  };
  return ctx;
}
