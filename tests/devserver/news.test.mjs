import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { DevServer } from "./server.mjs";

let d;
before(async () => { d = await DevServer.start(); });
after(async () => { await d.stop(); });

test("the demo news carry every kind and the fields the page reads", async () => {
  const { token } = await d.signIn("player");
  const r = await d.req("GET", "/api/launcher/news", { token });
  assert.equal(r.status, 200);
  assert.deepEqual([...new Set(r.json.map((n) => n.tag))].sort(), ["community", "contest", "game", "maintenance"]);
  assert.deepEqual(r.json.filter((n) => n.tag === "game").map((n) => n.game).sort(), ["7 Days to Die", "Valheim"]);
  for (const n of r.json) {
    assert.deepEqual(Object.keys(n).sort(), ["author", "date", "game", "id", "tag", "text", "title"]);
    assert.match(n.date, /^\d\d\.\d\d\.\d{4}$/);
  }
  assert.equal((await d.req("GET", "/api/launcher/news", { token: "nope" })).json.error, "launcher.signed_out");
});

test("writing, editing and deleting news with the right", async () => {
  const { token, me } = await d.signIn("moderator");
  const today = new Date();
  const date = [today.getDate(), today.getMonth() + 1].map((x) => String(x).padStart(2, "0")).join(".") +
    "." + today.getFullYear();

  const made = await d.req("POST", "/api/launcher/news/save", {
    token, body: { id: "", tag: "maintenance", title: "Restart", text: "Tonight.", game: "Valheim" },
  });
  assert.equal(made.status, 200);
  assert.deepEqual({ ...made.json, id: "" }, { id: "", tag: "maintenance", title: "Restart", text: "Tonight.", game: "", date, author: me.name });
  let list = (await d.req("GET", "/api/launcher/news", { token })).json;
  assert.deepEqual(list[0], made.json);

  // A title of 120 umlauts is 120 characters, not 240 bytes.
  const edited = await d.req("POST", "/api/launcher/news/save", {
    token, body: { id: made.json.id, tag: "game", title: "ä".repeat(120), text: "Now.", game: "Valheim" },
  });
  assert.equal(edited.status, 200);
  assert.deepEqual([edited.json.id, edited.json.game, edited.json.date, edited.json.author], [made.json.id, "Valheim", date, me.name]);

  for (const [body, status, error] of [
    [{ id: "", tag: "game", title: "x".repeat(121), text: "t" }, 400, "launcher.news_bad"],
    [{ id: "", tag: "game", title: "Title", text: "  \n" }, 400, "launcher.news_bad"],
    [{ id: "", tag: "rumour", title: "Title", text: "t" }, 400, "launcher.news_bad"],
    [{ id: "n999", tag: "game", title: "Title", text: "t" }, 404, "launcher.news_gone"],
  ]) {
    const r = await d.req("POST", "/api/launcher/news/save", { token, body });
    assert.deepEqual([r.status, r.json.error], [status, error], JSON.stringify(body));
  }

  assert.equal((await d.req("POST", "/api/launcher/news/delete", { token, body: { id: made.json.id } })).status, 200);
  list = (await d.req("GET", "/api/launcher/news", { token })).json;
  assert.ok(!list.some((n) => n.id === made.json.id));
  const again = await d.req("POST", "/api/launcher/news/delete", { token, body: { id: made.json.id } });
  assert.deepEqual([again.status, again.json.error], [404, "launcher.news_gone"]);

  const player = await d.signIn("player");
  const denied = await d.req("POST", "/api/launcher/news/delete", { token: player.token, body: { id: list[0].id } });
  assert.deepEqual([denied.status, denied.json.error], [403, "launcher.denied"]);
});
