// The config dialogs of a Valheim profile: the list of the configs the team
// released for editing, and the editor of one config, a form of its settings
// for a BepInEx file or the whole text for any other file. Everything shown
// here comes from the server's files, so it is escaped on its way in.

// The title of a config everywhere in these dialogs: its name without ".cfg".
function cfgTitle(name) {
  return String(name === null || name === undefined ? "" : name).replace(/\.cfg$/i, "");
}

// A bridge failure as a toast, or the sign-in screen when the session ended.
function cfgFailToast(e) {
  if (!failed(e)) toast(errText(e));
}

// The list of free configs. Picking one opens its editor; after a save or a
// reset the list is asked for again, so that every state shown is fresh. A
// player who went to another screen while the list was asked for gets no
// dialog over it.
async function cfgListDlg(g) {
  const token = screenToken();
  for (;;) {
    let rows;
    try {
      rows = await goCfgList(g);
    } catch (e) {
      cfgFailToast(e);
      return;
    }
    if (!stillOn(token)) return;
    // Locked configs are the mod pack's business and never listed.
    const free = (Array.isArray(rows) ? rows : []).filter(function (r) { return r && r.free === true; });
    const name = await dialog('<h2 class="disp">' + L("c_t") + '</h2><p class="soft">' + L("c_tt") + "</p>" +
      '<label class="vh" for="cfgQ">' + L("c_search") + '</label><input type="search" id="cfgQ" placeholder="' +
      L("c_search") + '" autocomplete="off" spellcheck="false" autocapitalize="off">' +
      '<div class="cfglist" id="cfgList"></div>' +
      '<div class="row end"><button type="button" class="btn" data-close>' + L("close") + "</button></div>",
    function (el, close) {
      const list = el.querySelector("#cfgList"), q = el.querySelector("#cfgQ");
      function paint() {
        const query = q.value.trim().toLowerCase();
        const shown = free.filter(function (r) { return !query || String(r.name).toLowerCase().includes(query); });
        if (!shown.length) {
          list.innerHTML = '<p class="quiet cfgnone">–</p>';
          return;
        }
        list.innerHTML = shown.map(function (r) {
          const state = r.have !== true ? '<span class="tag warn">' + L("c_missing") + "</span>" :
            r.changed === true ? '<span class="tag acc">' + L("c_changed") + "</span>" :
              '<span class="tag off">' + L("c_server") + "</span>";
          return '<button type="button" class="btn cfgrow"><span class="cfgname" title="' + esc(cfgTitle(r.name)) + '">' +
            esc(cfgTitle(r.name)) + "</span>" + state + "</button>";
        }).join("");
        // The buttons are bound in list order, so the name never travels
        // through the markup.
        list.querySelectorAll(".cfgrow").forEach(function (b, i) {
          b.onclick = function () { close(String(shown[i].name)); };
        });
      }
      q.addEventListener("input", paint);
      el.querySelector("[data-close]").onclick = function () { close(null); };
      paint();
    });
    if (typeof name !== "string") return;
    if ((await cfgEditDlg(g, name)) !== true) return;
  }
}

// True for a setting whose value the server's sync plug-in decides; the
// plug-in marks it in the description. "[Not Synced with Server]" marks the
// opposite and stays editable.
function cfgSynced(e) {
  return /\[\s*synced with server\s*\]/i.test(String(e.desc || ""));
}

function cfgIsBool(e) {
  if (e.type) return /^bool/i.test(String(e.type));
  return /^(true|false)$/i.test(String(e.value));
}

function cfgHas(v) { return v !== undefined && v !== null && String(v) !== ""; }

// One setting as a block of the form: its key, the field and the hints below.
function cfgBlock(e, i) {
  const id = "cfgF" + i, value = String(e.value === undefined || e.value === null ? "" : e.value);
  const desc = esc(e.desc || "").replace(/\n/g, "<br>");
  const choices = Array.isArray(e.choices) ? e.choices.map(String) : [];
  if (cfgSynced(e)) {
    return '<div class="cfgf off" data-i="' + i + '"><div class="cfgk"><label for="' + id + '">' + esc(e.key) +
      '</label><span class="tag off">' + L("c_synced") + '</span></div><input type="text" id="' + id + '" value="' +
      esc(value) + '" disabled>' + (desc ? '<div class="quiet hint">' + desc + "</div>" : "") + "</div>";
  }
  let field;
  if (cfgIsBool(e)) {
    const v = value.toLowerCase();
    field = '<select id="' + id + '" data-edit>' +
      '<option value="true"' + (v === "true" ? " selected" : "") + ">" + L("c_on") + "</option>" +
      '<option value="false"' + (v === "false" ? " selected" : "") + ">" + L("c_off") + "</option></select>";
  } else if (choices.length && e.multi !== true) {
    const opts = choices.indexOf(value) < 0 ? choices.concat([value]) : choices;
    field = '<select id="' + id + '" data-edit>' + opts.map(function (c) {
      return '<option value="' + esc(c) + '"' + (c === value ? " selected" : "") + ">" + esc(c) + "</option>";
    }).join("") + "</select>";
  } else {
    field = '<input type="text" id="' + id + '" data-edit value="' + esc(value) + '" autocomplete="off" spellcheck="false"' +
      ' autocapitalize="off"' + (cfgHas(e.min) ? ' inputmode="decimal"' : "") + ">";
  }
  const hints = [];
  if (desc) hints.push(desc);
  if (e.multi === true && choices.length) hints.push(L("c_multi", esc(choices.join(", "))));
  if (cfgHas(e.min)) hints.push(L("c_range", esc(e.min), esc(e.max)));
  if (cfgHas(e.default)) hints.push(L("c_default", esc(e.default)));
  return '<div class="cfgf" data-i="' + i + '"><div class="cfgk"><label for="' + id + '">' + esc(e.key) + "</label></div>" +
    field + (hints.length ? '<div class="quiet hint">' + hints.join("<br>") + "</div>" : "") + "</div>";
}

// The editor of one config. Answers true after a save or a reset, false on
// cancel, null on Escape, and null without a dialog when the player went to
// another screen while the config was read.
async function cfgEditDlg(g, name) {
  const token = screenToken();
  let r;
  try {
    r = await goCfgRead(g, name);
  } catch (e) {
    cfgFailToast(e);
    return false;
  }
  if (!stillOn(token)) return null;
  r = r || {};
  const entries = Array.isArray(r.entries) ? r.entries.filter(function (e) { return e && typeof e === "object"; }) : null;
  const text = entries ? "" : String(r.text === undefined || r.text === null ? "" : r.text);
  let body = "";
  if (entries) {
    let section = null;
    entries.forEach(function (e, i) {
      if (i === 0 || e.section !== section) body += '<h3 class="cfgsec">' + esc(e.section) + "</h3>";
      section = e.section;
      body += cfgBlock(e, i);
    });
  } else {
    body = '<label class="vh" for="cfgText">' + esc(cfgTitle(name)) + '</label><textarea id="cfgText" class="cfgtext"' +
      ' spellcheck="false" autocomplete="off" autocapitalize="off"></textarea>';
  }
  const filter = entries && entries.length > 8;
  return dialog('<h2 class="disp cfgtitle">' + esc(cfgTitle(name)) + '</h2><p class="soft">' +
    L(r.changed === true ? "c_is_changed" : "c_is_server") + "</p>" +
    (filter ? '<label class="vh" for="cfgKeyQ">' + L("c_search_key") + '</label><input type="search" id="cfgKeyQ"' +
      ' placeholder="' + L("c_search_key") + '" autocomplete="off" spellcheck="false" autocapitalize="off">' : "") +
    '<div class="cfgbody">' + body + '</div><div class="cfgfoot"><div id="cfgErr"></div>' +
    '<div class="row end cfgbtns"><button type="button" class="btn danger cfgreset" data-reset' +
    (r.changed === true ? "" : " disabled") + ">" + L("c_reset") + '</button><button type="button" class="btn" data-no>' +
    L("cancel") + '</button><button type="button" class="btn pri" data-save>' + L("save") + "</button></div></div>",
  function (el, close) {
    const err = el.querySelector("#cfgErr");
    const save = el.querySelector("[data-save]"), reset = el.querySelector("[data-reset]"), no = el.querySelector("[data-no]");
    const area = el.querySelector("#cfgText");
    // Set as a property: markup would drop a first line break of the file.
    if (area) area.value = text;

    if (filter) {
      const blocks = Array.prototype.map.call(el.querySelectorAll(".cfgf"), function (b) {
        return { el: b, text: b.textContent.toLowerCase() };
      });
      const heads = el.querySelectorAll(".cfgsec");
      el.querySelector("#cfgKeyQ").addEventListener("input", function (ev) {
        const query = ev.target.value.trim().toLowerCase();
        blocks.forEach(function (b) { b.el.hidden = !!query && !b.text.includes(query); });
        heads.forEach(function (h) { h.hidden = !!query; });
      });
    }

    // While a call runs no second one can start; afterwards reset is again
    // only for a changed config.
    function busy(on) {
      save.disabled = on;
      no.disabled = on;
      reset.disabled = on || r.changed !== true;
    }
    function failHere(e) {
      busy(false);
      if (failed(e)) { close(null); return; }
      err.innerHTML = '<div class="err" role="alert">' + esc(errText(e)) + "</div>";
    }

    no.onclick = function () { close(false); };
    reset.onclick = async function () {
      if (reset.disabled) return;
      busy(true);
      err.innerHTML = "";
      try {
        await goCfgReset(g, name);
      } catch (e) {
        failHere(e);
        return;
      }
      toast(L("c_reset_done"));
      close(true);
    };
    save.onclick = async function () {
      if (save.disabled) return;
      busy(true);
      err.innerHTML = "";
      try {
        if (entries) {
          const vals = {};
          let n = 0;
          entries.forEach(function (e, i) {
            const f = el.querySelector("#cfgF" + i);
            if (!f || !f.hasAttribute("data-edit")) return;
            if (f.value === String(e.value === undefined || e.value === null ? "" : e.value)) return;
            vals[e.section + "\u0000" + e.key] = f.value.trim();
            n++;
          });
          if (n) await goCfgSave(g, name, vals, null);
        } else {
          await goCfgSave(g, name, {}, cfgTextOut(text, area.value));
        }
      } catch (e) {
        failHere(e);
        return;
      }
      toast(L("c_saved"));
      close(true);
    };
    // The focus goes to the first input; when that is a field the server
    // decides, it cannot take it, and the dialog itself must, or Escape
    // would not reach it.
    queueMicrotask(function () {
      if (el.isConnected && !el.contains(document.activeElement)) el.focus();
    });
  });
}

// A text area hands out its text with LF line ends only. A file written with
// CR LF throughout gets them back, so that saving an unchanged file writes the
// same bytes and does not count as the member's change.
function cfgTextOut(orig, now) {
  const crlf = orig.indexOf("\r\n") >= 0 && !/(^|[^\r])\n/.test(orig);
  return crlf ? now.replace(/\r?\n/g, "\r\n") : now;
}
