// Start: learn the program's state, apply the settings, draw the first screen.
async function boot() {
  S.st = await goState();
  LANG = S.st.lang;
  applySettings(S.st.settings);
  if (!S.changes) {
    try { S.changes = await goChanges(); } catch (e) { S.changes = []; }
  }
  $("#app").innerHTML = '<div class="center"><div class="logo disp">' + bubble(34) +
    '<span>Tide<em>wick</em></span></div></div>';
}

boot();
