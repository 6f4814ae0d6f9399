// The small helpers every screen builds on: text lookup, escaping, the
// description formatter and version comparison.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, open } from "./harness.mjs";

let browser, ctx;
before(async () => {
  browser = await launch();
  ctx = await open(browser, { lang: "de", state: { signedIn: false } });
  await ctx.page.waitForSelector("#lgGo");
});
after(async () => {
  try {
    if (ctx) await ctx.close();
  } finally {
    await browser.close();
  }
});

const run = (fn, arg) => ctx.page.evaluate(fn, arg);

test("L falls back to English, then to the key, and fills placeholders", async () => {
  const got = await run(() => {
    T.en.x_only_en = "only {0}";
    T.en.x_empty = "English";
    T.de.x_empty = "";
    const out = {
      de: L("s_font"),
      fallback: L("x_only_en", "here"),
      empty: L("x_empty"),
      missing: L("x_nowhere"),
      noArg: L("s_ver"),
      two: L("upd_q", "0.1.0", "0.2.0"),
      unchanged: L("s_ver", "<b>1</b>"),
      nulls: L("upd_q", null, undefined),
    };
    delete T.en.x_only_en;
    delete T.en.x_empty;
    delete T.de.x_empty;
    return out;
  });
  assert.deepEqual(got, {
    de: "Schriftgröße",
    fallback: "only here",
    empty: "",
    missing: "x_nowhere",
    noArg: "Version ",
    two: "Version 0.2.0 ist da, du hast 0.1.0. Tidewick lädt sie, prüft sie und startet neu – deine Anmeldung und Einstellungen bleiben.",
    unchanged: "Version <b>1</b>",
    nulls: "Version  ist da, du hast . Tidewick lädt sie, prüft sie und startet neu – deine Anmeldung und Einstellungen bleiben.",
  });
});

test("every key has a text in both languages", async () => {
  const keys = await run(() => [Object.keys(T.de), Object.keys(T.en)]);
  assert.equal(keys[0].length, 282);
  assert.deepEqual(keys[0], keys[1]);
});

test("esc makes any value safe for markup", async () => {
  const cases = [
    [null, ""], [undefined, ""], [0, "0"], [false, "false"], ["", ""],
    [`<a href="x" title='y'>&amp;</a>`, "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;"],
    ["Björn – ok", "Björn – ok"],
  ];
  for (const [v, want] of cases) assert.equal(await run((x) => esc(x), v), want, String(v));
  assert.equal(await run(() => esc(undefined)), "");
});

test("md makes lists, blocks, bold text and inert links", async () => {
  const text = "Intro **bold** text\n- one\n• two https://example.org/a?b=1&c=2 end\n\n<script>bad()</script>\n" +
    "  - three **https://example.org/b**";
  const got = await run((t) => {
    const div = document.createElement("div");
    div.innerHTML = md(t);
    return {
      lists: [...div.querySelectorAll("ul")].map((u) => [...u.children].map((li) => li.textContent)),
      bold: [...div.querySelectorAll("b")].map((b) => b.textContent),
      links: [...div.querySelectorAll("a")].map((a) => [a.getAttribute("data-href"), a.getAttribute("href"), a.textContent]),
      scripts: div.querySelectorAll("script").length,
      text: div.textContent,
      blocks: div.children.length,
    };
  }, text);
  assert.deepEqual(got.lists, [["one", "two https://example.org/a?b=1&c=2 end"], ["three https://example.org/b"]]);
  assert.deepEqual(got.bold, ["bold", "https://example.org/b"]);
  // Links carry their address only as data and end at a blank or at markup.
  assert.deepEqual(got.links.map((l) => l[0]), ["https://example.org/a?b=1&c=2", "https://example.org/b"]);
  for (const l of got.links) assert.ok(!String(l[1]).startsWith("https:"), l[1]);
  assert.equal(got.scripts, 0);
  assert.match(got.text, /<script>bad\(\)<\/script>/);
  // Intro, the list, the spacer, the escaped script line, the second list.
  assert.equal(got.blocks, 5);
});

test("verLess compares numbers, not text", async () => {
  const cases = [
    ["0.9.0", "0.14.0", true], ["0.14.0", "0.9.0", false], ["1.2", "1.2.0", false], ["1.2.0", "1.2", false],
    ["0.14.0", "0.14.0", false], ["", "0.0.1", true], [null, "0.0.0", false], ["1.x.3", "1.0.4", true],
    ["1.2.3.9", "1.2.3", false], ["0.13.9", "0.14.0", true], ["2.0.0", "10.0.0", true],
  ];
  for (const [a, b, want] of cases) assert.equal(await run(([x, y]) => verLess(x, y), [a, b]), want, `${a} < ${b}`);
});
