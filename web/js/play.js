// The play and install flow: the progress dialog that the program's progress
// events fill, and what the page does with each answer of goPlay and
// goInstall (ask for the game folder, ask about foreign mods, say how the game
// starts).

// True while a play or install flow runs; a second one is ignored meanwhile.
let playing = false;

// The open progress dialog's element, or null.
let progDlg = null;

// One row of the progress dialog's mod list.
function progRow(m) {
  m = m || {};
  const have = m.have === true;
  return '<div class="prow" data-pm="' + esc(m.key) + '"><span class="pname" title="' + esc(m.name) + '">' +
    esc(m.name) + '</span><span class="psize quiet">' + esc(fmtSize(m.size)) + "</span>" +
    '<span class="pst">' + (have ? '<span class="okc">✔ ' + L("p_have") + "</span>" : L("p_wait")) + "</span>" +
    '<div class="pbar thin' + (have ? " full" : "") + '"><i style="width:' + (have ? 100 : 0) + '%"></i></div></div>';
}

// The row of the mod with this key. Compared as text, so no key can reach a selector.
function progFind(key) {
  if (!progDlg) return null;
  return Array.prototype.find.call(progDlg.querySelectorAll("[data-pm]"), function (r) {
    return r.dataset.pm === String(key);
  }) || null;
}

function progBar(bar, pct) {
  if (!bar) return;
  const p = Math.max(0, Math.min(100, Number(pct) || 0));
  bar.querySelector("i").style.width = p + "%";
  if (bar.getAttribute("role") === "progressbar") bar.setAttribute("aria-valuenow", String(p));
}

// Progress events of the synchronisation, called by the program. Without an
// open progress dialog they are dropped.
function modProgress(ev) {
  if (!progDlg || !progDlg.isConnected || !ev) return;
  const txt = progDlg.querySelector("#pTxt");
  const row = ev.key !== undefined ? progFind(ev.key) : null;
  switch (ev.step) {
    case "plan":
      // A 7 Days to Die server sends one plan for the game folder and one for
      // its profile; the later list replaces the earlier.
      progDlg.querySelector("#pList").innerHTML = (Array.isArray(ev.mods) ? ev.mods : []).map(progRow).join("");
      txt.innerHTML = L("p_total", esc(fmtSize(ev.total)));
      break;
    case "remove":
      txt.innerHTML = L("p_remove", esc(ev.name));
      break;
    case "cfgs":
      txt.innerHTML = L("p_cfgs");
      break;
    case "load":
      txt.innerHTML = L("p_load", esc(ev.name), esc(ev.n), esc(ev.of), esc(ev.pct));
      progBar(progDlg.querySelector("#pBar"), ev.pct);
      if (row) {
        progBar(row.querySelector(".pbar"), ev.one);
        row.querySelector(".pst").textContent = (Number(ev.one) || 0) + " %";
      }
      break;
    case "unpack":
      txt.innerHTML = L("p_unpack", esc(ev.name), esc(ev.n), esc(ev.of));
      if (row) row.querySelector(".pst").innerHTML = L("p_unpacking");
      break;
    case "done":
      if (row) {
        const bar = row.querySelector(".pbar");
        bar.classList.add("full");
        progBar(bar, 100);
        row.querySelector(".pst").innerHTML = '<span class="okc">✔ ' + L("p_ok") + "</span>";
      }
      break;
  }
}

// Opens the progress dialog; the returned function closes it.
function progOpen(only) {
  let closeIt = null, mine = null;
  dialog('<h2 class="disp">' + L(only ? "i_t" : "p_t") + '</h2><div id="pTxt" class="soft" aria-live="polite">' +
    L("p_check") + '</div><div class="pbar" id="pBar" role="progressbar" aria-valuemin="0" aria-valuemax="100"' +
    ' aria-valuenow="0"><i style="width:0%"></i></div><div id="pList" class="plist"></div>', function (el, close) {
    progDlg = mine = el;
    closeIt = close;
  }).then(function () { if (progDlg === mine) progDlg = null; });
  return function () {
    if (closeIt) closeIt(null);
    if (progDlg === mine) progDlg = null;
  };
}

// Runs the play flow (only: install without starting). One flow at a time.
async function playGame(g, only) {
  if (playing || !g) return;
  playing = true;
  let game = g, ended = false;
  try {
    while (game) game = await playOnce(game, only);
  } catch (e) {
    // A signed-out answer has already left for the sign-in screen.
    ended = e === playEnded;
  } finally {
    if (!ended) {
      try { await loadPlans(); } catch (e) { /* the old plans stay */ }
    }
    playing = false;
    if (!ended && S.me && S.page === "library" && $("#main")) {
      if (S.gameSel) await redrawKeepingScroll();
      else drawPage();
    }
  }
}

const playEnded = new Error("signed_out");

// One round of the flow. Answers the game record to run the flow again with
// (after a game folder was given or foreign mods may go), or null when done.
async function playOnce(g, only) {
  const close = progOpen(only);
  let r;
  try {
    r = await (only ? goInstall(g) : goPlay(g));
  } catch (e) {
    close();
    if (failed(e)) throw playEnded;
    toast(errText(e));
    return null;
  }
  close();
  r = r || {};
  if (r.noGame) return (await gameDirDlg(g)) === true ? g : null;
  if (Array.isArray(r.foreignMods) && r.foreignMods.length) {
    const names = r.foreignMods.map(function (n) { return "<b>" + esc(n) + "</b>"; }).join(", ");
    if ((await ask(L("fm_t"), L("fm_x", names), L("fm_ok"))) !== true) return null;
    return Object.assign({}, g, { clearMods: true });
  }
  if (only) toast(L("i_done"));
  else if (r.started === "modded" || r.started === "profile") toast(L(g.connect ? "p_connect" : "p_modded"));
  else if (r.started === "noeac") {
    await dialog("<p>" + (r.address ? L("p_noeac", "<b>" + esc(r.address) + "</b>") : L("p_noeac2")) + "</p>" +
      '<div class="row end"><button class="btn pri" data-ok>' + L("ok") + "</button></div>", function (el, done) {
      el.querySelector("[data-ok]").onclick = function () { done(true); };
    });
  } else if (r.started === "copy") toast(L("copied", r.address || ""));
  else toast(L("p_start"));
  return null;
}
