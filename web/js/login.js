// The full-window screens shown before the launcher proper can be used: the
// server address, the sign-in and the offline screen. Also the one place
// where every other screen learns that the session has ended (failed), and
// the member's small picture (avatar).

// The logo of these screens: the bubble mark beside the product name.
function screenLogo(mark, textPx) {
  return '<div class="logo disp"' + (textPx ? ' style="font-size:' + textPx + 'px"' : "") + ">" + bubble(mark) +
    "<span>Tide<em>wick</em></span></div>";
}

// Replaces the whole window with one of these screens under a new screen
// token. A retry of the offline screen that is still pending belongs to the
// screen being replaced, so it is stopped here; the offline screen arms a new
// one after drawing.
function drawScreen(html) {
  newScreen();
  clearTimeout(S.offTimer);
  S.offTimer = 0;
  $("#app").innerHTML = '<div class="center">' + html + "</div>";
}

// The error message of a caught error, as text.
function errText(e) {
  if (e && e.message !== undefined) return String(e.message);
  return String(e);
}

// The server screen: which community server to talk to. The field always
// starts with the saved address; what was typed into a rejected save is
// dropped, so the screen never pretends an address was taken.
function drawServer(msg) {
  const saved = (S.st && S.st.server) || "";
  drawScreen('<form class="card" id="srvForm" style="width:100%;max-width:520px;margin:24px" novalidate>' +
    screenLogo(34) +
    '<h1 class="disp" style="font-size:28px;line-height:1.2">' + L("server_t") + "</h1>" +
    '<p class="soft">' + L("server_tt") + "</p>" +
    '<label class="vh" for="srv">' + L("address") + "</label>" +
    '<input type="url" id="srv" placeholder="' + esc(L("server_ph")) + '" value="' + esc(saved) + '"' +
    ' spellcheck="false" autocomplete="off" autocapitalize="off">' +
    (msg ? '<div class="err" role="alert">' + esc(msg) + "</div>" : "") +
    '<div class="row"><button type="submit" class="btn pri" id="srvSave">' + L("save") + "</button>" +
    (saved ? '<button type="button" class="btn" id="srvCancel">' + L("cancel") + "</button>" : "") +
    "</div></form>");
  // A form lets the Enter key in the field save as well.
  $("#srvForm").onsubmit = async function (e) {
    e.preventDefault();
    const save = $("#srvSave");
    if (save.disabled) return;
    save.disabled = true;
    const token = screenToken();
    try {
      await goServerSet($("#srv").value);
    } catch (err) {
      if (stillOn(token)) drawServer(errText(err));
      return;
    }
    if (stillOn(token)) boot();
  };
  const cancel = $("#srvCancel");
  if (cancel) bindCall(cancel, function () { return boot(); });
  $("#srv").focus();
}

// The sign-in screen: what the launcher offers on the left, the sign-in
// through the chat service on the right. msg is shown in an alert box, for
// example why the last sign-in ended.
function drawLogin(msg) {
  const feat = [["lib", "f1"], ["play", "f2"], ["news", "f3"]].map(function (f) {
    return "<li>" + icon(f[0], "var(--accent)", 26) + "<b>" + L(f[1]) + '</b><span class="quiet">' +
      L(f[1] + "t") + "</span></li>";
  }).join("");
  const server = (S.st && S.st.server) || "";
  drawScreen('<section class="split1">' + screenLogo(44, 26) +
    '<div><h1 class="disp" style="font-size:3.1rem;line-height:1.1;margin:0 0 18px">' + L("tag") + "</h1>" +
    '<p class="soft" style="font-size:1.15rem;max-width:560px">' + L("tag_t") + "</p></div>" +
    '<ul class="feat">' + feat + "</ul></section>" +
    '<section class="split2"><div class="card" style="width:100%;max-width:440px;padding:36px">' +
    '<button type="button" id="upd" class="upd" hidden></button>' +
    '<h2 class="disp" style="font-size:2rem;margin:0">' + L("welcome") + "</h2>" +
    '<p class="soft">' + L("welcome_t") + "</p>" +
    (msg ? '<div class="err" role="alert">' + esc(msg) + "</div>" : "") +
    '<button type="button" class="btn disc big" id="lgGo">' + icon("chat", "#fff") + "<span>" + L("login") +
    "</span></button>" +
    '<p class="quiet hint">' + L("login_note") + "</p>" +
    '<hr style="border:0;border-top:1px solid var(--line);margin:4px 0;width:100%">' +
    '<div class="row" style="justify-content:space-between"><a href="#" id="lgJoin">' + L("discord_join") + "</a>" +
    '<button type="button" class="btn sm" id="lgLang" lang="' + (LANG === "de" ? "en" : "de") + '">' +
    (LANG === "de" ? "English" : "Deutsch") + "</button></div>" +
    '<p class="quiet hint" style="overflow-wrap:anywhere">' + esc(server) + ' · <a href="#" id="lgSrv">' +
    L("change_server") + "</a></p></div></section>");

  $("#lgGo").onclick = async function () {
    const go = $("#lgGo");
    go.disabled = true;
    go.innerHTML = L("login_wait");
    go.insertAdjacentHTML("afterend", '<button type="button" class="btn" id="lgAbort">' + L("abort") + "</button>");
    // The program answers the waiting goLogin with "Sign-in cancelled"; that
    // answer is what brings this screen back. An error that comes after the
    // user went on (to the server screen, or to this screen drawn anew in the
    // other language) draws nothing: the screen shown then is the user's.
    bindCall($("#lgAbort"), function () { return goLoginAbort().catch(function () {}); });
    const token = screenToken();
    let me, st;
    try {
      me = await goLogin();
      st = await goState();
    } catch (e) {
      if (stillOn(token)) drawLogin(errText(e));
      return;
    }
    // A sign-in confirmed in the browser still opens the shell from a sign-in
    // screen drawn anew (a language change) where no newer sign-in waits; the
    // session exists now and that screen has nothing else to offer.
    const idle = $("#lgGo");
    if (!stillOn(token) && !(idle && !idle.disabled)) return;
    S.me = me;
    S.st = st;
    drawShell();
    whatsNew();
  };
  bindCall($("#lgJoin"), function (e) {
    e.preventDefault();
    return goOpen(DISCORD).catch(function (err) { toast(errText(err)); });
  });
  $("#lgSrv").onclick = function (e) {
    e.preventDefault();
    drawServer();
  };
  bindCall($("#lgLang"), async function () {
    const token = screenToken();
    let stored;
    try {
      stored = await storeSettings(function (rec) { rec.lang = rec.lang === "de" ? "en" : "de"; });
    } catch (e) {
      // Nothing changed, so the screen stays as it is.
      return;
    }
    LANG = stored.lang;
    S.st.lang = LANG;
    applySettings(stored);
    // A screen the user went to meanwhile stays as it is; the next one drawn
    // speaks the saved language.
    if (!stillOn(token)) return;
    drawLogin(msg);
    $("#lgLang").focus();
  });
  if (S.upd) showUpd();
}

// The offline screen: the session exists but the server does not answer.
// Nothing is cleared; boot runs again every 15 seconds until the server is
// back, and the shell then opens without a new sign-in.
function drawOffline(msg) {
  drawScreen('<div class="card" style="width:100%;max-width:520px;margin:24px">' + screenLogo(34) +
    '<button type="button" id="upd" class="upd" hidden></button>' +
    '<h1 class="disp" style="font-size:1.8rem;line-height:1.2">' + L("off_t") + "</h1>" +
    '<p class="soft" style="overflow-wrap:anywhere">' + esc(msg) + "</p>" +
    '<p class="quiet">' + L("off_tt") + "</p>" +
    '<div class="row"><button type="button" class="btn pri" id="offRetry">' + L("retry") + "</button>" +
    '<button type="button" class="btn" id="offSrv">' + L("change_server") + "</button></div></div>");
  bindCall($("#offRetry"), function () {
    clearTimeout(S.offTimer);
    S.offTimer = 0;
    return boot();
  });
  $("#offSrv").onclick = function () {
    clearTimeout(S.offTimer);
    S.offTimer = 0;
    drawServer();
  };
  const token = screenToken();
  S.offTimer = setTimeout(function () { if (stillOn(token)) boot(); }, 15000);
  if (S.upd) showUpd();
}

// Every screen that calls the community server hands a caught error here
// first. "signed_out" means the session is gone: back to the sign-in screen,
// and the caller stops. Anything else is the caller's to show.
function failed(e) {
  if (!e || errText(e) !== "signed_out") return false;
  S.me = null;
  clearTimeout(S.timer);
  S.timer = 0;
  drawLogin(L("signed_out"));
  return true;
}

// The member's picture from the chat service, or the first letter of the
// name. The picture hash is checked so that nothing but a plain file name
// ever reaches the address.
function avatar(m) {
  m = m || {};
  const host = "%%AVATAR_HOST%%";
  if (m.discord && typeof m.avatar === "string" && /^[a-f0-9_]{8,64}$/.test(m.avatar)) {
    return '<img alt="" src="https://' + host + "/avatars/" + esc(m.discord) + "/" + esc(m.avatar) +
      '.png?size=80">';
  }
  const first = m.name ? Array.from(String(m.name))[0] : "";
  return esc(first ? first.toUpperCase() : "?");
}
