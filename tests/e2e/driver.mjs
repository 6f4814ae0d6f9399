// Drives the real launcher window through WebKitWebDriver over plain
// WebDriver HTTP. The program runs with a private data root and home.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const appBin = process.env.TWK_APP_BIN || new URL("../../build/tidewick-app", import.meta.url).pathname;

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on("error", reject);
  });
}

async function waitFor(check, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    try {
      const v = await check();
      if (v) return v;
    } catch { /* not yet */ }
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// The ids of the processes started with this data root (the launcher, the
// web view's helpers it started, and what a restart of it started). An
// ended process that is not yet reaped shows no environment and is not
// counted.
export function processesOf(base) {
  return readdirSync("/proc").filter((p) => /^\d+$/.test(p)).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/environ`, "latin1").split("\0").includes("TWK_BASE=" + base);
    } catch { return false; }
  });
}

// The processes started with this data root: asked to end, then made to, so
// none outlives the test and none writes into the folder being removed.
export async function endProcessesOf(base) {
  const mine = () => processesOf(base);
  for (const [signal, wait] of [["SIGTERM", 3000], ["SIGKILL", 2000]]) {
    let pids = mine();
    if (!pids.length) return;
    for (const pid of pids) { try { process.kill(Number(pid), signal); } catch { /* gone */ } }
    const end = Date.now() + wait;
    while (Date.now() < end && (pids = mine()).length) await new Promise((r) => setTimeout(r, 100));
  }
}

export class Launcher {
  // Starts WebKitWebDriver and, through a new session, the launcher (the
  // built program unless binary names another copy).
  static async start(extraEnv = {}, { binary = appBin } = {}) {
    const l = new Launcher();
    l.tmp = mkdtempSync(join(tmpdir(), "twk-e2e-"));
    l.base = join(l.tmp, "base");
    const home = join(l.tmp, "home");
    for (const d of [l.base, home, join(home, ".config"), join(home, ".cache"), join(home, ".local/share")])
      mkdirSync(d, { recursive: true });
    const port = await freePort();
    l.url = "http://127.0.0.1:" + port;
    const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, ".config"),
      XDG_CACHE_HOME: join(home, ".cache"), XDG_DATA_HOME: join(home, ".local/share"),
      TWK_BASE: l.base, TWK_TEST_AUTOMATION: "1", LANG: "C.UTF-8", ...extraEnv };
    l.base = env.TWK_BASE;  // the caller may bring a data root of its own
    delete env.LANGUAGE;
    delete env.LC_ALL;
    l.driver = spawn("WebKitWebDriver", ["--host=127.0.0.1", "--port=" + port], { env, stdio: "ignore" });
    await waitFor(async () => (await fetch(l.url + "/status")).ok, 20000, "WebKitWebDriver");
    const res = await l.request("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: [] } } },
    }, 60000);
    l.session = res.sessionId;
    return l;
  }

  async request(method, path, body, timeoutMs = 30000) {
    const res = await fetch(this.url + path, {
      method, headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(method + " " + path + ": " + JSON.stringify(json.value));
    return json.value;
  }

  // Runs script in the page; it ends by calling its last argument.
  execAsync(script, args = []) {
    return this.request("POST", `/session/${this.session}/execute/async`, { script, args });
  }

  exec(script, args = []) {
    return this.request("POST", `/session/${this.session}/execute/sync`, { script, args });
  }

  // Waits until the expression is true in the page.
  until(expr, ms = 20000) {
    return waitFor(() => this.exec("return !!(" + expr + ")"), ms, expr);
  }

  screenshot() {
    return this.request("GET", `/session/${this.session}/screenshot`);
  }

  // The top-level windows of the display with title and size, from xwininfo.
  windows() {
    return execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
  }

  async stop() {
    try {
      if (this.session) await this.request("DELETE", `/session/${this.session}`, undefined, 15000);
    } catch { /* the driver goes anyway */ }
    if (this.driver && this.driver.exitCode === null) {
      const gone = new Promise((r) => this.driver.once("exit", r));
      this.driver.kill("SIGTERM");
      await gone;
    }
    await endProcessesOf(this.base);
    // The web view's helpers may still be flushing caches for a moment.
    rmSync(this.tmp, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}
