// The page's markdown helper md (web/js/core.js) under random text: server
// descriptions, news and change logs go through it into innerHTML.
//
//   node fuzz/md_fuzz.mjs [executions] [seed] [seconds]
//
// executions -1 runs until the seconds are up; an empty seed takes the
// clock.
//
// Properties of md(text), for any text:
// - the markup holds only the elements md makes itself (ul.md, li,
//   div.mdp, div.mdgap, b, and a.lnk with href "#" and a data-href that
//   begins with https://), properly nested and closed;
// - no "<", ">", '"' or "'" of the text survives unescaped, and every "&"
//   begins one of the entities esc writes;
// - the text read back from the markup (tags dropped, entities decoded)
//   holds every character of the input but the markers md consumes.
// Inputs are drawn from pieces of the dialect and of markup, and mutated
// from the seeds in fuzz/corpus/md. A failing input is written to
// md-failure-<n>.txt in the working folder and the run exits 1.
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.join(here, "..");
const runs = Number(process.argv[2] || 100000);
let state = (Number(process.argv[3] || Date.now()) >>> 0) || 1;
const seconds = Number(process.argv[4] || 0);

// The helper as the page runs it: core.js in a context of its own, with a
// document that only takes listeners.
const context = vm.createContext({ document: { addEventListener() {}, querySelector() { return null; } } });
vm.runInContext(fs.readFileSync(path.join(root, "web/js/core.js"), "utf8"), context, { filename: "core.js" });
const md = vm.runInContext("md", context);

function rand(n) {
  // xorshift32: the same seed gives the same run.
  state ^= state << 13; state >>>= 0;
  state ^= state >>> 17;
  state ^= state << 5; state >>>= 0;
  return state % n;
}

const pieces = ["**", "*", "https://", "http://", "<", ">", "&", '"', "'", "- ", "• ", "-", "\n", "\r\n", "\r", " ",
  "\t", "a", "Z", "0", ".", "/", "=", "<b>", "</b>", "<script>alert(1)</script>", "<img src=x onerror=alert(1)>",
  "javascript:", "&amp;", "&lt;", "&#39;", "&quot;", '" onclick="x', "<a href=\"https://x\">", "</a>", "</div>",
  "</ul>", "<li>", "ä", "€", "😀", "\u2028", "\u0000", "https://x.y/a?b=c&d=e#f", "**https://a.b**", "data-href="];

const seeds = fs.existsSync(path.join(here, "corpus/md"))
  ? fs.readdirSync(path.join(here, "corpus/md")).sort().map((f) => fs.readFileSync(path.join(here, "corpus/md", f), "utf8"))
  : [];

function generate() {
  if (seeds.length && rand(3) === 0) {
    // A seed with a few pieces put in, cut out or doubled.
    let s = seeds[rand(seeds.length)];
    for (let k = rand(4) + 1; k > 0; k--) {
      const at = rand(s.length + 1);
      const op = rand(3);
      if (op === 0) s = s.slice(0, at) + pieces[rand(pieces.length)] + s.slice(at);
      else if (op === 1) s = s.slice(0, at) + s.slice(at + rand(8));
      else s = s.slice(0, at) + s.slice(at, at + rand(16)) + s.slice(at);
    }
    return s;
  }
  let s = "";
  for (let k = rand(24); k > 0; k--) {
    s += rand(5) === 0 ? String.fromCharCode(rand(0x3000)) : pieces[rand(pieces.length)];
  }
  return s;
}

const entities = { "&amp;": "&", "&lt;": "<", "&gt;": ">", "&quot;": '"', "&#39;": "'" };
const textRe = /^[^<>"'&]*(?:&(?:amp|lt|gt|quot|#39);[^<>"'&]*)*$/;

// Walks the markup; throws on anything md must not make. Returns the text.
function check(out) {
  const open = [];
  let text = "";
  let i = 0;
  const tagRe = /^<(?:(ul) class="md"|(li)|(div) class="(mdp|mdgap)"|(b)|(a) href="#" class="lnk" data-href="([^"]*)"|\/(ul|li|div|b|a))>/;
  const inside = { ul: ["li"], li: ["b", "a"], div: ["b", "a"], b: ["a"], a: [], "": ["ul", "div"] };
  while (i < out.length) {
    const lt = out.indexOf("<", i);
    const chunk = out.slice(i, lt < 0 ? out.length : lt);
    if (chunk) {
      if (!textRe.test(chunk)) throw new Error("unescaped text: " + JSON.stringify(chunk));
      const top = open[open.length - 1];
      if (!top || top.name === "ul" || top.gap) throw new Error("text outside a paragraph or item: " + JSON.stringify(chunk));
      text += chunk.replace(/&(?:amp|lt|gt|quot|#39);/g, (e) => entities[e]);
    }
    if (lt < 0) break;
    const m = tagRe.exec(out.slice(lt));
    if (!m) throw new Error("markup md does not make: " + JSON.stringify(out.slice(lt, lt + 60)));
    const name = m[1] || m[2] || m[3] || m[5] || m[6];
    if (name) {
      const parent = open.length ? open[open.length - 1] : { name: "", gap: false };
      if (parent.gap || !inside[parent.name].includes(name)) throw new Error("<" + name + "> inside <" + parent.name + ">");
      if (name === "a") {
        if (!m[7].startsWith("https://") || !textRe.test(m[7])) throw new Error("link address: " + JSON.stringify(m[7]));
      }
      open.push({ name, gap: m[4] === "mdgap" });
    } else {
      const top = open.pop();
      if (!top || top.name !== m[8]) throw new Error("</" + m[8] + "> closes <" + (top ? top.name : "nothing") + ">");
    }
    i = lt + m[0].length;
  }
  if (open.length) throw new Error("left open: " + open.map((o) => o.name).join(","));
  return text;
}

// The characters of the text that md keeps: all but line ends, the list
// markers and the "**" of bold (md drops those; everything else it shows).
function kept(input) {
  return input.replace(/\r?\n/g, "").replace(/[*\s•-]/g, "");
}

function shown(text) {
  return text.replace(/[*\s•-]/g, "");
}

let failures = 0;
const started = Date.now();
let n = 0;
for (; runs < 0 || n < runs; n++) {
  if (seconds > 0 && n % 1000 === 0 && Date.now() - started > seconds * 1000) break;
  const input = n < seeds.length ? seeds[n] : generate();
  let out;
  try {
    out = md(input);
    const text = check(out);
    // A link repeats its address as its text, so compare as multisets
    // would be too strict; every kept character must be shown.
    const have = shown(text);
    for (const ch of new Set(kept(input))) {
      if (!have.includes(ch)) throw new Error("character lost: " + JSON.stringify(ch));
    }
  } catch (e) {
    failures++;
    const file = "md-failure-" + failures + ".txt";
    fs.writeFileSync(file, input);
    console.error("md: " + e.message + "\n  input " + JSON.stringify(input) + " (" + file + ")\n  output " + JSON.stringify(out));
    if (failures >= 3) break;
  }
}
const secs = (Date.now() - started) / 1000;
console.log(`fuzz md: ${failures ? "FAILED" : "ok"}, ${n} executions in ${secs.toFixed(1)} s`);
process.exit(failures ? 1 : 0);
