// Start-up, the shell with its navigation, the page dispatcher, the coming-soon
// screen, the "what is new" dialog and the launcher's own update.

// Start: learn the program's state and draw the first screen that fits it.
// The screens before the shell (server, sign-in, offline) run boot again after
// a retry, a server change or a cancel, so every run starts from the top.
// A run takes the screen token at its start: a newer run, or a screen the
// user opens meanwhile, makes it stale, and a stale run draws nothing.
async function boot() {
  const token = newScreen();
  const st = await goState();
  if (!stillOn(token)) return;
  S.st = st;
  LANG = S.st.lang;
  applySettings(S.st.settings);
  if (!S.changes) {
    let list;
    try { list = await goChanges(); } catch (e) { list = []; }
    if (!S.changes) S.changes = list;
    if (!stillOn(token)) return;
  }
  if (S.st.server) checkUpdate();
  if (!S.st.server) { drawServer(); return; }
  if (!S.st.signedIn) { drawLogin(); return; }
  let me;
  try {
    me = await goMe();
  } catch (e) {
    if (!stillOn(token)) return;
    const msg = e && e.message !== undefined ? String(e.message) : String(e);
    if (msg === "signed_out") drawLogin(L("signed_out"));
    else drawOffline(msg);
    return;
  }
  if (!stillOn(token)) return;
  S.me = me;
  drawShell();
  whatsNew();
}

// The navigation entries in their order: page name, icon, and whether the page
// is still to come.
const NAV = [["library", "lib"], ["news", "news"], ["shop", "shop"], ["contests", "cup", true], ["settings", "set"]];

function navEntry(page, ic, soon) {
  const on = S.page === page;
  return '<button class="nav" data-page="' + page + '"' + (on ? ' aria-current="page"' : "") + ">" +
    icon(ic, on ? "var(--accent)" : "") + "<span>" + L(page) + "</span>" +
    (soon ? '<span class="soon">' + L("soon") + "</span>" : "") + "</button>";
}

// The hidden update button; showUpd makes it visible once a newer launcher is known.
function updButton() { return '<button id="upd" class="upd" hidden></button>'; }

function drawShell() {
  newScreen();
  // The offline screen's retry belongs to the screens before the shell; none
  // may run boot once the shell is up.
  clearTimeout(S.offTimer);
  S.offTimer = 0;
  const me = S.me || {};
  let nav = '<div class="logo disp">' + bubble(34) + wordMark() + "</div>" + updButton();
  for (const n of NAV) nav += navEntry(n[0], n[1], n[2]);
  if (me.team === true) nav += '<div class="sec">' + L("team_only") + "</div>" + navEntry("admin", "shield");
  nav += '<div class="me"><div class="ava">' + avatar(me) + '</div><div class="who"><b>' + esc(me.name) + "</b>" +
    '<div class="role">' + esc(L("r_" + me.role)) + '</div><div id="coinChip" class="chip coin"></div></div></div>';
  $("#app").innerHTML = '<nav aria-label="Menu">' + nav + '</nav><main id="main" tabindex="-1"></main>';
  document.querySelectorAll("nav .nav").forEach(function (b) {
    b.onclick = function () {
      S.page = b.dataset.page;
      S.gameSel = "";
      drawShell();
      // The pressed entry was drawn anew; keep keyboard users where they were.
      const again = $('nav .nav[data-page="' + S.page + '"]');
      if (again) again.focus();
    };
  });
  if (S.upd) showUpd();
  drawPage();
  if (typeof loadWallet === "function") loadWallet();
}

// Draws the content area for S.page under a new screen token, so that the
// late answers of the page left behind draw nothing. Screens whose code is not
// part of this build yet show the loading line instead of anything made up.
function drawPage() {
  newScreen();
  clearTimeout(S.timer);
  S.timer = 0;
  const main = $("#main");
  if (!main) return;
  main.scrollTop = 0;
  const p = S.page;
  if (p === "library") return S.gameSel ? drawGame() : drawLibrary();
  if (p === "news" && typeof drawNews === "function") return drawNews();
  if (p === "shop" && typeof drawShop === "function") return drawShop();
  if (p === "admin" && typeof drawAdmin === "function") return drawAdmin();
  if (p === "contests") return drawSoon("contests", "contests_t");
  if (p === "settings") return drawSettings();
  main.innerHTML = '<p class="quiet">' + L("loading") + "</p>";
}

function drawSoon(titleKey, textKey) {
  $("#main").innerHTML = '<h1 class="disp soonh">' + L(titleKey) + "</h1>" +
    '<div class="soonbox"><span class="tag acc">' + L("soon_big") + "</span><p>" + L(textKey) + "</p></div>";
}

// After the shell is first drawn: remember the running version as seen and, after
// an update, show once what changed since the version seen before. A first start
// records the version silently.
async function whatsNew() {
  const set = (S.st && S.st.settings) || {};
  const seen = set.seen || "";
  const mine = (S.st && S.st.version) || "";
  if (seen === mine) return;
  const list = Array.isArray(S.changes) ? S.changes : [];
  const fresh = seen === "" ? [] : list.filter(function (r) {
    return r && verLess(seen, r.version) && !verLess(mine, r.version);
  });
  try {
    await storeSettings(function (rec) { rec.seen = mine; });
  } catch (e) {
    return;
  }
  if (!fresh.length) return;
  let html = '<h2 class="disp">' + L("new_t", esc(mine)) + "</h2>";
  for (const r of fresh) {
    html += '<div class="chgrec"><div class="quiet">' + esc(r.version) + " · " + esc(r.date) + "</div>" +
      changesHTML(changeLines(r)) + "</div>";
  }
  html += '<div class="row end"><button class="btn pri" data-ok>' + L("ok") + "</button></div>";
  dialog(html, function (el, close) { el.querySelector("[data-ok]").onclick = function () { close(true); }; });
}

// Asks the program about a newer launcher now and again in two minutes. A failed
// check changes nothing: the button keeps whatever state it had. An answer that
// nothing is newer takes the button away again, except while an update runs:
// its buttons keep showing the run until it ends.
async function checkUpdate() {
  clearTimeout(S.updTimer);
  S.updTimer = setTimeout(checkUpdate, 120000);
  let info;
  try { info = await goUpdateInfo(); } catch (e) { return; }
  S.upd = info && info.newer === true ? info : null;
  if (!S.updRun) showUpd();
}

// Shows the update buttons of the current screen, the red #upd and the
// settings' entry, as the last check left them. While an update runs (S.updRun
// holds its last progress text) they show that progress and stay disabled, so
// that no second run can start; without a newer launcher #upd is hidden.
function showUpd() {
  const b = $("#upd");
  if (b) {
    if (S.updRun) { b.disabled = true; b.innerHTML = S.updRun; }
    else if (S.upd) { b.disabled = false; b.innerHTML = L("upd_btn", esc(S.upd.version)); }
    b.hidden = !S.updRun && !S.upd;
    b.onclick = function () { if (S.upd && !S.updRun) updDlg(S.upd); };
  }
  if (typeof showSetUpd === "function") showSetUpd();
}

// The update question with the changes between the running and the offered version.
function updDlg(info) {
  info = info || {};
  const mine = info.mine, ver = info.version;
  const recs = (Array.isArray(info.changes) ? info.changes : []).filter(function (r) {
    return r && verLess(mine, r.version) && !verLess(ver, r.version);
  });
  let html = '<h2 class="disp">' + L("upd_title") + "</h2><p>" + L("upd_q", esc(mine), esc(ver)) + "</p>";
  if (recs.length) {
    html += '<div><b>' + L("upd_new") + "</b>" +
      recs.map(function (r) { return changesHTML(changeLines(r)); }).join("") + "</div>";
  }
  html += '<div id="uErr"></div><div class="row end"><button class="btn" data-no>' + L("cancel") + "</button>" +
    '<button class="btn pri" id="uGo">' + L("upd_go") + "</button></div>";
  return dialog(html, function (el, close) {
    const no = el.querySelector("[data-no]"), go = el.querySelector("#uGo"), err = el.querySelector("#uErr");
    no.onclick = function () { close(null); };
    go.onclick = async function () {
      // One run at a time: a dialog opened before the run, or again after
      // Escape closed the running one, must not start a second.
      if (S.updRun) return;
      no.disabled = go.disabled = true;
      // The pressed button is disabled now; the dialog keeps the focus so that
      // the keyboard still reaches it (Escape closes it, the run goes on).
      el.focus();
      S.updRun = L("upd_load", 0);
      go.innerHTML = S.updRun;
      showUpd();
      err.innerHTML = "";
      try {
        await goUpdateRun();
        // The program quits and restarts itself; the buttons stay disabled until then.
        S.updRun = L("upd_restart");
        go.innerHTML = S.updRun;
        showUpd();
      } catch (e) {
        S.updRun = "";
        const msg = e && e.message !== undefined ? e.message : e;
        no.disabled = go.disabled = false;
        go.innerHTML = L("upd_go");
        showUpd();
        if (el.isConnected) err.innerHTML = '<div class="err" role="alert">' + esc(msg) + "</div>";
        else toast(msg);
      }
    };
  });
}

// Called by the program during the download with the percentage as text.
function updProgress(p) {
  const t = L("upd_load", esc(p));
  const go = $("#uGo");
  if (go && go.disabled) go.innerHTML = t;
  const up = $("#upd");
  if (up && up.disabled) up.innerHTML = t;
  const su = $("#sUpd");
  if (su && su.disabled) su.innerHTML = t;
  if (S.updRun && S.updRun !== L("upd_restart")) S.updRun = t;
}
