// The "my bases" tab of a game page: the player's land-claim blocks on a
// server with the land-claim plug-in, and who else may enter them. Before any
// of that the member links themselves with their player, through the same
// in-game-name box as the shop, with the proof by code always asked for.

async function basesTab(g) {
  const box = $("#gBases");
  const id = g.id, token = screenToken();
  if (!tabShown("bases", id, box, token)) return;
  let r;
  try {
    r = await shopCall("bases", { game: id });
  } catch (e) {
    if (failed(e)) return;
    if (tabShown("bases", id, box, token)) tabError(box, e);
    return;
  }
  if (!tabShown("bases", id, box, token)) return;
  if (!r.linked) {
    let items;
    try { items = await shopCall("items", { game: id }); } catch (e) { items = {}; }
    if (!tabShown("bases", id, box, token)) return;
    // Access is managed for a player, so the name must be proven even on a
    // server whose shop takes names on trust.
    items.verify = true;
    box.innerHTML = '<div class="btab"><div class="card"><p>' + L("b_link_t") + '</p></div><div class="card" id="bName"></div></div>';
    nameBox(box.querySelector("#bName"), g, items, function () { basesTab(g); });
    return;
  }
  basesDraw(box, g, r);
}

// The edge of one claim in blocks: the claim reaches half the given size to
// each side of its block, so an even size comes out one larger.
function claimEdge(size) {
  const n = typeof size === "number" && size > 0 ? size : 41;
  return Math.floor(n / 2) * 2 + 1;
}

function baseHTML(r, b, i, edge) {
  b = b || {};
  let html = '<div class="card bbase"><div class="row"><h2 class="disp">🏠 ' + L("b_base", i + 1) + "</h2>";
  if (r.schutz) html += b.geschuetzt ? '<span class="tag acc">' + L("b_prot_on") + "</span>"
    : '<span class="tag">' + L("b_prot_wait") + "</span>";
  html += "</div>";
  const stones = list(b.keystones).map(function (k) {
    k = k || {};
    return L("b_block", esc(k.x), esc(k.z), edge);
  });
  if (stones.length) html += '<div class="bblocks">' + stones.join("<br>") + "</div>";
  const allowed = list(b.erlaubt).filter(function (p) { return p && typeof p === "object"; });
  html += '<div><b>' + L("b_shares") + '</b> <span class="quiet hint">' + L("b_shares_t") + "</span></div>";
  html += allowed.length ? '<div class="row bshares">' + allowed.map(function (p) {
    return '<span class="pchip"><span>' + esc(p.name) + '</span><button type="button" class="pchipx" data-take="' +
      esc(p.key) + '" title="' + esc(L("b_take")) + '" aria-label="' + esc(L("b_take")) + ": " + esc(p.name) +
      '">✕</button></span>';
  }).join("") + "</div>" : '<p class="quiet">' + L("b_noone") + "</p>";
  html += '<form class="row badd" novalidate><label class="vh" for="bAdd' + i + '">' + L("b_add_ph") + "</label>" +
    '<input type="text" id="bAdd' + i + '" list="bPlayers" autocomplete="off" spellcheck="false" placeholder="' +
    esc(L("b_add_ph")) + '"><button type="submit" class="btn pri">' + L("b_add") + "</button></form>";
  const allies = list(b.freunde).filter(function (p) { return p && typeof p === "object"; });
  if (allies.length) {
    html += '<p class="quiet hint">' + L("b_allies", allies.map(function (p) { return esc(p.name); }).join(", ")) + "</p>";
  }
  return html + "</div>";
}

function basesDraw(box, g, r) {
  const edge = claimEdge(r.claimgroesse);
  const bases = list(r.basen);
  const players = list(r.spieler).filter(function (p) { return p && typeof p === "object"; });
  let html = '<div class="btab"><p>' + L("b_intro", esc(r.name)) + "</p>";
  if (r.stakewell === false) html += '<div class="err" role="alert">' + L("b_noclaim") + "</div>";
  html += bases.length ? bases.map(function (b, i) { return baseHTML(r, b, i, edge); }).join("")
    : '<div class="card"><p>' + L("b_none") + "</p></div>";
  html += '<datalist id="bPlayers">' + players.map(function (p) { return '<option value="' + esc(p.name) + '">'; }).join("") +
    '</datalist><p class="quiet hint">' + L("b_stand", r.stand ? esc(dateTime(r.stand)) : "–") + "</p></div>";
  box.innerHTML = html;
  // Each button sends one change per press: it is off while its call runs and,
  // after a change, until the tab is drawn anew from the fresh answer.
  box.querySelectorAll("[data-take]").forEach(function (b) {
    b.onclick = async function () {
      if ((await ask(L("b_take"), L("b_take_q"), L("b_take"))) !== true) return;
      b.disabled = true;
      if (!(await baseClaim(box, g, b.dataset.take, false))) b.disabled = false;
    };
  });
  box.querySelectorAll("form.badd").forEach(function (f) {
    const add = f.querySelector("button");
    f.onsubmit = async function (e) {
      e.preventDefault();
      if (add.disabled) return;
      const want = f.querySelector("input").value.trim().toLowerCase();
      if (!want) return;
      const hits = players.filter(function (p) { return str(p.name).toLowerCase() === want; });
      if (hits.length !== 1) {
        toast(L(hits.length ? "b_twice" : "b_unknown"));
        return;
      }
      add.disabled = true;
      if (!(await baseClaim(box, g, str(hits[0].key), true))) add.disabled = false;
    };
  });
}

// Gives or takes one player's access to all of the member's bases at once.
// True once the server took the change.
async function baseClaim(box, g, key, on) {
  try {
    await shopCall("basesclaim", { game: g.id, spieler: key, an: on });
  } catch (e) {
    if (!failed(e)) toast(errText(e));
    return false;
  }
  toast(L(on ? "b_given" : "b_taken"));
  if (box.isConnected) basesTab(g);
  return true;
}
