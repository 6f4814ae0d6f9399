// The game page: the header with the banner and the big action button, the
// tabs, and on the overview the address, the game's news, the description,
// the mod pack box, the change log and the add-ons placeholder. Also the
// game-folder dialog and the page's own refresh, which waits while the player
// is busy so that nothing is redrawn under a dialog or a half-typed text.

// The first hint under the big button that fits the game.
function playHint(g) {
  if (needsInstall(g)) return L("via_install");
  if (g.connect) return L("via_connect");
  if (g.noEac) return L("via_noeac");
  if (g.modded) return L("via_modded");
  if (modCount(g) !== 0 && g.join) return L("via_mods");
  if (g.join) return L("via_steam");
  return L("no_steam");
}

// "2025-10-20" reads 20.10.2025; any other text stays as it is.
function dmy(d) {
  const m = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(String(d === null || d === undefined ? "" : d));
  return m ? m[3] + "." + m[2] + "." + m[1] : String(d === null || d === undefined ? "" : d);
}

// Sizes in the mod pack box: megabytes from 1 MB up, below that kilobytes,
// never less than 1 KB.
function boxSize(bytes) {
  const b = Number(bytes) || 0;
  if (b >= 1048576) return (b / 1048576).toFixed(1) + " MB";
  return Math.max(1, Math.round(b / 1024)) + " KB";
}

// The news items about this game: tagged "game" and naming the game or the
// server, compared without case.
function gameNews(g) {
  const names = [String(g.game || "").toLowerCase(), String(g.label || "").toLowerCase()];
  return (Array.isArray(S.news) ? S.news : []).filter(function (n) {
    return n && n.tag === "game" && n.game && names.indexOf(String(n.game).toLowerCase()) >= 0;
  }).slice(0, 4);
}

// The header; the banner's layers are put in once it is drawn.
function heroHTML(g) {
  const players = playersLine(g);
  return '<section class="hero" id="gHero" style="background-color:' + gcolor(g) + '">' +
    '<div class="hmain"><div class="row"><span class="tag gname">' + esc(g.game) + "</span>" + stateTag(g) + "</div>" +
    '<h1 class="disp htitle">' + esc(g.label) + "</h1>" +
    (players ? '<div class="gplayers">' + players + "</div>" : "") + "</div>" +
    '<div class="hact">' + action(g, true) + '<div class="hhint">' + playHint(g) + "</div></div></section>";
}

function tabsHTML(g, tab) {
  const tabs = [["info", L("g_info")], ["shop", icon("shop", "", 18) + "<span>" + L("shop") + "</span>"]];
  if (g.map === true) tabs.push(["map", "🌍 " + L("g_map")]);
  if (g.bases === true) tabs.push(["bases", "🏠 " + L("g_bases")]);
  return '<div class="gtabs" role="tablist">' + tabs.map(function (t) {
    const on = t[0] === tab;
    return '<button role="tab" data-tab="' + t[0] + '" aria-selected="' + on + '"' + (on ? ' class="on"' : "") + ">" +
      t[1] + "</button>";
  }).join("") + "</div>";
}

function changelogHTML(g) {
  const list = (Array.isArray(g.changelog) ? g.changelog : []).slice(0, 6);
  return list.map(function (c) {
    c = c || {};
    const head = c.version
      ? "<b>" + esc(c.version) + "</b>" + (c.date ? ' <small class="quiet">' + esc(dmy(c.date)) + "</small>" : "")
      : "<b>" + esc(dmy(c.date)) + "</b>";
    const items = (Array.isArray(c.auto) ? c.auto : []).map(function (a) {
      a = a || {};
      // Kind and side come from the server; an unknown one shows its key, so
      // the looked-up text is escaped like any outside text.
      const known = a.kind === "add" || a.kind === "update" || a.kind === "remove";
      return "<li><span" + (known ? ' class="ch-' + a.kind + '"' : "") + ">" + esc(L("ch_" + a.kind)) + "</span> " + esc(a.name) +
        (a.side ? ' <span class="quiet">(' + esc(L("side_" + a.side)) + ")</span>" : "") + "</li>";
    }).join("");
    return '<div class="glog"><div>' + head + "</div>" + (c.text ? md(c.text) : "") +
      (items ? '<ul class="gauto">' + items + "</ul>" : "") + "</div>";
  }).join("");
}

function overviewHTML(g, keepMods) {
  const addr = g.address
    ? '<div class="row"><code class="addr">' + esc(g.address) + "</code>" +
      '<button class="btn sm" data-copy="' + esc(g.address) + '">' + icon("copy", "", 18) + "<span>" +
      L("copy_addr") + "</span></button></div>"
    : "<div>–</div>";
  const news = gameNews(g);
  const newsHTML = news.length ? news.map(function (n) {
    return '<div class="gnews"><div class="quiet hint">' + esc(n.date) + "</div><b>" + esc(n.title) + "</b>" +
      '<div class="ntext">' + esc(n.text) + "</div></div>";
  }).join("") : '<p class="quiet">' + L("no_news") + "</p>";
  let html = '<div class="two gover">' +
    '<div class="card"><h2 class="disp">' + L("address") + "</h2>" + addr + "</div>" +
    '<div class="card"><h2 class="disp">' + L("game_news") + "</h2>" + newsHTML + "</div>";
  if (g.desc) html += '<div class="card wide"><h2 class="disp">' + L("about") + '</h2><div class="gdesc">' + md(g.desc) +
    "</div></div>";
  html += '<div class="card" id="gMods">' + (keepMods || '<h2 class="disp">' + L("modpack") + '</h2><p class="quiet">' +
    L("loading") + "</p>") + "</div>";
  if (Array.isArray(g.changelog) && g.changelog.length) {
    html += '<div class="card"><h2 class="disp">' + L("changelog") + "</h2>" + changelogHTML(g) + "</div>";
  }
  html += '<div class="card soonbox gsoon"><div class="row"><h2 class="disp">' + L("addons") + '</h2><span class="tag acc">' +
    L("soon") + '</span></div><p class="quiet">' + L("addons_soon") + "</p></div>";
  return html + "</div>";
}

// Draws the game page of S.gameSel. Resolves once the page is drawn; the mod
// pack box and the banner follow by themselves.
async function drawGame() {
  clearTimeout(S.timer);
  S.timer = 0;
  const id = S.gameSel;
  // Another screen may open a game page before any games were loaded.
  if (!S.games) {
    if ($("#main")) $("#main").innerHTML = '<p class="quiet">' + L("loading") + "</p>";
    if (!(await loadGames()) || S.page !== "library" || S.gameSel !== id) return;
  }
  const g = (S.games || []).find(function (x) { return x && x.id === id; });
  if (!g) {
    S.gameSel = "";
    S.gameTab = "";
    return drawLibrary();
  }
  // A signed-out error ends the session here; any other failure leaves the
  // news missing for the next try.
  if (!S.news && !(await loadNews())) return;
  const main = $("#main");
  if (S.page !== "library" || S.gameSel !== id || !main) return;
  const tab = S.gameTab || "info";
  // A redraw of the same page keeps the mod pack box as it was until the new
  // plan arrives, so the page does not jump while it loads.
  const old = $("#gMods");
  const keepMods = old && main.dataset.game === id ? old.innerHTML : "";
  let body;
  if (tab === "shop") body = '<div id="gShop"><p class="quiet">' + L("loading") + "</p></div>";
  else if (tab === "map") body = '<div id="gMap"><p class="quiet">' + L("loading") + "</p></div>";
  else if (tab === "bases") body = '<div id="gBases"><p class="quiet">' + L("loading") + "</p></div>";
  else body = overviewHTML(g, keepMods);
  main.dataset.game = id;
  main.innerHTML = '<div><button class="btn sm" id="gBack">' + icon("left", "", 18) + "<span>" + L("back") +
    "</span></button></div>" + heroHTML(g) + tabsHTML(g, tab) + body;
  // A banner already known goes on at once.
  putBanner($("#gHero"), g, true);
  $("#gBack").onclick = function () {
    S.gameSel = "";
    S.gameTab = "";
    S.map = null;
    drawPage();
  };
  main.querySelectorAll(".gtabs [data-tab]").forEach(function (b) {
    b.onclick = function () {
      if (S.gameTab === "map" && b.dataset.tab !== "map") S.map = null;
      S.gameTab = b.dataset.tab === "info" ? "" : b.dataset.tab;
      drawGame();
    };
  });
  bindActions(main);
  bindLinks(main);
  if (tab === "shop" && typeof shopTab === "function") shopTab(g);
  if (tab === "map" && typeof mapTab === "function") mapTab(g);
  if (tab === "bases" && typeof basesTab === "function") basesTab(g);
  if (tab === "info") modsBox(g);
  heroBanner(g);
  S.timer = setTimeout(function () { refreshPage(id); }, 15000);
}

// Fetches the banner and puts it into the header when the same game is still open.
async function heroBanner(g) {
  if (!g.banner) return;
  try { await getBanner(g); } catch (e) { return; }
  const hero = $("#gHero");
  if (hero && S.page === "library" && S.gameSel === g.id) putBanner(hero, g, true);
}

// True while the player's focus is in a field the player may be typing into.
function userTyping() {
  const a = document.activeElement;
  return !!a && /^(INPUT|TEXTAREA|SELECT)$/.test(a.tagName);
}

// True while the game page must not be redrawn under the player: a flow runs,
// the map or bases tab is open, a dialog is open or the player is typing.
function refreshHeld() {
  return playing || S.gameTab === "map" || S.gameTab === "bases" || !!document.querySelector(".dlg-bg") || userTyping();
}

// Tries the refresh again in 5 seconds, in place of any timer armed meanwhile.
function refreshLater(id) {
  clearTimeout(S.timer);
  S.timer = setTimeout(function () { refreshPage(id); }, 5000);
}

// The game page's own refresh: fresh games and plans every 15 seconds, held
// back (tried again in 5 seconds) while the player is busy (refreshHeld). The
// load takes a while, and the player may open a dialog, start typing or buy
// something meanwhile, so the holds are looked at again once it is in; the
// redraw then waits for the next try.
async function refreshPage(id) {
  S.timer = 0;
  if (S.page !== "library" || S.gameSel !== id || !$("#main")) return;
  if (refreshHeld()) {
    refreshLater(id);
    return;
  }
  S.refreshN = (S.refreshN || 0) + 1;
  if (S.refreshN % 4 === 0) {
    try { S.news = list(await goNews()); } catch (e) { if (failed(e)) return; }
  }
  if (!(await loadGames())) return;
  if (S.page !== "library" || S.gameSel !== id || !$("#main")) return;
  if (refreshHeld()) {
    refreshLater(id);
    return;
  }
  await redrawKeepingScroll();
}

// Redraws the game page where the player left it.
async function redrawKeepingScroll() {
  const main = $("#main");
  const top = main ? main.scrollTop : 0, wy = window.scrollY;
  await drawGame();
  const again = $("#main");
  if (again) again.scrollTop = top;
  window.scrollTo(window.scrollX, wy);
}

// The mod pack box: what the launcher would do to the PC for this server.
async function modsBox(g) {
  const box = $("#gMods");
  if (!box) return;
  const n = Math.max(modCount(g), Array.isArray(g.modList) ? g.modList.length : 0);
  const head = '<div class="row"><h2 class="disp">' + L("modpack") + "</h2>" +
    (n ? '<span class="tag acc">' + n + "</span>" : "") + "</div>";
  let plan;
  try {
    plan = await goModsPlan(g);
  } catch (e) {
    if (failed(e)) return;
    if (box.isConnected) box.innerHTML = head + '<div class="err" role="alert">' + esc(errText(e)) + "</div>";
    return;
  }
  plan = plan || {};
  if (!S.plans) S.plans = {};
  S.plans[g.id] = plan;
  if (!box.isConnected) return;
  const dirBtn = function (cls) {
    return '<button class="btn ' + cls + '" data-dir>' + L("m_dir") + "</button>";
  };
  let html = head;
  if (n) html += '<div class="quiet">' + L("m_size", esc(boxSize(g.modsBytes))) + "</div>";
  if (!plan.needed) {
    html += "<p>" + L(Array.isArray(g.modList) && g.modList.length ? "m_srvonly" : "m_none") + "</p>";
  } else if (plan.noGame) {
    html += '<div class="err" role="alert">' + L("m_nogame") + "</div><div>" + dirBtn("") + "</div>";
  } else if (plan.ready) {
    html += '<p class="okc">' + L("m_ready", n) + "</p>";
  } else {
    html += "<p>" + L("m_load", esc(plan.load), esc(boxSize(plan.bytes))) + "</p>";
    if (plan.other) html += "<p>" + L("m_remove") + "</p>";
    else if (plan.remove) html += "<p>" + L("m_change", esc(plan.remove)) + "</p>";
  }
  if (!plan.needed && plan.remove) html += "<p>" + L("m_remove") + "</p>";
  if (n) {
    html += '<ul class="mlist">' + modNames(g).map(function (line) { return "<li>" + esc(line) + "</li>"; }).join("") +
      "</ul>";
  }
  if (Array.isArray(g.ts) && g.ts.length) html += '<p class="quiet hint">' + L("m_profile") + "</p>";
  if (g.noEac) html += '<p class="quiet hint">' + L("m_noeac") + "</p>";
  // The settings button only when the member may edit at least one config;
  // the line says how many the server keeps to itself.
  const cfgs = Array.isArray(g.cfgs) ? g.cfgs : [];
  if (cfgs.length) {
    const free = cfgs.filter(function (c) { return c && c.free === true; }).length;
    if (free) html += '<div><button class="btn" id="mCfg">⚙️ ' + L("c_btn", free) + "</button></div>";
    html += '<p class="quiet hint">' + L("c_locked", cfgs.length - free) + "</p>";
  }
  if (plan.gameDir && plan.needed) {
    html += '<div class="row gwhere"><span class="quiet hint">' + L("m_where", esc(plan.gameDir)) + "</span>" +
      dirBtn("sm") + "</div>";
  }
  box.innerHTML = html;
  box.querySelectorAll("[data-dir]").forEach(function (b) {
    b.onclick = async function () {
      if (await gameDirDlg(g) === true && box.isConnected) modsBox(g);
    };
  });
  const cfg = box.querySelector("#mCfg");
  if (cfg) {
    // One list at a time: a second click while the list is asked for or open
    // is ignored.
    bindCall(cfg, async function () {
      await cfgListDlg(g);
      if (box.isConnected) modsBox(g);
    });
  }
}

// Asks where the game is installed. true after the program took the folder,
// false on cancel, null on Escape. A folder the program refuses keeps the
// dialog open with the program's message.
function gameDirDlg(g) {
  return dialog('<form class="gdir" novalidate><h2 class="disp">' + L("m_dir_t") + '</h2><p class="soft">' + L("m_dir_tt") +
    '</p><label class="vh" for="gdDir">' + L("m_dir") + '</label><input type="text" id="gdDir" placeholder="C:\\…"' +
    ' spellcheck="false" autocomplete="off" autocapitalize="off"><div id="gdErr"></div>' +
    '<div class="row end"><button type="button" class="btn" data-no>' + L("cancel") + "</button>" +
    '<button type="submit" class="btn pri" data-save>' + L("save") + "</button></div></form>", function (el, close) {
    const form = el.querySelector("form"), save = el.querySelector("[data-save]"), err = el.querySelector("#gdErr");
    el.querySelector("[data-no]").onclick = function () { close(false); };
    form.onsubmit = async function (e) {
      e.preventDefault();
      if (save.disabled) return;
      save.disabled = true;
      try {
        await goSetGameDir(g.steam || "", el.querySelector("#gdDir").value);
      } catch (x) {
        save.disabled = false;
        err.innerHTML = '<div class="err" role="alert">' + esc(errText(x)) + "</div>";
        return;
      }
      close(true);
    };
  });
}
