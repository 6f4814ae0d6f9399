// The settings screen. Every control saves at once; there is no save button, so
// what the user sees is always what is stored.

function switchRow(id, key, on) {
  return '<label class="chk" for="' + id + '"><span>' + L(key) + '</span><input type="checkbox" id="' + id + '"' +
    (on ? " checked" : "") + "></label>";
}

function drawSettings() {
  const st = (S.st && S.st.settings) || {};
  const me = S.me || {};
  const scale = st.fontScale || 100;
  const lang = st.lang || LANG;
  const read = '<section class="card"><h2 class="disp">' + L("s_read") + "</h2>" +
    '<div class="field"><label for="sFont">' + L("s_font") + ' <b id="sFontV">' + scale + " %</b></label>" +
    '<input type="range" id="sFont" min="90" max="160" step="10" value="' + scale + '" aria-describedby="sFontT">' +
    '<div class="hint quiet" id="sFontT">' + L("s_font_t") + "</div></div>" +
    switchRow("sCon", "s_contrast", st.contrast) + switchRow("sMot", "s_motion", st.lessMotion) +
    switchRow("sBig", "s_big", st.bigButtons) +
    '<div class="field"><label for="sLang">' + L("s_lang") + '</label><select id="sLang">' +
    '<option value="de"' + (lang === "de" ? " selected" : "") + ">Deutsch</option>" +
    '<option value="en"' + (lang === "en" ? " selected" : "") + ">English</option></select></div></section>";
  const launcher = '<section class="card"><h2 class="disp">' + L("s_launcher") + "</h2>" +
    switchRow("sAuto", "s_auto", st.autostart) +
    '<div class="field"><div class="quiet">' + L("s_server") + '</div><code class="addr">' + esc(S.st && S.st.server) +
    "</code></div></section>";
  const account = '<section class="card"><h2 class="disp">' + L("s_account") + "</h2>" +
    '<div class="acct"><div class="ava lg">' + avatar(me) + "</div><div><b>" + esc(me.name) + "</b>" +
    '<div class="quiet">' + L("s_role") + ": " + esc(L("r_" + me.role)) + "</div></div></div>" +
    '<div class="row"><button class="btn danger" id="sOut">' + L("logout") + "</button></div></section>";
  const upd = setUpdHTML();
  const about = '<section class="card"><h2 class="disp">' + L("s_about") + "</h2>" +
    '<div class="row mid"><span>' + L("s_ver", esc(S.st && S.st.version)) + '</span><span class="quiet">·</span>' + upd + "</div>" +
    '<p class="hint quiet">' + L("s_upd_t") + "</p>" +
    '<div class="row"><button class="btn" id="sHelp">' + icon("chat") + "<span>" + L("help") + "</span></button></div></section>";
  $("#main").innerHTML = '<h1 class="disp">' + L("settings") + '</h1><div class="grid two">' + read + launcher +
    account + about + "</div>";

  const font = $("#sFont");
  font.oninput = function () { $("#sFontV").textContent = font.value + " %"; };
  font.onchange = function () { saveSetting("fontScale", Number(font.value), "#sFont"); };
  [["#sCon", "contrast"], ["#sMot", "lessMotion"], ["#sBig", "bigButtons"], ["#sAuto", "autostart"]].forEach(function (p) {
    const box = $(p[0]);
    box.onchange = function () { saveSetting(p[1], box.checked, p[0]); };
  });
  $("#sLang").onchange = function () { saveSetting("lang", $("#sLang").value, "#sLang"); };
  bindCall($("#sOut"), settingsSignOut);
  bindCall($("#sHelp"), function () { return goOpen(DISCORD).catch(function (e) { toast(e.message); }); });
  showSetUpd();
}

// The about card's update entry: the update button while a newer launcher is
// known, disabled and showing the progress while an update runs; otherwise the
// "up to date" tag.
function setUpdHTML() {
  if (!S.upd && !S.updRun) return '<span class="tag ok" id="sUpd">' + L("s_upd_ok") + "</span>";
  return '<button class="upd sm" id="sUpd"></button>';
}

// Brings the settings' update entry in line with the last check and a running
// update (called through showUpd). The entry is changed in place where it can
// be, so that a focused button keeps the focus.
function showSetUpd() {
  let b = $("#sUpd");
  if (!b) return;
  if ((b.tagName === "BUTTON") !== !!(S.upd || S.updRun)) {
    b.outerHTML = setUpdHTML();
    b = $("#sUpd");
  }
  if (b.tagName !== "BUTTON") return;
  b.disabled = !!S.updRun;
  b.innerHTML = S.updRun || L("upd_btn", esc(S.upd.version));
  b.onclick = function () { if (S.upd && !S.updRun) updDlg(S.upd); };
}

// Saves the settings one change after another: each change is made to the
// record the save before it answered, and only then sent, so that two quick
// changes (two switches, or one while the changes dialog stores the version
// seen) both stay, and the program ends with the last. Answers the stored
// record; a failed save keeps the record as it was and fails with its text.
function storeSettings(change) {
  const run = (S.saving || Promise.resolve()).catch(function () {}).then(async function () {
    const rec = Object.assign({}, S.st.settings);
    change(rec);
    const stored = await goSettingsSave(rec);
    S.st.settings = stored;
    return stored;
  });
  S.saving = run;
  return run;
}

// Saves one field of the settings: the rest of the record (game folders
// included) goes back as it was last received. A failed save keeps the old
// settings and says why; the control keeps what the user chose so that they
// can see what did not take.
async function saveSetting(field, value, focusSel) {
  const before = LANG;
  const token = screenToken();
  try {
    await storeSettings(function (rec) { rec[field] = value; });
  } catch (e) {
    toast(e && e.message !== undefined ? e.message : e);
  }
  LANG = S.st.settings.lang;
  applySettings(S.st.settings);
  if (LANG === before) return;
  if (stillOn(token)) {
    S.page = "settings";
    drawShell();
    const again = $(focusSel);
    if (again) again.focus();
  } else if ($("#main")) {
    // The user went on to another page of the shell meanwhile: it is drawn
    // anew in the new language, and stays the page shown.
    drawShell();
  }
}

async function settingsSignOut() {
  try {
    await goLogout();
  } catch (e) {
    if (!failed(e)) toast(e && e.message !== undefined ? e.message : e);
    return;
  }
  S.me = null;
  clearTimeout(S.timer);
  S.timer = 0;
  S.st = await goState();
  drawLogin();
}
