// The launcher against the demo community server and its fake Steam world,
// as scripts/demo runs them: the data root knows the server, the sign-in
// page answers at once (auto-login), and the system's opener is a stand-in
// that logs what it is given and, like a browser, follows web links (the
// sign-in). Also the player's hands: WebDriver element clicks and typing.
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Launcher } from "./driver.mjs";
import { DevServer } from "../devserver/server.mjs";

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

// Starts the demo server (its sign-in page answering at once as the demo
// member named: player, moderator or owner), makes the world in a new temp
// folder and starts the launcher in it. The opener's log is world/opened.log.
export async function startDemo(prefix, member = "player") {
  const demo = { d: null, l: null, tmp: mkdtempSync(join(tmpdir(), prefix)) };
  demo.world = join(demo.tmp, "world");
  try {
    demo.d = await DevServer.start(["--auto-login", member]);
    const env = worldEnv(demo.world, demo.d.url);
    writeFileSync(join(demo.world, "bin", "xdg-open"),
      `#!/bin/sh\nprintf '%s\\n' "$1" >> '${join(demo.world, "opened.log")}'\n` +
      'case "$1" in http*) exec curl -s -L -o /dev/null "$1";; esac\n');
    chmodSync(join(demo.world, "bin", "xdg-open"), 0o755);
    demo.l = await Launcher.start(env);
  } catch (e) {
    await stopDemo(demo);
    throw e;
  }
  return demo;
}

// Ends the launcher (and every process of its data root), the demo server,
// and removes the temp folder.
export async function stopDemo(demo) {
  try {
    if (demo.l) await demo.l.stop();
  } finally {
    if (demo.d) await demo.d.stop();
    if (demo.tmp) rmSync(demo.tmp, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
export const q = (sel) => JSON.stringify(sel);

// What a player does and sees in the window of launcher l.
export function hands(l) {
  async function element(sel) {
    await l.until(`document.querySelector(${q(sel)})`);
    const v = await l.request("POST", `/session/${l.session}/element`, { using: "css selector", value: sel });
    return v[ELEMENT];
  }
  return {
    element,
    // Clicks the element; a toast passing over it makes the driver refuse
    // the click, so it is tried again for a moment.
    async click(sel) {
      for (let i = 0; ; i++) {
        try {
          const id = await element(sel);
          await l.request("POST", `/session/${l.session}/element/${id}/click`, {});
          return;
        } catch (e) {
          if (i >= 30) throw e;
          await new Promise((r) => setTimeout(r, 200));
        }
      }
    },
    async type(sel, text) {
      const id = await element(sel);
      await l.request("POST", `/session/${l.session}/element/${id}/clear`, {});
      if (text) await l.request("POST", `/session/${l.session}/element/${id}/value`, { text });
    },
    textOf: (sel) => l.exec(`const e = document.querySelector(${q(sel)}); return e ? e.innerText.trim() : null;`),
    count: (sel) => l.exec(`return document.querySelectorAll(${q(sel)}).length;`),
    // Waits until a toast with exactly this text stands.
    toastSaying: (text, ms = 60000) =>
      l.until(`Array.from(document.querySelectorAll(".toast")).some((t) => t.textContent === ${q(text)})`, ms),
    // Watches the progress dialog (observes only): every state of its rows
    // and status line is kept until progress() is asked.
    watchProgress: () => l.exec(`window.__prog = [];
      const seen = new MutationObserver(() => {
        const list = document.querySelector("#pList");
        if (!list) return;
        window.__prog.push({ txt: document.querySelector("#pTxt").textContent,
          rows: Array.from(list.querySelectorAll("[data-pm]")).map((r) => [r.querySelector(".pname").textContent,
            r.querySelector(".pst").textContent]) });
      });
      seen.observe(document.body, { subtree: true, childList: true, characterData: true });
      window.__progStop = () => seen.disconnect();
      return null;`),
    progress: () => l.exec("window.__progStop(); return window.__prog;"),
  };
}

// The whole lines of a log that match re, once there are n of them or the
// time is up. Only whole lines: the stand-ins write theirs in pieces.
export async function linesIn(file, re, n, ms = 20000) {
  const end = Date.now() + ms;
  for (;;) {
    const text = existsSync(file) ? readFileSync(file, "utf8") : "";
    const lines = text.split("\n").slice(0, -1).filter((x) => re.test(x));
    if (lines.length >= n || Date.now() > end) return lines;
    await new Promise((r) => setTimeout(r, 50));
  }
}

// The first whole line matching re, or null when none came in time.
export async function lineIn(file, re, ms = 20000) {
  return (await linesIn(file, re, 1, ms))[0] ?? null;
}
