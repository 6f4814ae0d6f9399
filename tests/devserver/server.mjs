// Starts the demo community server for a test and talks to it.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";

export const devserverBin = process.env.TWK_DEVSERVER_BIN ||
  new URL("../../build/devserver/tidewick-devserver", import.meta.url).pathname;

export class DevServer {
  // Starts the server with extra command-line arguments; resolves once it
  // listens.
  static async start(args = []) {
    const d = new DevServer();
    d.proc = spawn(devserverBin, ["--port", "0", "--package-port", "0", ...args], { stdio: ["ignore", "pipe", "inherit"] });
    const line = await new Promise((resolve, reject) => {
      const rl = createInterface({ input: d.proc.stdout });
      rl.once("line", resolve);
      d.proc.once("exit", (code) => reject(new Error("devserver ended with " + code)));
    });
    const m = /^listening (\S+) packages (\S+)$/.exec(line);
    if (!m) throw new Error("unexpected first line: " + line);
    d.url = m[1];
    d.packages = m[2];
    return d;
  }

  // One request; answers { status, type, body (text), json (when JSON) }.
  async req(method, path, { token, body, headers = {} } = {}) {
    const h = { "Content-Type": "application/json", ...headers };
    if (token !== undefined) h.Authorization = "Bearer " + token;
    const res = await fetch(this.url + path, {
      method, headers: h, body: body === undefined ? undefined : JSON.stringify(body), redirect: "manual",
    });
    const buf = Buffer.from(await res.arrayBuffer());
    const out = { status: res.status, type: res.headers.get("content-type") || "", location: res.headers.get("location"), buf };
    out.body = buf.toString("utf8");
    try { out.json = JSON.parse(out.body); } catch { out.json = undefined; }
    return out;
  }

  // Signs in as owner, moderator, player (not locked) through the sign-in
  // page and the token exchange; answers the token and the member record.
  async signIn(who) {
    const page = await this.req("GET", `/login/launcher/as?who=${who}&port=4242&state=s1`);
    const code = new URL(page.location).searchParams.get("code");
    const tok = await this.req("POST", "/api/launcher/token", { body: { code, device: "test" } });
    return { token: tok.json.token, me: tok.json.me };
  }

  async stop() {
    if (this.proc.exitCode !== null) return;
    const gone = new Promise((r) => this.proc.once("exit", r));
    this.proc.kill("SIGTERM");
    await gone;
  }
}
