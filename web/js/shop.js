// The coin shop: the relay helper, coins, dates and waiting times, the shop
// page with the wallet, the shop tab of a game page and the in-game-name box
// that the shop and the bases tab share. Every call to the community server
// goes through the program's relay goShop.

// One relay call. The program hands the server's JSON on as it came; a text
// answer is read as JSON, and an empty or missing answer counts as an empty
// object, so that callers can read fields without checking first.
async function shopCall(name, args) {
  const v = await goShop(name, args || {});
  if (v === null || v === undefined) return {};
  if (typeof v === "string") return v.trim() === "" ? {} : JSON.parse(v);
  return v;
}

// A number with thousands separators in the page's language: a dot on the
// German page, a comma on the English one. Anything that is not a number
// counts as 0.
function numTxt(n) {
  const v = Number(n);
  return (isFinite(v) ? v : 0).toLocaleString(LANG === "de" ? "de-DE" : "en-US", { maximumFractionDigits: 2 });
}

function coinTxt(n) { return "🫧 " + numTxt(n); }

// "2026-11-14 09:05…" reads 14.11.2026 09:05; any other text stays as it is.
function dateTime(t) {
  const s = t === null || t === undefined ? "" : String(t);
  const m = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})/.exec(s);
  return m ? m[3] + "." + m[2] + "." + m[1] + " " + m[4] + ":" + m[5] : s;
}

// How long until an item may be ordered again, rounded up so that it never
// reads shorter than it is: whole days from a day up, whole hours from an
// hour up, else minutes, at least one.
function waitTxt(sec) {
  const s = Math.max(0, Number(sec) || 0);
  if (s >= 86400) return L("w_days", Math.ceil(s / 86400));
  if (s >= 3600) return L("w_hours", Math.ceil(s / 3600));
  return L("w_min", Math.max(1, Math.ceil(s / 60)));
}

// Fetches the wallet into S.wallet and shows its balance in the shell's coin
// chip. Answers the wallet, or null when it could not be loaded; a failure
// changes nothing and says nothing, the shop page shows an empty wallet.
async function loadWallet() {
  let w;
  try { w = await shopCall("wallet", {}); } catch (e) { return null; }
  S.wallet = w;
  const chip = $("#coinChip");
  if (chip) chip.textContent = coinTxt(w.balance);
  return w;
}

// The colour class of an order's state chip.
function orderClass(status) {
  if (status === "done") return "ok";
  if (status === "open") return "gold";
  if (status === "refunded") return "";
  return "bad";
}

function ordersHTML(orders) {
  return list(orders).map(function (o) {
    o = o || {};
    const when = esc(dateTime(o.time)) + " · " + L("s_as", esc(o.ingame)) + (o.note ? " · " + esc(o.note) : "");
    return '<div class="orow"><div class="omain"><b>' + esc(o.name) + '</b><div class="quiet hint">' + when +
      '</div></div><div class="oside"><span class="coin">' + esc(coinTxt(o.price)) + "</span>" +
      '<span class="tag ' + orderClass(o.status) + '">' + esc(L("o_" + o.status)) + "</span></div></div>";
  }).join("");
}

// One booking of the wallet: reason, when and by whom, and the amount in
// green, or red when coins were taken.
function bookingHTML(b) {
  b = b || {};
  const v = Number(b.amount) || 0;
  return '<div class="brow"><div class="omain"><span>' + esc(b.reason) + '</span><div class="quiet hint">' +
    esc(dateTime(b.time)) + (b.by ? " · " + esc(b.by) : "") + "</div></div>" +
    '<b class="coin ' + (v < 0 ? "minus" : "plus") + '">' + (v > 0 ? "+" : "") + esc(numTxt(v)) + "</b></div>";
}

function balanceCard(balance) {
  return '<div class="card"><h2 class="disp">' + L("s_balance") + '</h2><div class="disp coin sbal">' +
    esc(coinTxt(balance)) + '</div><p class="quiet">' + L("s_earn") + "</p></div>";
}

// --- the shop page ----------------------------------------------------------

async function drawShop() {
  const token = screenToken();
  const main = $("#main");
  if (!main) return;
  main.innerHTML = '<h1 class="disp">' + L("shop") + '</h1><p class="quiet">' + L("loading") + "</p>";
  const fresh = await loadWallet();
  if (!stillOn(token)) return;
  if (!S.games && !(await loadGames())) return;
  if (!stillOn(token) || S.page !== "shop" || !$("#main")) return;
  // A wallet that could not be loaded shows as empty rather than as an old one.
  const w = fresh || { balance: 0, log: [], orders: [] };
  const games = list(S.games);
  const shops = games.length ? '<div class="sshops">' + games.map(function (g) {
    return '<button class="btn sshop" data-shop="' + esc(g.id) + '"><span class="sname">' + esc(g.label) +
      '<span class="quiet"> · ' + esc(g.game) + "</span></span>" + icon("shop", "var(--gold)", 20) + "</button>";
  }).join("") + "</div>" : "<p>–</p>";
  const orders = list(w.orders);
  const log = list(w.log).slice(0, 50);
  $("#main").innerHTML = '<h1 class="disp">' + L("shop") + "</h1>" +
    '<div class="shoprow">' + balanceCard(w.balance) +
    '<div class="card"><h2 class="disp">' + L("s_servers") + "</h2>" + shops + "</div></div>" +
    '<div class="shoprow"><div class="card"><h2 class="disp">' + L("s_mine") + "</h2>" +
    (orders.length ? '<div class="olist">' + ordersHTML(orders) + "</div>" : '<p class="quiet">' + L("s_no_orders") + "</p>") +
    '</div><div class="card"><h2 class="disp">' + L("s_log") + "</h2>" +
    (log.length ? '<div class="olist">' + log.map(bookingHTML).join("") + "</div>" : '<p class="quiet">' + L("s_no_log") + "</p>") +
    "</div></div>";
  document.querySelectorAll("#main [data-shop]").forEach(function (b) {
    b.onclick = function () {
      S.page = "library";
      S.gameSel = b.dataset.shop;
      S.gameTab = "shop";
      drawShell();
    };
  });
}

// --- tabs of the game page --------------------------------------------------

// True while the tab that asked is still the one shown: same game, same tab,
// and its element not replaced by a redraw of the page.
function tabShown(tab, id, box, token) {
  return stillOn(token) && S.page === "library" && S.gameSel === id && (S.gameTab || "info") === tab &&
    !!box && box.isConnected;
}

function tabError(box, e) {
  box.innerHTML = '<div class="err" role="alert">' + esc(errText(e)) + "</div>";
}

// The last items answer per member and game. The game page redraws itself
// every few seconds; drawing the shop tab from the last answer at once keeps
// its height, so the page does not jump to the top, until the fresh answer
// replaces it. Keyed by the member too, so that after a change of account the
// previous member's name and coins never show.
const shopSeen = Object.create(null);

async function shopTab(g) {
  const box = $("#gShop");
  const id = g.id, token = screenToken(), seen = str(S.me && S.me.id) + "/" + str(id);
  // A late call for a game the player has left must not draw into another
  // game's tab.
  if (!tabShown("shop", id, box, token)) return;
  // Only a freshly drawn page starts from the last answer; a tab that is
  // drawn already stays as it is until the new answer is in.
  if (shopSeen[seen] && !box.querySelector(".stab")) shopDraw(box, g, shopSeen[seen]);
  let r;
  try {
    r = await shopCall("items", { game: id });
  } catch (e) {
    if (failed(e)) return;
    if (tabShown("shop", id, box, token)) tabError(box, e);
    return;
  }
  if (!tabShown("shop", id, box, token)) return;
  shopSeen[seen] = r;
  shopDraw(box, g, r);
}

// The text of an item's button when it cannot be bought, in the order the
// reasons are checked; "" when it can.
function buyBlock(r, it) {
  if (!str(r.ingame)) return L("s_need_name_s");
  if (it.left === 0) return L("s_soldout");
  if (Number(it.wait) > 0) return L("s_wait", waitTxt(it.wait));
  if ((Number(r.balance) || 0) < (Number(it.price) || 0)) return L("s_poor");
  return "";
}

function itemHTML(r, it, i) {
  const notes = [];
  if (typeof it.left === "number" && it.left >= 0) notes.push(L("s_left", esc(it.left)));
  if (Number(it.cooldown) > 0) notes.push(L("s_cool", esc(it.cooldown)));
  const why = buyBlock(r, it);
  return '<div class="sitem"><div class="sihead"><b class="siname">' + esc(it.name) + '</b><span class="tag acc coin">' +
    esc(coinTxt(it.price)) + "</span></div>" + (it.desc ? '<div class="sidesc">' + md(it.desc) + "</div>" : "") +
    (notes.length ? '<div class="quiet hint">' + notes.join(" · ") + "</div>" : "") +
    (why ? '<button class="btn" disabled>' + esc(why) + "</button>"
      : '<button class="btn pri" data-buy="' + i + '">' + L("s_buy") + "</button>") + "</div>";
}

function shopDraw(box, g, r) {
  const items = list(r.items).filter(function (it) { return it && typeof it === "object"; });
  const mine = list(S.wallet && S.wallet.orders).filter(function (o) { return o && o.game === g.id; }).slice(0, 10);
  box.innerHTML = '<div class="stab"><div class="shoprow"><div class="card" id="gName"></div>' + balanceCard(r.balance) +
    '</div><div class="card"><h2 class="disp">' + L("s_items") + "</h2>" +
    (items.length ? '<div class="shopgrid">' + items.map(function (it, i) { return itemHTML(r, it, i); }).join("") + "</div>"
      : '<p class="quiet">' + L("s_none") + "</p>") + "</div>" +
    (mine.length ? '<div class="card"><h2 class="disp">' + L("s_mine") + '</h2><div class="olist">' + ordersHTML(mine) +
      "</div></div>" : "") + "</div>";
  box.querySelectorAll("[data-buy]").forEach(function (b) {
    b.onclick = function () { buyItem(g, r, items[Number(b.dataset.buy)], b); };
  });
  bindLinks(box);
  nameBox(box.querySelector("#gName"), g, r, function () { shopTab(g); });
}

async function buyItem(g, r, it, btn) {
  const yes = await ask(it.name, L("s_buy_q", esc(coinTxt(it.price)), esc(r.ingame), esc(g.label)), L("s_buy"));
  if (yes !== true) return;
  btn.disabled = true;
  try {
    await shopCall("buy", { game: g.id, item: it.id });
  } catch (e) {
    btn.disabled = false;
    if (!failed(e)) toast(errText(e));
    return;
  }
  toast(L("s_bought"));
  await loadWallet();
  // The game page may have been drawn anew while the order was on its way:
  // the shop tab shown now, when it is this game's, gets the new balance and
  // offers, not the tab the button was in.
  shopTab(g);
}

// --- the in-game-name box ---------------------------------------------------

// Fills el with the in-game name of game g as the items-style answer r tells
// it: fixed once stored (or once proven where proof is needed), otherwise a
// name field, or the code field while a code is on its way. done runs after a
// name was stored or proven.
function nameBox(el, g, r, done) {
  if (!el) return;
  const head = '<h2 class="disp">' + L("s_ingame") + "</h2>";
  if (str(r.ingame) && (!r.verify || r.linked)) {
    el.innerHTML = head + '<div class="disp nbname">' + (r.linked ? "✔ " : "") + esc(r.ingame) + "</div>" +
      '<p class="quiet hint">' + L("s_name_fixed") + "</p>";
    return;
  }
  let html = head + '<p class="soft">' + L(r.verify ? "s_ingame_v" : "s_ingame_t") + "</p>";
  if (str(r.pending)) {
    html += '<div class="nbcode"><p>' + L("s_code_sent", esc(r.pending)) + "</p>" +
      '<form class="row nbform" novalidate><label class="vh" for="nbCode">' + L("s_code_ok") + "</label>" +
      '<input type="text" id="nbCode" maxlength="6" inputmode="numeric" autocomplete="one-time-code" placeholder="123456">' +
      '<button type="submit" class="btn pri" data-ok>' + L("s_code_ok") + "</button></form>" +
      '<div><button type="button" class="btn sm" data-again>' + L("s_code_again") + "</button></div></div>";
  } else {
    html += '<form class="row nbform" novalidate><label class="vh" for="nbName">' + L("s_ingame") + "</label>" +
      '<input type="text" id="nbName" maxlength="40" autocomplete="off" spellcheck="false" value="' + esc(r.ingame) +
      '" placeholder="' + esc(L("s_ingame_ph")) + '"><button type="submit" class="btn pri" data-send>' +
      L(r.verify ? "s_code_send" : "save") + '</button></form><p class="quiet hint">' + L(r.verify ? "s_once_v" : "s_once") +
      "</p>" + (str(r.ingame) ? "" : '<div class="err">' + L("s_need_name") + "</div>");
  }
  el.innerHTML = html;
  const form = el.querySelector("form");
  const again = el.querySelector("[data-again]");
  if (again) {
    again.onclick = function () {
      r.pending = "";
      nameBox(el, g, r, done);
      const f = el.querySelector("#nbName");
      if (f) f.focus();
    };
  }
  const code = el.querySelector("#nbCode");
  if (code) code.focus();
  let busy = false;
  form.onsubmit = async function (e) {
    e.preventDefault();
    if (busy) return;
    busy = true;
    try {
      if (code) await confirmCode(el, g, code.value.trim(), done);
      else await sendName(el, g, r, el.querySelector("#nbName").value.trim(), done);
    } finally {
      busy = false;
    }
  };
}

// The name box el as the page shows it now. The game page redraws itself
// while a call of the box runs; its tab then holds a new box of the same id,
// which takes over. A box of another game or screen is not this one.
function nameBoxNow(el, g, token) {
  if (el.isConnected) return el;
  const now = el.id ? document.getElementById(el.id) : null;
  return now && stillOn(token) && S.page === "library" && S.gameSel === g.id ? now : null;
}

// Stores the name, or where proof is needed has a code sent to it.
async function sendName(el, g, r, name, done) {
  if (!name) return;
  const token = screenToken();
  if (!r.verify && (await ask(L("s_ingame"), L("s_once_q", esc(name)), L("save"))) !== true) return;
  let ans;
  try {
    ans = await shopCall("name", { game: g.id, name: name });
  } catch (e) {
    if (!failed(e)) toast(errText(e));
    return;
  }
  if (str(ans.pending)) {
    r.pending = ans.pending;
    const box = nameBoxNow(el, g, token);
    if (box) nameBox(box, g, r, done);
    return;
  }
  toast(L("s_name_ok"));
  done();
}

async function confirmCode(el, g, code, done) {
  try {
    await shopCall("nameconfirm", { game: g.id, code: code });
  } catch (e) {
    if (!failed(e)) toast(errText(e));
    return;
  }
  toast(L("s_linked"));
  done();
}
