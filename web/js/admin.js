// The administration for the community's team: writing news, releasing shop
// items, booking coins and setting the team's rights, each a tab that the
// member's rights open. The server checks every right again and refuses with
// its own message; the page only decides what to offer. The relay, the coin
// text and the booking lines are the shop screen's (shopCall, coinTxt,
// bookingHTML), so that both screens show coins alike.

S.adm = { tab: "" };

// The tabs in their order, each with the right that opens it; the team tab
// belongs to admins.
const ADM_TABS = [["news", "news.write"], ["review", "shop.review"], ["coins", "coins.book"], ["team", ""]];

function admTabsFor(me) {
  const perms = list(me && me.perms);
  return ADM_TABS.filter(function (t) {
    return t[1] ? perms.indexOf(t[1]) >= 0 : !!me && me.admin === true;
  }).map(function (t) { return t[0]; });
}

function admErrBox(e) { return '<div class="err" role="alert">' + esc(errText(e)) + "</div>"; }

// The tab's box, while the tab drawn under the token is still the one shown.
function admBox(token) {
  const box = $("#aBox");
  return stillOn(token) && box ? box : null;
}

// Draws the administration again (after a change), when it is still shown.
function admAgain() {
  if (S.page !== "admin") return;
  newScreen();
  drawAdmin();
}

// The search field of the coins and team tabs: hides the rows whose name does
// not contain the query, both in lower case.
function admSearch(box, names) {
  const q = box.querySelector("#aQ");
  if (!q) return;
  q.addEventListener("input", function () {
    const want = q.value.trim().toLowerCase();
    box.querySelectorAll("[data-row]").forEach(function (r) {
      r.hidden = want !== "" && names[Number(r.dataset.row)].indexOf(want) < 0;
    });
  });
}

function admSearchHTML() {
  return '<label class="vh" for="aQ">' + L("cn_search") + '</label><input type="search" id="aQ" class="asearch" placeholder="' +
    esc(L("cn_search")) + '" spellcheck="false" autocomplete="off">';
}

// --- the screen --------------------------------------------------------------

function drawAdmin() {
  const me = S.me;
  if (!me || me.team !== true) {
    S.page = "library";
    drawShell();
    return;
  }
  const main = $("#main");
  if (!main) return;
  const tabs = admTabsFor(me);
  if (!tabs.length) {
    main.innerHTML = '<h1 class="disp">' + L("admin") + '</h1><p class="quiet">' + L("a_norights") + "</p>";
    return;
  }
  if (tabs.indexOf(S.adm.tab) < 0) S.adm.tab = tabs[0];
  const had = document.activeElement && document.activeElement.dataset ? document.activeElement.dataset.atab : undefined;
  main.innerHTML = '<div class="row"><h1 class="disp">' + L("admin") + '</h1><span class="tag arole">' +
    esc(L("r_" + str(me.role))) + "</span></div>" +
    '<div class="gtabs atabs" role="tablist" aria-label="' + esc(L("admin")) + '">' + tabs.map(function (t) {
      const on = t === S.adm.tab;
      return '<button role="tab" id="aTab-' + t + '" data-atab="' + t + '" aria-selected="' + on + '" aria-controls="aBox"' +
        (on ? ' class="on"' : ' tabindex="-1"') + ">" + L("at_" + t) + "</button>";
    }).join("") + "</div>" +
    '<div id="aBox" role="tabpanel" aria-labelledby="aTab-' + S.adm.tab + '"><p class="quiet">' + L("loading") + "</p></div>";
  const strip = main.querySelector(".atabs");
  strip.querySelectorAll("[data-atab]").forEach(function (b) {
    b.onclick = function () {
      S.adm.tab = b.dataset.atab;
      admAgain();
    };
  });
  // Arrow keys move between the tabs, as in any tab strip.
  strip.addEventListener("keydown", function (e) {
    if (e.key !== "ArrowRight" && e.key !== "ArrowLeft") return;
    const i = tabs.indexOf(e.target.dataset.atab);
    if (i < 0) return;
    e.preventDefault();
    S.adm.tab = tabs[(i + (e.key === "ArrowRight" ? 1 : tabs.length - 1)) % tabs.length];
    admAgain();
    const b = $('[data-atab="' + S.adm.tab + '"]');
    if (b) b.focus();
  });
  if (had) {
    const again = strip.querySelector('[data-atab="' + S.adm.tab + '"]');
    if (again) again.focus();
  }
  if (S.adm.tab === "news") adminNews();
  else if (S.adm.tab === "review") adminReview();
  else if (S.adm.tab === "coins") adminCoins();
  else adminTeam();
}

// --- news ----------------------------------------------------------------------

async function adminNews() {
  const token = screenToken();
  let err = null;
  try {
    S.news = list(await goNews());
  } catch (e) {
    // Any other failure leaves the list from before.
    if (failed(e)) return;
    err = e;
  }
  const box = admBox(token);
  if (!box) return;
  // Without a list from before, "no news" would be untrue: the failure is shown.
  if (err && !Array.isArray(S.news)) {
    box.innerHTML = admErrBox(err);
    return;
  }
  const items = list(S.news).filter(function (n) { return n && typeof n === "object"; });
  const rows = items.map(function (n, i) {
    const line = [str(n.date), str(n.author), newsKind(n)].join(" · ");
    return '<div class="arow"><div class="agrow"><b>' + esc(n.title) + '</b><div class="quiet hint">' + esc(line) +
      '</div></div><div class="row"><button class="btn sm" data-nedit="' + i + '">' + L("a_edit") + "</button>" +
      '<button class="btn sm danger" data-ndel="' + i + '">' + L("a_del") + "</button></div></div>";
  }).join("");
  box.innerHTML = '<div class="card"><div class="row ahead"><h2 class="disp">' + L("a_news") + "</h2>" +
    '<button class="btn pri" id="aNew">' + L("a_new") + "</button></div>" +
    (rows ? '<div class="alist">' + rows + "</div>" : '<p class="quiet">' + L("no_news") + "</p>") + "</div>";
  box.querySelector("#aNew").onclick = function () { newsDlg({ tag: "game" }); };
  box.querySelectorAll("[data-nedit]").forEach(function (b) {
    b.onclick = function () { newsDlg(items[Number(b.dataset.nedit)]); };
  });
  box.querySelectorAll("[data-ndel]").forEach(function (b) {
    b.onclick = async function () {
      const n = items[Number(b.dataset.ndel)];
      if (await ask(L("a_del"), esc(L("a_del_q", str(n.title))), L("yes_del")) !== true) return;
      // The item stays listed until the tab is drawn anew; its button must
      // not ask for a second deletion meanwhile.
      b.disabled = true;
      try {
        await goNewsDelete(str(n.id));
      } catch (e) {
        if (failed(e)) return;
        toast(errText(e));
      }
      admAgain();
    };
  });
}

// Writes a new item or edits one. The kind's game goes along only for kind
// "game". A refusal of the server keeps the dialog open with its message.
function newsDlg(item) {
  item = item || { tag: "game" };
  const isEdit = str(item.id) !== "";
  const games = [];
  for (const g of list(S.games)) {
    const name = g && str(g.game);
    if (name && games.indexOf(name) < 0) games.push(name);
  }
  const tag = TAGS.indexOf(item.tag) >= 0 ? item.tag : "game";
  const html = '<form class="adlg" novalidate><h2 class="disp">' + L(isEdit ? "a_edit" : "a_new") + "</h2>" +
    '<div class="field"><label for="nTitle">' + L("a_title") + '</label><input type="text" id="nTitle" maxlength="120" value="' +
    esc(item.title) + '"></div>' +
    '<div class="two nrow"><div class="field"><label for="nKind">' + L("a_kind") + '</label><select id="nKind">' +
    TAGS.map(function (t) {
      return '<option value="' + t + '"' + (t === tag ? " selected" : "") + ">" + L("n_" + t) + "</option>";
    }).join("") + "</select></div>" +
    '<div class="field"><label for="nGame">' + L("a_game") + '</label><input type="text" id="nGame" maxlength="60" list="nGames"' +
    ' autocomplete="off" placeholder="' + esc(L("a_game_ph")) + '" value="' + esc(item.game) + '">' +
    '<datalist id="nGames">' + games.map(function (g) { return '<option value="' + esc(g) + '"></option>'; }).join("") +
    "</datalist></div></div>" +
    '<div class="field"><label for="nText">' + L("a_text") + '</label><textarea id="nText" maxlength="8000" rows="9">' +
    esc(item.text) + "</textarea></div><div id=\"nErr\"></div>" +
    '<div class="row end"><button type="button" class="btn" data-no>' + L("cancel") + "</button>" +
    '<button type="submit" class="btn pri" data-save>' + L("save") + "</button></div></form>";
  return dialog(html, function (el, close) {
    const form = el.querySelector("form"), save = el.querySelector("[data-save]"), err = el.querySelector("#nErr");
    el.querySelector("[data-no]").onclick = function () { close(false); };
    form.onsubmit = async function (e) {
      e.preventDefault();
      if (save.disabled) return;
      const kind = el.querySelector("#nKind").value;
      const out = { id: str(item.id), title: el.querySelector("#nTitle").value, text: el.querySelector("#nText").value,
        tag: kind, game: kind === "game" ? el.querySelector("#nGame").value : "" };
      save.disabled = true;
      try {
        await goNewsSave(out);
      } catch (x) {
        save.disabled = false;
        if (failed(x)) { close(null); return; }
        err.innerHTML = admErrBox(x);
        return;
      }
      close(true);
      admAgain();
    };
  });
}

// --- shop releases -------------------------------------------------------------

// One of the three values of an item: the proposal in bold and, when the live
// item has another value, the live one struck through.
function rvValue(label, key, p, live) {
  const has = function (rec) { return !!rec && rec[key] !== undefined && rec[key] !== null; };
  const now = has(p) ? str(p[key]) : "–";
  const was = live ? (has(live) ? str(live[key]) : "–") : null;
  return '<div class="rvval"><span class="quiet">' + L(label) + "</span><span><b>" + esc(now) + "</b>" +
    (was !== null && was !== now ? ' <s class="quiet">' + esc(was) + "</s>" : "") + "</span></div>";
}

function rvItemHTML(it, i) {
  const p = it.pending && typeof it.pending === "object" ? it.pending : {};
  const live = it.live && typeof it.live === "object" ? it.live : null;
  let html = '<div class="rvitem"><div class="rvhead"><div class="row"><span class="tag">' + esc(it.gameName) + "</span><b>" +
    esc(p.name) + "</b>" + (live ? '<span class="tag">' + L("rv_change") + "</span>" : '<span class="tag acc">' + L("rv_new") +
    "</span>") + '</div><span class="quiet hint">' + L("rv_by", esc(str(it.pendingBy) || "?"), esc(it.updated)) + "</span></div>";
  if (live && str(live.name) !== str(p.name)) html += '<div class="soft">' + L("rv_was", esc(live.name)) + "</div>";
  html += '<div class="rvdesc">' + (str(p.desc) ? md(p.desc) : "–") + "</div>";
  if (live && str(live.desc) !== str(p.desc)) {
    html += '<details class="rvold"><summary>' + L("rv_old_desc") + '</summary><div class="rvdesc">' +
      (str(live.desc) ? md(live.desc) : "–") + "</div></details>";
  }
  html += '<div class="rvvals">' + rvValue("rv_price", "price", p, live) + rvValue("rv_cool", "cooldown", p, live) +
    rvValue("rv_stock", "stock", p, live) + "</div>" +
    '<div class="row end"><button class="btn danger" data-rvno="' + i + '">' + L("rv_reject") + "</button>" +
    '<button class="btn pri" data-rvok="' + i + '">' + L("rv_ok") + "</button></div></div>";
  return html;
}

// Asks the relay for one tab's list; answers the tab's box and the answer, or
// null when the member left the tab meanwhile, was signed out, or the failure
// is already shown in the box.
async function admLoad(key) {
  const token = screenToken();
  let ans;
  try {
    ans = await shopCall(key, {});
  } catch (e) {
    if (failed(e)) return null;
    const box = admBox(token);
    if (box) box.innerHTML = admErrBox(e);
    return null;
  }
  const box = admBox(token);
  return box ? { box: box, ans: ans } : null;
}

async function adminReview() {
  const got = await admLoad("review");
  if (!got) return;
  const box = got.box, ans = got.ans;
  const items = list(ans && ans.items).filter(function (x) { return x && typeof x === "object"; });
  box.innerHTML = '<div class="card"><h2 class="disp">' + L("rv_t") + '</h2><p class="soft">' + L("rv_tt") + "</p>" +
    (items.length ? items.map(rvItemHTML).join("") : '<p class="quiet">' + L("rv_none") + "</p>") + "</div>";
  bindLinks(box);
  box.querySelectorAll("[data-rvok]").forEach(function (b) {
    b.onclick = async function () {
      const it = items[Number(b.dataset.rvok)];
      b.disabled = true;
      try {
        await shopCall("release", { item: str(it.id), ok: true, reason: "" });
      } catch (e) {
        b.disabled = false;
        if (!failed(e)) toast(errText(e));
        return;
      }
      toast(L("rv_done"));
      admAgain();
    };
  });
  box.querySelectorAll("[data-rvno]").forEach(function (b) {
    b.onclick = async function () {
      if (await rvRejectDlg(items[Number(b.dataset.rvno)]) === true) admAgain();
    };
  });
}

// Refusing needs a reason, which the item's manager gets to read; without one
// nothing is sent.
function rvRejectDlg(it) {
  const name = it.pending && typeof it.pending === "object" ? str(it.pending.name) : "";
  return dialog('<form class="adlg" novalidate><h2 class="disp">' + L("rv_reject") + "</h2>" +
    (name ? '<p class="soft">' + esc(name) + "</p>" : "") +
    '<div class="field"><label for="rvWhy">' + L("rv_reason") + '</label><textarea id="rvWhy" maxlength="300" rows="4"></textarea></div>' +
    '<div id="rvErr"></div><div class="row end"><button type="button" class="btn" data-no>' + L("cancel") + "</button>" +
    '<button type="submit" class="btn danger" data-go>' + L("rv_reject") + "</button></div></form>", function (el, close) {
    const form = el.querySelector("form"), go = el.querySelector("[data-go]"), err = el.querySelector("#rvErr");
    el.querySelector("[data-no]").onclick = function () { close(false); };
    form.onsubmit = async function (e) {
      e.preventDefault();
      if (go.disabled) return;
      const why = el.querySelector("#rvWhy").value;
      if (why.trim() === "") {
        err.innerHTML = '<div class="err" role="alert">' + L("rv_reason_need") + "</div>";
        return;
      }
      err.innerHTML = "";
      go.disabled = true;
      try {
        await shopCall("release", { item: str(it.id), ok: false, reason: why });
      } catch (x) {
        go.disabled = false;
        if (failed(x)) { close(null); return; }
        toast(errText(x));
        return;
      }
      close(true);
    };
  });
}

// --- coins -------------------------------------------------------------------

async function adminCoins() {
  const got = await admLoad("coins");
  if (!got) return;
  const box = got.box, ans = got.ans;
  const players = list(ans && ans.players).filter(function (x) { return x && typeof x === "object"; });
  const rows = players.map(function (p, i) {
    return '<div class="arow" data-row="' + i + '"><div class="agrow row"><b>' + esc(p.name) + "</b>" +
      (p.locked === true ? '<span class="tag off">' + L("cn_locked") + "</span>" : "") + "</div>" +
      '<div class="row"><span class="chip coin">' + esc(coinTxt(p.balance)) + "</span>" +
      '<button class="btn sm" data-book="' + i + '">' + L("cn_book") + "</button></div></div>";
  }).join("");
  box.innerHTML = '<div class="card"><h2 class="disp">' + L("cn_t") + '</h2><p class="soft">' + L("cn_tt") + "</p>" +
    admSearchHTML() + '<div class="alist">' + rows + "</div></div>";
  admSearch(box, players.map(function (p) { return str(p.name).toLowerCase(); }));
  box.querySelectorAll("[data-book]").forEach(function (b) {
    b.onclick = async function () {
      const p = players[Number(b.dataset.book)];
      b.disabled = true;
      const booked = await bookDlg(p);
      b.disabled = false;
      if (booked !== true) return;
      admAgain();
      if (S.me && str(S.me.id) === str(p.id) && typeof loadWallet === "function") loadWallet();
    };
  });
}

// The player's bookings, drawn as the wallet draws them.
function bookLogHTML(log) {
  return log.length ? log.map(bookingHTML).join("") : "<p>–</p>";
}

// The amount as typed, read as a whole number after dropping blanks and the
// thousands dots; anything else books 0 and the server says why not.
function bookAmount(text) {
  const t = String(text).replace(/[\s.]/g, "");
  return /^[+-]?\d+$/.test(t) ? parseInt(t, 10) : 0;
}

async function bookDlg(p) {
  const token = screenToken();
  let hist = {};
  try { hist = await shopCall("history", { target: str(p.id) }); } catch (e) { hist = {}; }
  // A member who went to another tab or page meanwhile gets no dialog over it.
  if (!stillOn(token)) return null;
  const log = list(hist && hist.log);
  const bal = hist && typeof hist.balance === "number" ? hist.balance : p.balance;
  return dialog('<form class="adlg" novalidate><h2 class="disp">' + esc(p.name) + ' · <span class="coin">' + esc(coinTxt(bal)) + "</span></h2>" +
    '<div class="two nrow"><div class="field"><label for="bAmt">' + L("cn_amount") + '</label><input type="text" id="bAmt"' +
    ' inputmode="numeric" autocomplete="off" placeholder="+500 / -200"></div>' +
    '<div class="field"><label for="bWhy">' + L("cn_reason") + '</label><input type="text" id="bWhy" maxlength="200"' +
    ' autocomplete="off" placeholder="' + esc(L("cn_reason_ph")) + '"></div></div><div id="bErr"></div>' +
    '<div class="row end"><button type="button" class="btn" data-no>' + L("close") + "</button>" +
    '<button type="submit" class="btn pri" data-go>' + L("cn_book") + "</button></div>" +
    '<h3 class="disp">' + L("s_log") + '</h3><div class="alog">' + bookLogHTML(log) + "</div></form>", function (el, close) {
    const form = el.querySelector("form"), go = el.querySelector("[data-go]"), err = el.querySelector("#bErr");
    el.querySelector("[data-no]").onclick = function () { close(false); };
    form.onsubmit = async function (e) {
      e.preventDefault();
      if (go.disabled) return;
      go.disabled = true;
      try {
        await shopCall("book", { target: str(p.id), amount: bookAmount(el.querySelector("#bAmt").value),
          reason: el.querySelector("#bWhy").value });
      } catch (x) {
        go.disabled = false;
        if (failed(x)) { close(null); return; }
        err.innerHTML = admErrBox(x);
        return;
      }
      toast(L("cn_done"));
      close(true);
    };
  });
}

// --- team rights ---------------------------------------------------------------

function rightLabel(r) { return L("lp_" + str(r).replace(".", "_")); }

async function adminTeam() {
  const got = await admLoad("team");
  if (!got) return;
  const box = got.box, ans = got.ans;
  const accounts = list(ans && ans.accounts).filter(function (x) { return x && typeof x === "object"; });
  const all = list(ans && ans.all).map(str);
  const rows = accounts.map(function (a, i) {
    const fixed = a.role === "owner" || a.role === "deputy";
    const has = list(a.perms);
    return '<div class="arow" data-row="' + i + '"><div class="agrow"><b>' + esc(a.name) + '</b> <span class="quiet">' +
      esc(L("r_" + str(a.role))) + '</span></div><div class="row tmperms">' + all.map(function (r, j) {
      return '<label class="tmck"><input type="checkbox" data-acc="' + i + '" data-right="' + j + '"' +
        (has.indexOf(r) >= 0 ? " checked" : "") + (fixed ? " disabled" : "") + "><span>" + esc(rightLabel(r)) + "</span></label>";
    }).join("") + "</div></div>";
  }).join("");
  box.innerHTML = '<div class="card"><h2 class="disp">' + L("tm_t") + '</h2><p class="soft">' + L("tm_tt") + "</p>" +
    admSearchHTML() + '<div class="alist">' + rows + "</div></div>";
  admSearch(box, accounts.map(function (a) { return str(a.name).toLowerCase(); }));
  box.querySelectorAll("input[data-acc]").forEach(function (c) {
    c.onchange = async function () {
      const i = c.dataset.acc;
      const boxes = Array.prototype.slice.call(box.querySelectorAll('input[data-acc="' + i + '"]'));
      const perms = all.filter(function (r, j) {
        return boxes.some(function (x) { return x.dataset.right === String(j) && x.checked; });
      });
      // One change of an account at a time, so that a reverted box never
      // undoes a later one.
      boxes.forEach(function (x) { x.disabled = true; });
      let ok = true;
      try {
        await shopCall("teamset", { id: str(accounts[Number(i)].id), perms: perms });
      } catch (e) {
        ok = false;
        c.checked = !c.checked;
        if (!failed(e)) toast(errText(e));
      }
      boxes.forEach(function (x) { x.disabled = false; });
      if (ok) toast(L("tm_saved"));
    };
  });
}
