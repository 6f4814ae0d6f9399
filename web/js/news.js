// The news screen: the community's news together with the launcher's own
// change notes, newest first, with a filter by kind. The kinds and their
// chip styles are shared with the administration's news tab.

// The kinds a team member can write, and the filter buttons (the same plus
// the launcher's change notes, which only the launcher itself writes).
const TAGS = ["game", "maintenance", "community", "contest"];
const NTAGS = TAGS.concat(["launcher"]);

// The chip style of a kind: maintenance warns, contests and the launcher's
// notes stand out, everything else is plain.
function tagClass(tag) {
  if (tag === "maintenance") return "warn";
  if (tag === "contest" || tag === "launcher") return "acc";
  return "";
}

// What the chip of an item reads: the game's name for a game item that names
// one, else the kind's label. An unknown kind from the server shows its key,
// so the result is always escaped by the caller.
function newsKind(n) {
  if (n.tag === "game" && str(n.game)) return str(n.game);
  return L("n_" + str(n.tag));
}

// A date of the form DD.MM.YYYY as a number that sorts by time; any other
// text sorts below every real date.
function newsDay(d) {
  const m = /^(\d{2})\.(\d{2})\.(\d{4})$/.exec(str(d).trim());
  return m ? Number(m[3]) * 10000 + Number(m[2]) * 100 + Number(m[1]) : -1;
}

// The server's items and the change notes, newest first. The sort is stable,
// so items of one day keep their order: the server's before the notes.
function newsItems() {
  const all = list(S.news).filter(function (n) { return n && typeof n === "object"; }).concat(launcherNews());
  return all.map(function (n, i) { return { n: n, day: newsDay(n.date), i: i }; })
    .sort(function (a, b) { return b.day - a.day || a.i - b.i; })
    .map(function (x) { return x.n; });
}

function newsCardHTML(n) {
  const cls = tagClass(n.tag);
  const who = [str(n.date), str(n.author)].filter(function (x) { return x !== ""; }).join(" · ");
  return '<article class="card ncard"><div class="row"><span class="tag' + (cls ? " " + cls : "") + '">' +
    esc(newsKind(n)) + "</span></div>" + (who ? '<div class="quiet hint">' + esc(who) + "</div>" : "") +
    '<h2 class="disp">' + esc(n.title) + '</h2><div class="ntext">' + esc(n.text) + "</div></article>";
}

// Draws the list from S.news as it stands. A redraw keeps the keyboard on
// the filter button it was on.
function newsScreen() {
  const main = $("#main");
  if (!main) return;
  const had = document.activeElement && document.activeElement.dataset ? document.activeElement.dataset.nf : undefined;
  const filter = NTAGS.indexOf(S.nfilter) >= 0 ? S.nfilter : "all";
  const shown = newsItems().filter(function (n) { return filter === "all" || n.tag === filter; });
  const buttons = ["all"].concat(NTAGS).map(function (f) {
    const on = f === filter;
    return '<button class="btn sm' + (on ? " sel" : "") + '" data-nf="' + f + '" aria-pressed="' + on + '">' +
      L("n_" + f) + "</button>";
  }).join("");
  main.innerHTML = '<div class="libhead"><h1 class="disp">' + L("news") + "</h1>" +
    '<div class="row libfilter nfilter" role="group" aria-label="' + esc(L("news")) + '">' + buttons + "</div></div>" +
    (shown.length ? '<div class="nlist">' + shown.map(newsCardHTML).join("") + "</div>"
      : '<p class="quiet">' + L("no_news") + "</p>");
  main.querySelectorAll("[data-nf]").forEach(function (b) {
    b.onclick = function () {
      S.nfilter = b.dataset.nf;
      newScreen();
      drawNews();
    };
  });
  if (had) {
    const again = main.querySelector('[data-nf="' + had + '"]');
    if (again) again.focus();
  }
}

// The news screen. The list is asked for anew at every drawing; while it
// comes, the list from before stands (or the loading line, the first time).
async function drawNews() {
  const token = screenToken();
  const main = $("#main");
  if (!main) return;
  if (!S.news) main.innerHTML = '<h1 class="disp">' + L("news") + '</h1><p class="quiet">' + L("loading") + "</p>";
  else newsScreen();
  let answer;
  try {
    answer = await goNews();
  } catch (e) {
    if (failed(e) || !stillOn(token)) return;
    main.innerHTML = '<h1 class="disp">' + L("news") + '</h1><div class="err" role="alert">' + esc(errText(e)) + "</div>";
    return;
  }
  S.news = list(answer);
  if (stillOn(token)) newsScreen();
}
